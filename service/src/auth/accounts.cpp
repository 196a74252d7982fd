#include "auth/accounts.h"

#include "auth/crypto.h"
#include "domain/dates.h"
#include "domain/text.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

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

std::string emailKey(const std::string& email) { return text::caseFold(text::trim(email)); }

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
    // What is keyed by a member's e-mail instead of the farm: failed password checks and the rate
    // windows of checks and registrations. They name the person, so they go with the account.
    std::vector<std::string> keys;
    {
        auto st = c.prepare("SELECT email_key FROM users WHERE farm_id = ?");
        st.bindAll(farmId);
        while (st.step()) keys.push_back(st.text(0));
    }
    for (const std::string& key : keys) {
        clearLoginFailures(c, key);
        auto windows = c.prepare("DELETE FROM rate_windows WHERE bucket IN (?1, ?2, ?3)");
        windows.bindAll("check:" + key, "check-new:" + key, "register:" + key);
        windows.run();
    }
    // Foreign keys cascade from the farm to its users, sessions, animals, care, events and notifications.
    auto st = c.prepare("DELETE FROM farms WHERE id = ?");
    st.bindAll(farmId);
    st.run();
}

namespace {

constexpr std::int64_t kWindowSeconds = 60;  // every rate window is one minute
constexpr std::int64_t kSweepSeconds = 10;   // how often stale failure records and windows are swept

// A fixed window of kWindowSeconds: how much of it is used, and the seconds until it starts anew.
struct Window {
    std::string bucket;
    std::int64_t start = 0, count = 0;

    Window(db::Connection& c, std::string name, std::int64_t now) : bucket(std::move(name)), start(now)
    {
        auto st = c.prepare("SELECT window_start, count FROM rate_windows WHERE bucket = ?");
        st.bindAll(bucket);
        if (st.step() && now - st.integer(0) < kWindowSeconds) {
            start = st.integer(0);
            count = st.integer(1);
        }
    }
    bool spent(int limit) const { return count >= limit; }
    std::int64_t retryAfter(std::int64_t now) const { return start + kWindowSeconds - now; }
    void use(db::Connection& c)
    {
        auto up = c.prepare("INSERT INTO rate_windows (bucket, window_start, count) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (bucket) DO UPDATE SET window_start = ?2, count = ?3");
        up.bindAll(bucket, start, ++count);
        up.run();
    }
};

// One more use of `bucket`; false when its `limit` is already spent (then nothing is counted).
bool _spend(db::Connection& c, const std::string& bucket, int limit, std::int64_t now, std::int64_t& retryAfter)
{
    Window w(c, bucket, now);
    if (w.spent(limit)) {
        retryAfter = w.retryAfter(now);
        return false;
    }
    w.use(c);
    return true;
}

// How long a failure record matters: its failures count for kFailureWindow, a lock lasts its time.
std::int64_t _attemptLifetime(const Settings& s) { return std::max(kFailureWindow, s.loginLockSeconds); }

// The failures of a record that still count at `now`: none once they are old, and none once the lock
// they caused has ended (so one wrong guess after a lock does not lock again).
std::int64_t _liveFailures(const Settings& s, std::int64_t failures, std::int64_t lastFailedAt, std::int64_t now)
{
    if (failures >= s.loginMaxFailures) return now >= lastFailedAt + s.loginLockSeconds ? 0 : failures;
    return now - lastFailedAt > kFailureWindow ? 0 : failures;
}

Admission _refused(std::int64_t retryAfter)
{
    Admission a;
    a.status = 429;
    a.retryAfter = std::max<std::int64_t>(1, retryAfter);
    return a;
}

}  // namespace

bool plausibleEmail(const std::string& email)
{
    return email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}

Admission admitPasswordCheck(db::Connection& c, const Settings& s, const std::string& key, const std::string& peer)
{
    const std::int64_t now = clock::nowSeconds();
    // Attempts at made-up e-mails leave rows behind: sweep the stale ones every few seconds of use, not
    // only at start (and not on every attempt: a flood must not turn into a flood of sweeps).
    static std::atomic<std::int64_t> lastSweep{0};
    std::int64_t last = lastSweep.load();
    if (now - last >= kSweepSeconds && lastSweep.compare_exchange_strong(last, now)) forgetOldAttempts(c, s, now);

    // 1. The lock of this (e-mail, peer).
    std::int64_t failures = 0;
    bool tracked = false;
    {
        auto st = c.prepare("SELECT failures, last_failed_at FROM login_attempts WHERE email_key = ? AND peer = ?");
        st.bindAll(key, peer);
        if (st.step()) {
            const std::int64_t last = st.integer(1);
            failures = _liveFailures(s, st.integer(0), last, now);
            tracked = now - last < _attemptLifetime(s);
            if (failures >= s.loginMaxFailures) return _refused(last + s.loginLockSeconds - now);
        }
    }
    // 2. The peer's budget, whatever the e-mails: one address cannot keep the workers busy with checks
    //    of made-up e-mails, nor fill the table with their records.
    Window perPeer(c, "checks-peer:" + peer, now);
    if (perPeer.spent(s.peerPasswordChecksPerMinute)) return _refused(perPeer.retryAfter(now));
    if (!tracked) {
        auto st = c.prepare("SELECT count(*), min(last_failed_at) FROM login_attempts WHERE peer = ? AND "
                            "last_failed_at > ?");
        st.bindAll(peer, now - _attemptLifetime(s));
        if (st.step() && st.integer(0) >= kMaxTrackedEmailsPerPeer)
            return _refused(st.integer(1) + _attemptLifetime(s) - now);
    }
    // 3. The e-mail's window. Guessers (peers with failures here) and the others draw on separate ones,
    //    so guessing from many addresses never refuses the owner at an address without failures.
    Window perEmail(c, (failures > 0 ? "check:" : "check-new:") + key, now);
    if (perEmail.spent(s.passwordChecksPerMinute)) return _refused(perEmail.retryAfter(now));

    perPeer.use(c);
    perEmail.use(c);
    auto up =
        c.prepare("INSERT INTO login_attempts (email_key, peer, failures, last_failed_at) VALUES (?1, ?2, ?3, ?4) "
                  "ON CONFLICT (email_key, peer) DO UPDATE SET failures = ?3, last_failed_at = ?4");
    up.bindAll(key, peer, failures + 1, now);
    up.run();
    Admission a;
    a.failures = static_cast<int>(failures + 1);
    return a;
}

Admission admitRegistration(db::Connection& c, const Settings& s, const std::string& key, const std::string& peer)
{
    const std::int64_t now = clock::nowSeconds();
    Admission a;
    if (!_spend(c, "register-peer:" + peer, s.passwordChecksPerMinute, now, a.retryAfter) ||
        !_spend(c, "register:" + key, s.passwordChecksPerMinute, now, a.retryAfter)) {
        a.status = 429;
    }
    return a;
}

void clearLoginFailures(db::Connection& c, const std::string& key, const std::string& peer)
{
    auto st = c.prepare("DELETE FROM login_attempts WHERE email_key = ? AND peer = ?");
    st.bindAll(key, peer);
    st.run();
}

void clearLoginFailures(db::Connection& c, const std::string& key)
{
    auto st = c.prepare("DELETE FROM login_attempts WHERE email_key = ?");
    st.bindAll(key);
    st.run();
    auto old = c.prepare("DELETE FROM login_failures WHERE email_key = ?");
    old.bindAll(key);
    old.run();
}

void forgetOldAttempts(db::Connection& c, const Settings& s, std::int64_t now)
{
    auto attempts = c.prepare("DELETE FROM login_attempts WHERE last_failed_at <= ?");
    attempts.bindAll(now - _attemptLifetime(s));
    attempts.run();
    auto windows = c.prepare("DELETE FROM rate_windows WHERE window_start <= ?");
    windows.bindAll(now - kWindowSeconds);
    windows.run();
    auto old = c.prepare("DELETE FROM login_failures WHERE last_failed_at < ?");
    old.bindAll(now - 86400);
    old.run();
    // A crowd of addresses could still fill them within their lifetime: beyond the bound the oldest
    // go (whose locks were nearest their end anyway).
    auto extraAttempts = c.prepare("DELETE FROM login_attempts WHERE rowid IN (SELECT rowid FROM login_attempts "
                                   "ORDER BY last_failed_at DESC LIMIT -1 OFFSET ?)");
    extraAttempts.bindAll(kMaxAttemptRows);
    extraAttempts.run();
    auto extraWindows = c.prepare("DELETE FROM rate_windows WHERE rowid IN (SELECT rowid FROM rate_windows "
                                  "ORDER BY window_start DESC LIMIT -1 OFFSET ?)");
    extraWindows.bindAll(kMaxWindowRows);
    extraWindows.run();
}

void rekeyEmails(db::Connection& c)
{
    std::vector<std::pair<std::string, std::string>> changes;
    {
        auto st = c.prepare("SELECT id, email, email_key FROM users");
        while (st.step()) {
            std::string key = emailKey(st.text(1));
            if (key != st.text(2)) changes.emplace_back(st.text(0), key);
        }
    }
    for (const auto& [id, key] : changes) {
        auto up = c.prepare("UPDATE OR IGNORE users SET email_key = ? WHERE id = ?");
        up.bindAll(key, id);
        up.run();
    }
}

}  // namespace koravel::auth
