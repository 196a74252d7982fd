#include "auth/accounts.h"

#include "auth/crypto.h"
#include "domain/dates.h"
#include "domain/text.h"
#include "store/accounts.h"
#include "store/members.h"
#include "store/throttling.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace koravel::auth {

std::string emailKey(const std::string& email) { return text::caseFold(text::trim(email)); }

std::optional<UserInfo> createAccount(db::Connection& c, const std::string& email, const std::string& username,
                                      const std::string& farmName, const std::string& passwordHash)
{
    const std::string key = emailKey(email);
    if (store::accounts::emailTaken(c, key)) return std::nullopt;
    const std::string now = clock::nowIso();
    UserInfo u{crypto::randomHex(16), crypto::randomHex(16), text::trim(email), username, farmName, passwordHash};
    store::accounts::insertFarm(c, u.farmId, farmName, now);
    store::accounts::insertUser(c, u, key, now);
    store::members::add(c, u.farmId, u.userId, "OWNER", now);
    return u;
}

std::optional<UserInfo> createMemberAccount(db::Connection& c, const std::string& email, const std::string& username,
                                            const std::string& farmId, const std::string& role,
                                            const std::string& passwordHash)
{
    const std::string key = emailKey(email);
    if (store::accounts::emailTaken(c, key)) return std::nullopt;
    const std::string now = clock::nowIso();
    UserInfo u{crypto::randomHex(16), farmId, text::trim(email), username,
               store::accounts::farmName(c, farmId).value_or(std::string()), passwordHash};
    store::accounts::insertUser(c, u, key, now);
    store::members::add(c, farmId, u.userId, role, now);
    return u;
}

std::optional<UserInfo> findByEmail(db::Connection& c, const std::string& email)
{
    return store::accounts::userByEmailKey(c, emailKey(email));
}

std::optional<UserInfo> findById(db::Connection& c, const std::string& userId)
{
    return store::accounts::userById(c, userId);
}

void setPasswordHash(db::Connection& c, const std::string& userId, const std::string& hash)
{
    store::accounts::setPasswordHash(c, userId, hash);
}

void deleteFarm(db::Connection& c, const std::string& farmId, const std::string& ownerId)
{
    store::accounts::rehomeMembers(c, farmId, ownerId);
    // What is keyed by a member's e-mail instead of the farm: failed password checks and the rate
    // windows of checks and registrations. They name the person, so they go with the account.
    for (const std::string& key : store::accounts::emailKeysOfFarm(c, farmId)) {
        clearLoginFailures(c, key);
        store::throttling::deleteWindows(c, {"check:" + key, "check-new:" + key, "register:" + key});
    }
    store::accounts::deleteFarm(c, farmId);
    store::accounts::deleteUser(c, ownerId);  // when the account began on another farm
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
        auto stored = store::throttling::window(c, bucket);
        if (stored && now - stored->start < kWindowSeconds) {
            start = stored->start;
            count = stored->count;
        }
    }
    bool spent(int limit) const { return count >= limit; }
    std::int64_t retryAfter(std::int64_t now) const { return start + kWindowSeconds - now; }
    void use(db::Connection& c) { store::throttling::setWindow(c, bucket, {start, ++count}); }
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
        if (auto stored = store::throttling::failures(c, key, peer)) {
            const std::int64_t last = stored->lastFailedAt;
            failures = _liveFailures(s, stored->failures, last, now);
            tracked = now - last < _attemptLifetime(s);
            if (failures >= s.loginMaxFailures) return _refused(last + s.loginLockSeconds - now);
        }
    }
    // 2. The peer's budget, whatever the e-mails: one address cannot keep the workers busy with checks
    //    of made-up e-mails, nor fill the table with their records.
    Window perPeer(c, "checks-peer:" + peer, now);
    if (perPeer.spent(s.peerPasswordChecksPerMinute)) return _refused(perPeer.retryAfter(now));
    if (!tracked) {
        const auto tracked = store::throttling::trackedBy(c, peer, now - _attemptLifetime(s));
        if (tracked.count >= kMaxTrackedEmailsPerPeer) return _refused(tracked.oldest + _attemptLifetime(s) - now);
    }
    // 3. The e-mail's window. Guessers (peers with failures here) and the others draw on separate ones,
    //    so guessing from many addresses never refuses the owner at an address without failures.
    Window perEmail(c, (failures > 0 ? "check:" : "check-new:") + key, now);
    if (perEmail.spent(s.passwordChecksPerMinute)) return _refused(perEmail.retryAfter(now));

    perPeer.use(c);
    perEmail.use(c);
    store::throttling::setFailures(c, key, peer, {failures + 1, now});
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
    store::throttling::clearFailures(c, key, peer);
}

void clearLoginFailures(db::Connection& c, const std::string& key) { store::throttling::clearFailures(c, key); }

void forgetOldAttempts(db::Connection& c, const Settings& s, std::int64_t now)
{
    store::throttling::sweep(c, now - _attemptLifetime(s), now - kWindowSeconds, now - 86400, kMaxAttemptRows,
                             kMaxWindowRows);
}

void rekeyEmails(db::Connection& c)
{
    for (const auto& stored : store::accounts::storedEmails(c)) {
        std::string key = emailKey(stored.email);
        if (key != stored.emailKey) store::accounts::rekey(c, stored.userId, key);
    }
}

}  // namespace koravel::auth
