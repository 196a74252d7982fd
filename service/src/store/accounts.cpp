/*
 * Runs the SQL for farms, their users and the users' e-mail keys, one prepared statement at a time
 * with named parameters. Users are looked up by e-mail key or by id through a join with their
 * farm, and both lookups build the same UserInfo. No function here opens a transaction, so callers
 * that combine several steps have to hold one. Order matters when a farm is removed: collect its
 * e-mail keys and rehome its members first, since deleting the farm takes its remaining users with
 * it.
 */
#include "store/accounts.h"

namespace koravel::store::accounts {

namespace {

// Maps columns by position: user id, farm id, e-mail, username, farm name, password hash. Both
// user queries must select in this order; as every field is read as text, a swapped column would
// compile and go unnoticed.
auth::UserInfo _user(const db::Stmt& st)
{
    return auth::UserInfo{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
}

}  // namespace

// Compares the derived key, not the address as typed, so the caller must pass the key made the
// same way as the stored ones.
bool emailTaken(db::Connection& db, const std::string& emailKey)
{
    auto st = db.prepare("SELECT 1 FROM users WHERE email_key = :email_key");
    st.bind("email_key", emailKey);
    return st.step();
}

void insertFarm(db::Connection& db, const std::string& id, const std::string& name, const std::string& now)
{
    auto st = db.prepare("INSERT INTO farms (id, name, created_at) VALUES (:id, :name, :now)");
    st.bind("id", id).bind("name", name).bind("now", now);
    st.run();
}

// The farm's name in UserInfo is not written here, since it lives in the farms row. That row
// should exist first, because farm_id points to it.
void insertUser(db::Connection& db, const auth::UserInfo& u, const std::string& emailKey, const std::string& now)
{
    auto st = db.prepare("INSERT INTO users (id, farm_id, email, email_key, username, password_hash, created_at) "
                         "VALUES (:id, :farm_id, :email, :email_key, :username, :password_hash, :now)");
    st.bind("id", u.userId).bind("farm_id", u.farmId).bind("email", u.email).bind("email_key", emailKey);
    st.bind("username", u.username).bind("password_hash", u.passwordHash).bind("now", now);
    st.run();
}

// The inner join supplies the farm's name, and also means that a user without a matching farm row
// is reported as not found.
std::optional<auth::UserInfo> userByEmailKey(db::Connection& db, const std::string& emailKey)
{
    auto st = db.prepare("SELECT u.id, u.farm_id, u.email, u.username, f.name, u.password_hash FROM users u "
                         "JOIN farms f ON f.id = u.farm_id WHERE u.email_key = :email_key");
    st.bind("email_key", emailKey);
    if (!st.step()) return std::nullopt;
    return _user(st);
}

std::optional<auth::UserInfo> userById(db::Connection& db, const std::string& userId)
{
    auto st = db.prepare("SELECT u.id, u.farm_id, u.email, u.username, f.name, u.password_hash FROM users u "
                         "JOIN farms f ON f.id = u.farm_id WHERE u.id = :id");
    st.bind("id", userId);
    if (!st.step()) return std::nullopt;
    return _user(st);
}

void setPasswordHash(db::Connection& db, const std::string& userId, const std::string& hash)
{
    auto st = db.prepare("UPDATE users SET password_hash = :hash WHERE id = :id");
    st.bind("hash", hash).bind("id", userId);
    st.run();
}

// Must be read before deleteFarm, after which the users and their keys are gone. A farm without
// users gives an empty list.
std::vector<std::string> emailKeysOfFarm(db::Connection& db, const std::string& farmId)
{
    auto st = db.prepare("SELECT email_key FROM users WHERE farm_id = :farm_id");
    st.bind("farm_id", farmId);
    std::vector<std::string> keys;
    while (st.step()) keys.push_back(st.text(0));
    return keys;
}

// Two separate statements, so the caller's transaction is what makes the sessions and the farm go
// together.
void deleteFarm(db::Connection& db, const std::string& farmId)
{
    auto sessions = db.prepare("DELETE FROM sessions WHERE farm_id = :id");
    sessions.bind("id", farmId);
    sessions.run();
    auto st = db.prepare("DELETE FROM farms WHERE id = :id");
    st.bind("id", farmId);
    st.run();
}

void deleteUser(db::Connection& db, const std::string& userId)
{
    auto st = db.prepare("DELETE FROM users WHERE id = :id");
    st.bind("id", userId);
    st.run();
}

// Example: a user whose home is farm A also joined B in January and C in March; rehoming A moves
// the user to B. Equal join times are settled by the smaller farm id. The EXISTS condition repeats
// the subquery's filter so that a user with no other farm is left alone instead of getting a NULL
// farm_id. Run it before deleteFarm, or the cascade removes these users too.
void rehomeMembers(db::Connection& db, const std::string& farmId, const std::string& except)
{
    auto st = db.prepare("UPDATE users SET farm_id = (SELECT m.farm_id FROM farm_members m WHERE m.user_id = users.id "
                         "AND m.farm_id <> :farm_id ORDER BY m.joined_at, m.farm_id LIMIT 1) "
                         "WHERE farm_id = :farm_id AND id <> :except AND EXISTS "
                         "(SELECT 1 FROM farm_members m WHERE m.user_id = users.id AND m.farm_id <> :farm_id)");
    st.bind("farm_id", farmId).bind("except", except);
    st.run();
}

std::optional<std::string> farmName(db::Connection& db, const std::string& farmId)
{
    auto st = db.prepare("SELECT name FROM farms WHERE id = :id");
    st.bind("id", farmId);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

// Covers the users of all farms, without a filter; each entry holds the id and the current key
// that a caller of rekey needs.
std::vector<StoredEmail> storedEmails(db::Connection& db)
{
    auto st = db.prepare("SELECT id, email, email_key FROM users");
    std::vector<StoredEmail> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
}

// The check for another holder is part of the UPDATE itself, so no separate lookup is needed. The
// user's own row is left out of it, so setting the key already held also succeeds.
bool rekey(db::Connection& db, const std::string& userId, const std::string& emailKey)
{
    auto st = db.prepare("UPDATE users SET email_key = :email_key WHERE id = :id AND NOT EXISTS "
                         "(SELECT 1 FROM users o WHERE o.email_key = :email_key AND o.id <> :id)");
    st.bind("email_key", emailKey).bind("id", userId);
    st.run();
    // Zero changed rows means that another account holds the key or that the user does not exist;
    // the result does not tell which.
    return db.changes() > 0;
}

// Reads the counters kept on the farm row instead of counting animals and records. An unknown farm
// gives no value, which differs from a farm with zero counts.
std::optional<FarmCounts> farmCounts(db::Connection& db, const std::string& farmId)
{
    auto st = db.prepare("SELECT animal_count, record_count FROM farms WHERE id = :farm_id");
    st.bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return FarmCounts{st.integer(0), st.integer(1)};
}

}  // namespace koravel::store::accounts
