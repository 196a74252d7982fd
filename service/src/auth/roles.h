// Who may do what on a farm: the members' roles and the one table that names, for every route, what
// the caller must be. The router consults it before a handler runs (http::Router::_wrap); a route the
// table does not name is open to the farm's owners alone, and the members test fails until it is named.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace koravel::auth {

enum class Role { Owner, Worker, Viewer };

std::optional<Role> roleFromCode(const std::string& code);  // "OWNER", "WORKER", "VIEWER"
const char* roleCode(Role role);

// What a route needs of its caller.
enum class Need {
    Public,   // nobody needs to be signed in
    Member,   // any member: reads of the farm's records, and one's own account
    Work,     // owner or worker: writes of herd, care, reproduction, treatments, milk
    Finance,  // owner or viewer: expenses, yearly expenses, debts and the finance export
    Owner,    // the owner alone: finance writes, the members, the farm itself
};

struct RouteRule {
    const char* method;
    const char* pattern;  // as registered, e.g. "/animals/{id}"
    Need need;
};

// The table itself (for the members test and the documentation).
const std::vector<RouteRule>& routeRules();
// The rule of a registered route; nothing when the table does not name it.
std::optional<Need> needOf(const std::string& method, const std::string& pattern);

bool allows(Need need, Role role);
// The Turkish sentence of a 403 when `role` lacks `need`.
std::string refusal(Need need, Role role);

}  // namespace koravel::auth
