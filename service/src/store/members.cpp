/*
 * Links accounts to farms through farm_members, one role per row, and answers questions from both
 * sides: who belongs to a farm, and which farms an account belongs to. Changes here are plain
 * writes that apply no rule about who may make them or how many owners must remain; ownerCount and
 * farmsOwnedAlone supply the numbers for such checks, which a caller has to make before writing.
 */
#include "store/members.h"

namespace koravel::store::members {

void add(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& role,
         const std::string& now)
{
    auto st = db.prepare("INSERT INTO farm_members (farm_id, user_id, role, joined_at) "
                         "VALUES (:farm_id, :user_id, :role, :now)");
    st.bind("farm_id", farmId).bind("user_id", userId).bind("role", role).bind("now", now);
    st.run();
}

std::optional<std::string> role(db::Connection& db, const std::string& farmId, const std::string& userId)
{
    auto st = db.prepare("SELECT role FROM farm_members WHERE farm_id = :farm_id AND user_id = :user_id");
    st.bind("farm_id", farmId).bind("user_id", userId);
    // No value means the account is not a member of this farm, which also covers a farm that does
    // not exist.
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

std::vector<Member> list(db::Connection& db, const std::string& farmId)
{
    // The selected columns fill Member by position, so their order must match its fields. The
    // inner join leaves out a membership whose account has no users row.
    auto st = db.prepare("SELECT u.id, u.username, u.email, m.role, m.joined_at FROM farm_members m "
                         "JOIN users u ON u.id = m.user_id WHERE m.farm_id = :farm_id "
                         // Owners first; joins within one second of each other keep no order of their own.
                         "ORDER BY CASE m.role WHEN 'OWNER' THEN 0 ELSE 1 END, m.joined_at, u.id");
    st.bind("farm_id", farmId);
    std::vector<Member> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
    return out;
}

bool setRole(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& role)
{
    auto st = db.prepare("UPDATE farm_members SET role = :role WHERE farm_id = :farm_id AND user_id = :user_id");
    st.bind("role", role).bind("farm_id", farmId).bind("user_id", userId);
    st.run();
    // False means that no row matched this farm and account, so nobody's role was touched.
    return db.changes() > 0;
}

bool remove(db::Connection& db, const std::string& farmId, const std::string& userId)
{
    auto st = db.prepare("DELETE FROM farm_members WHERE farm_id = :farm_id AND user_id = :user_id");
    st.bind("farm_id", farmId).bind("user_id", userId);
    st.run();
    return db.changes() > 0;
}

std::int64_t ownerCount(db::Connection& db, const std::string& farmId)
{
    auto st = db.prepare("SELECT count(*) FROM farm_members WHERE farm_id = :farm_id AND role = 'OWNER'");
    st.bind("farm_id", farmId);
    // A count without GROUP BY yields exactly one row, so the result of step needs no test; an
    // unknown farm gives 0.
    st.step();
    return st.integer(0);
}

std::int64_t memberCount(db::Connection& db, const std::string& farmId)
{
    auto st = db.prepare("SELECT count(*) FROM farm_members WHERE farm_id = :farm_id");
    st.bind("farm_id", farmId);
    st.step();
    return st.integer(0);
}

std::int64_t farmsOwnedAlone(db::Connection& db, const std::string& userId)
{
    // Counts the account's OWNER rows for which no other account is OWNER of the same farm. If it
    // owns A alone, B together with a second owner, and C with ordinary members only, the result
    // is 2: A and C count, B does not.
    auto st = db.prepare("SELECT count(*) FROM farm_members m WHERE m.user_id = :user_id AND m.role = 'OWNER' "
                         "AND NOT EXISTS (SELECT 1 FROM farm_members o WHERE o.farm_id = m.farm_id "
                         "AND o.role = 'OWNER' AND o.user_id <> :user_id)");
    st.bind("user_id", userId);
    st.step();
    return st.integer(0);
}

std::vector<FarmOfUser> farmsOfUser(db::Connection& db, const std::string& userId)
{
    // The farm id settles the order of farms joined at the same recorded time, so the list stays
    // stable between calls.
    auto st = db.prepare("SELECT f.id, f.name, m.role FROM farm_members m JOIN farms f ON f.id = m.farm_id "
                         "WHERE m.user_id = :user_id ORDER BY m.joined_at, f.id");
    st.bind("user_id", userId);
    std::vector<FarmOfUser> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
}

}  // namespace koravel::store::members
