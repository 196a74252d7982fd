#include "auth/accounts.h"

#include "auth/crypto.h"
#include "domain/dates.h"
#include "domain/text.h"

namespace koravel::auth {

namespace {
#define KORAVEL_USER_SELECT                                                                                            \
    "SELECT u.id, u.farm_id, u.email, u.username, f.name, u.password_hash FROM users u JOIN farms f ON f.id = "        \
    "u.farm_id "

UserInfo _user(const db::Stmt& st)
{
    return UserInfo{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
}
}  // namespace

std::string emailKey(const std::string& email) { return text::fold(text::trim(email)); }

std::optional<UserInfo> createAccount(db::Connection& c, const std::string& email, const std::string& username,
                                      const std::string& farmName, const std::string& passwordHash)
{
    const std::string key = emailKey(email);
    {
        auto st = c.prepare("SELECT 1 FROM users WHERE email_key = ?");
        st.bindAll(key);
        if (st.step()) return std::nullopt;
    }
    const std::string now = clock::nowIso();
    UserInfo u{crypto::randomHex(16), crypto::randomHex(16), text::trim(email), username, farmName, passwordHash};
    auto farm = c.prepare("INSERT INTO farms (id, name, created_at) VALUES (?, ?, ?)");
    farm.bindAll(u.farmId, farmName, now);
    farm.run();
    auto user = c.prepare("INSERT INTO users (id, farm_id, email, email_key, username, password_hash, created_at) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
    user.bindAll(u.userId, u.farmId, u.email, key, username, passwordHash, now);
    user.run();
    return u;
}

std::optional<UserInfo> findByEmail(db::Connection& c, const std::string& email)
{
    auto st = c.prepare(KORAVEL_USER_SELECT "WHERE u.email_key = ?");
    st.bindAll(emailKey(email));
    if (!st.step()) return std::nullopt;
    return _user(st);
}

std::optional<UserInfo> findById(db::Connection& c, const std::string& userId)
{
    auto st = c.prepare(KORAVEL_USER_SELECT "WHERE u.id = ?");
    st.bindAll(userId);
    if (!st.step()) return std::nullopt;
    return _user(st);
}

void setPasswordHash(db::Connection& c, const std::string& userId, const std::string& hash)
{
    auto st = c.prepare("UPDATE users SET password_hash = ? WHERE id = ?");
    st.bindAll(hash, userId);
    st.run();
}

void deleteFarm(db::Connection& c, const std::string& farmId)
{
    // Foreign keys cascade from the farm to its users, sessions, animals, care, events and notifications.
    auto st = c.prepare("DELETE FROM farms WHERE id = ?");
    st.bindAll(farmId);
    st.run();
}

std::int64_t lockoutSecondsLeft(db::Connection& c, const Settings& s, const std::string& key)
{
    auto st = c.prepare("SELECT failures, last_failed_at FROM login_failures WHERE email_key = ?");
    st.bindAll(key);
    if (!st.step()) return 0;
    if (st.integer(0) < s.loginMaxFailures) return 0;
    std::int64_t left = st.integer(1) + s.loginLockSeconds - clock::nowSeconds();
    return left > 0 ? left : 0;
}

int recordLoginFailure(db::Connection& c, const Settings&, const std::string& key)
{
    auto st =
        c.prepare("INSERT INTO login_failures (email_key, failures, last_failed_at) VALUES (?1, 1, ?2) "
                  "ON CONFLICT (email_key) DO UPDATE SET "
                  "failures = CASE WHEN ?2 - last_failed_at > ?3 THEN 1 ELSE failures + 1 END, last_failed_at = ?2 "
                  "RETURNING failures");
    st.bindAll(key, clock::nowSeconds(), kFailureWindow);
    int failures = st.step() ? static_cast<int>(st.integer(0)) : 1;
    st.run();
    return failures;
}

void clearLoginFailures(db::Connection& c, const std::string& key)
{
    auto st = c.prepare("DELETE FROM login_failures WHERE email_key = ?");
    st.bindAll(key);
    st.run();
}

}  // namespace koravel::auth
