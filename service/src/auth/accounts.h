// Accounts (one user and one farm per registration) and the throttling of failed sign-ins.
#pragma once

#include "app/settings.h"
#include "db/sqlite.h"

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::auth {

inline constexpr int kSuggestResetAfter = 3;         // failed sign-ins before the reset hint
inline constexpr std::int64_t kFailureWindow = 900;  // failures older than this are forgotten

struct UserInfo {
    std::string userId, farmId, email, username, farmName, passwordHash;
};

// Trimmed, NFC, Unicode case fold without the Turkish dotless rule (ı and i stay two letters, as the
// mail systems see them).
std::string emailKey(const std::string& email);

// Inside the caller's write transaction; nothing when the e-mail is taken.
std::optional<UserInfo> createAccount(db::Connection& c, const std::string& email, const std::string& username,
                                      const std::string& farmName, const std::string& passwordHash);
std::optional<UserInfo> findByEmail(db::Connection& c, const std::string& email);
std::optional<UserInfo> findById(db::Connection& c, const std::string& userId);
void setPasswordHash(db::Connection& c, const std::string& userId, const std::string& hash);
void deleteFarm(db::Connection& c, const std::string& farmId);  // the account and every record of the farm

// Throttling of password checks (sign-in, account deletion) and registrations. The attempt is counted
// before the slow check, inside the caller's write transaction, so parallel attempts cannot pass the limit.
struct Admission {
    int status = 0;               // 0: go on; 429: refused
    std::int64_t retryAfter = 0;  // seconds, when refused
    int failures = 0;             // failures of (e-mail, peer) counting this attempt
};
// Refused while (e-mail, peer) has failed loginMaxFailures times within the lock time, or when the
// e-mail has had passwordChecksPerMinute checks this minute from all peers. Otherwise counts this
// attempt as a failure of (e-mail, peer) (cleared by a success) and one check of the e-mail.
Admission admitPasswordCheck(db::Connection& c, const Settings& s, const std::string& key, const std::string& peer);
// Registrations: at most passwordChecksPerMinute per e-mail and per peer each minute.
Admission admitRegistration(db::Connection& c, const Settings& s, const std::string& key, const std::string& peer);
void clearLoginFailures(db::Connection& c, const std::string& key, const std::string& peer);
void clearLoginFailures(db::Connection& c, const std::string& key);  // every peer
void forgetOldAttempts(db::Connection& c, std::int64_t now);
// Brings stored e-mail keys to the current emailKey() (keys made by an older fold); a key that would
// collide with another account's stays as it was.
void rekeyEmails(db::Connection& c);

}  // namespace koravel::auth
