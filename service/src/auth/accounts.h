// Accounts (one user and one farm per registration) and the throttling of failed sign-ins.
#pragma once

#include "app/settings.h"
#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::auth {

inline constexpr int kSuggestResetAfter = 3;         // failed sign-ins before the reset hint
inline constexpr std::int64_t kFailureWindow = 900;  // failures older than this are forgotten
// Bounds of what password checks leave behind (made-up e-mails leave a failure record and a window each).
inline constexpr int kMaxTrackedEmailsPerPeer = 100;     // failure records one peer may hold at once
inline constexpr std::int64_t kMaxAttemptRows = 100000;  // failure records in all; the oldest go first
inline constexpr std::int64_t kMaxWindowRows = 100000;   // rate windows in all; the oldest go first

struct UserInfo {
    std::string userId, farmId, email, username, farmName, passwordHash;
};

// Trimmed, NFC, Unicode case fold without the Turkish dotless rule (ı and i stay two letters, as the
// mail systems see them).
std::string emailKey(const std::string& email);

// The rough form an e-mail address must have (an "@" and a ".").
bool plausibleEmail(const std::string& email);
// Inside the caller's write transaction; nothing when the e-mail is taken.
std::optional<UserInfo> createAccount(db::Connection& c, const std::string& email, const std::string& username,
                                      const std::string& farmName, const std::string& passwordHash);
// An account that joins an existing farm (an invitation) with `role` instead of making a farm of its own.
std::optional<UserInfo> createMemberAccount(db::Connection& c, const std::string& email, const std::string& username,
                                            const std::string& farmId, const std::string& role,
                                            const std::string& passwordHash);
std::optional<UserInfo> findByEmail(db::Connection& c, const std::string& email);
std::optional<UserInfo> findById(db::Connection& c, const std::string& userId);
void setPasswordHash(db::Connection& c, const std::string& userId, const std::string& hash);
// The owner's account deletion: every record of the farm, and the owner's account. A member whose account
// began on this farm but who belongs to another farm too keeps the account, moved to that farm; one of
// no other farm goes with this one.
void deleteFarm(db::Connection& c, const std::string& farmId, const std::string& ownerId);

// Throttling of password checks (sign-in, account deletion) and registrations. The attempt is counted
// before the slow check, inside the caller's write transaction, so parallel attempts cannot pass the limit.
struct Admission {
    int status = 0;               // 0: go on; 429: refused
    std::int64_t retryAfter = 0;  // seconds, when refused
    int failures = 0;             // failures of (e-mail, peer) counting this attempt
};
// A password check of `key` from `peer` is refused (429) when
//  - (e-mail, peer) has failed loginMaxFailures times and its lock (loginLockSeconds after the last
//    failure) still runs. Once the lock has ended the count starts again from nothing;
//  - the peer has used its peerPasswordChecksPerMinute checks of this minute, whatever the e-mails, or
//    already holds kMaxTrackedEmailsPerPeer failure records of other e-mails;
//  - the e-mail's window of passwordChecksPerMinute checks this minute is spent. There are two such
//    windows: one for peers that already failed at this e-mail (the guessers), one for peers that have
//    not. Guessing from many addresses spends only the first, so the owner at an address without
//    failures still gets a check; the second stops a crowd of fresh addresses all the same.
// Otherwise counts this attempt as a failure of (e-mail, peer) (cleared by a success) and as one check
// of the peer and of the e-mail's window.
Admission admitPasswordCheck(db::Connection& c, const Settings& s, const std::string& key, const std::string& peer);
// Registrations: at most passwordChecksPerMinute per e-mail and per peer each minute.
Admission admitRegistration(db::Connection& c, const Settings& s, const std::string& key, const std::string& peer);
void clearLoginFailures(db::Connection& c, const std::string& key, const std::string& peer);
void clearLoginFailures(db::Connection& c, const std::string& key);  // every peer
// Removes failure records and rate windows that no longer count, then the oldest beyond the bounds.
void forgetOldAttempts(db::Connection& c, const Settings& s, std::int64_t now);
// Brings stored e-mail keys to the current emailKey() (keys made by an older fold); a key that would
// collide with another account's stays as it was.
void rekeyEmails(db::Connection& c);

}  // namespace koravel::auth
