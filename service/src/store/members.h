// The members of farms and their roles (the rules around them: auth/roles.h, routes/members.cpp).
#pragma once

#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravel::store::members {

void add(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& role,
         const std::string& now);
std::optional<std::string> role(db::Connection& db, const std::string& farmId, const std::string& userId);

struct Member {
    std::string userId, username, email, role, joinedAt;
};
std::vector<Member> list(db::Connection& db, const std::string& farmId);  // in the order they joined
// Whether a member's row changed.
bool setRole(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& role);
bool remove(db::Connection& db, const std::string& farmId, const std::string& userId);
std::int64_t ownerCount(db::Connection& db, const std::string& farmId);
std::int64_t memberCount(db::Connection& db, const std::string& farmId);
// The farms whose only owner the account is.
std::int64_t farmsOwnedAlone(db::Connection& db, const std::string& userId);

struct FarmOfUser {
    std::string farmId, name, role;
};
std::vector<FarmOfUser> farmsOfUser(db::Connection& db, const std::string& userId);  // in the order joined

}  // namespace koravel::store::members
