#include "auth/roles.h"

namespace koravel::auth {

namespace {

// Every registered route, grouped as service/README.md lists them ("Roles"). Reads are open to every
// member unless they are the finance details; a worker keeps the herd's daily work and the milk.
const std::vector<RouteRule> _rules = {
    {"GET", "/health", Need::Public},

    {"POST", "/auth/register", Need::Public},
    {"POST", "/auth/login", Need::Public},
    {"POST", "/auth/refresh", Need::Public},
    {"POST", "/auth/logout", Need::Public},
    {"POST", "/auth/forgot-password", Need::Public},
    {"POST", "/auth/reset-password", Need::Public},
    {"POST", "/auth/local-reset", Need::Public},
    {"POST", "/auth/select-farm", Need::Member},
    {"GET", "/auth/me", Need::Member},
    {"DELETE", "/auth/me", Need::Member},  // an owner's takes the farm, a member's only the person
    {"POST", "/farm/join", Need::Member},

    {"POST", "/farm/invitations", Need::Owner},
    {"GET", "/farm/invitations", Need::Owner},
    {"DELETE", "/farm/invitations/{id}", Need::Owner},
    {"GET", "/farm/members", Need::Owner},
    {"PATCH", "/farm/members/{id}", Need::Owner},
    {"DELETE", "/farm/members/{id}", Need::Owner},

    {"GET", "/animals", Need::Member},
    {"POST", "/animals", Need::Work},
    {"GET", "/animals/stats", Need::Member},
    {"GET", "/animals/{id}", Need::Member},
    {"PATCH", "/animals/{id}", Need::Work},
    {"DELETE", "/animals/{id}", Need::Work},

    {"GET", "/vaccine-types", Need::Member},
    {"POST", "/vaccine-types", Need::Work},
    {"PATCH", "/vaccine-types/{id}", Need::Work},
    {"DELETE", "/vaccine-types/{id}", Need::Work},
    {"GET", "/vaccine-records", Need::Member},
    {"POST", "/vaccine-records", Need::Work},
    {"POST", "/vaccine-records/bulk", Need::Work},
    {"PATCH", "/vaccine-records/{id}", Need::Work},
    {"DELETE", "/vaccine-records/{id}", Need::Work},
    {"GET", "/vitamin-types", Need::Member},
    {"POST", "/vitamin-types", Need::Work},
    {"PATCH", "/vitamin-types/{id}", Need::Work},
    {"DELETE", "/vitamin-types/{id}", Need::Work},
    {"GET", "/vitamin-records", Need::Member},
    {"POST", "/vitamin-records", Need::Work},
    {"POST", "/vitamin-records/bulk", Need::Work},
    {"PATCH", "/vitamin-records/{id}", Need::Work},
    {"DELETE", "/vitamin-records/{id}", Need::Work},

    {"GET", "/medicines", Need::Member},
    {"POST", "/medicines", Need::Work},
    {"PATCH", "/medicines/{id}", Need::Work},
    {"DELETE", "/medicines/{id}", Need::Work},
    {"GET", "/treatments", Need::Member},
    {"POST", "/treatments", Need::Work},
    {"PATCH", "/treatments/{id}", Need::Work},
    {"DELETE", "/treatments/{id}", Need::Work},

    {"GET", "/reproductive-events", Need::Member},
    {"POST", "/reproductive-events", Need::Work},
    {"PATCH", "/reproductive-events/{id}", Need::Work},
    {"DELETE", "/reproductive-events/{id}", Need::Work},
    {"GET", "/fertility/actions", Need::Member},
    {"GET", "/fertility/summary", Need::Member},

    {"GET", "/reports/animals", Need::Member},
    {"GET", "/reports/animals/{id}", Need::Member},
    {"GET", "/reports/animals/export", Need::Member},
    {"GET", "/fertility/export", Need::Member},
    {"GET", "/finance/summary/export", Need::Finance},
    {"GET", "/export/takeout", Need::Finance},  // holds the expenses and debts too

    {"GET", "/notifications", Need::Member},
    // Read marks are each member's own: marking them writes nothing of the farm's.
    {"POST", "/notifications/read-all", Need::Member},
    {"POST", "/notifications/{id}/read", Need::Member},
    {"GET", "/reminders/upcoming", Need::Member},

    {"GET", "/finance/milk-yield", Need::Member},
    {"POST", "/finance/milk-yield", Need::Work},
    {"GET", "/finance/milk-yield/monthly-total", Need::Member},
    {"GET", "/finance/milk-yield/economics-preview", Need::Member},
    {"PATCH", "/finance/milk-yield/{id}", Need::Work},
    {"DELETE", "/finance/milk-yield/{id}", Need::Work},
    {"GET", "/finance/summary/monthly", Need::Member},
    {"GET", "/finance/summary/yearly", Need::Member},

    {"GET", "/finance/expense-categories", Need::Finance},
    {"POST", "/finance/expense-categories", Need::Owner},
    {"PATCH", "/finance/expense-categories/{id}", Need::Owner},
    {"DELETE", "/finance/expense-categories/{id}", Need::Owner},
    {"GET", "/finance/expenses", Need::Finance},
    {"POST", "/finance/expenses", Need::Owner},
    {"PATCH", "/finance/expenses/{id}", Need::Owner},
    {"DELETE", "/finance/expenses/{id}", Need::Owner},
    {"GET", "/finance/yearly-expense-categories", Need::Finance},
    {"POST", "/finance/yearly-expense-categories", Need::Owner},
    {"PATCH", "/finance/yearly-expense-categories/{id}", Need::Owner},
    {"DELETE", "/finance/yearly-expense-categories/{id}", Need::Owner},
    {"GET", "/finance/yearly-expenses", Need::Finance},
    {"POST", "/finance/yearly-expenses", Need::Owner},
    {"PATCH", "/finance/yearly-expenses/{id}", Need::Owner},
    {"DELETE", "/finance/yearly-expenses/{id}", Need::Owner},
    {"GET", "/finance/debts", Need::Finance},
    {"POST", "/finance/debts", Need::Owner},
    {"PATCH", "/finance/debts/{id}", Need::Owner},
    {"DELETE", "/finance/debts/transactions/{id}", Need::Owner},
    {"DELETE", "/finance/debts/{id}", Need::Owner},
    {"POST", "/finance/debts/{id}/transactions", Need::Owner},
    {"POST", "/finance/debts/{id}/payments", Need::Owner},
    // Spreadsheet imports write what the same rows would write one by one.
    {"POST", "/import/animals", Need::Work},
    {"POST", "/import/milk-yield", Need::Work},
    {"POST", "/import/expenses", Need::Owner},
};

}  // namespace

std::optional<Role> roleFromCode(const std::string& code)
{
    if (code == "OWNER") return Role::Owner;
    if (code == "WORKER") return Role::Worker;
    if (code == "VIEWER") return Role::Viewer;
    return std::nullopt;
}

const char* roleCode(Role role)
{
    switch (role) {
    case Role::Owner:
        return "OWNER";
    case Role::Worker:
        return "WORKER";
    case Role::Viewer:
        break;
    }
    return "VIEWER";
}

const std::vector<RouteRule>& routeRules() { return _rules; }

std::optional<Need> needOf(const std::string& method, const std::string& pattern)
{
    for (const auto& r : _rules) {
        if (method == r.method && pattern == r.pattern) return r.need;
    }
    return std::nullopt;
}

bool allows(Need need, Role role)
{
    switch (need) {
    case Need::Public:
    case Need::Member:
        return true;
    case Need::Work:
        return role != Role::Viewer;
    case Need::Finance:
        return role != Role::Worker;
    case Need::Owner:
        break;
    }
    return role == Role::Owner;
}

std::string refusal(Need need, Role role)
{
    if (need == Need::Finance) return "Giderleri ve borçları yalnızca çiftlik sahibi ve izleyiciler görebilir.";
    if (need == Need::Owner) return "Bu işlemi yalnızca çiftlik sahibi yapabilir.";
    if (role == Role::Viewer) return "Bu işlem için yetkiniz yok: izleyici olarak kayıtları yalnızca görebilirsiniz.";
    return "Bu işlem için yetkiniz yok.";
}

}  // namespace koravel::auth
