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

std::string emailKey(const std::string& email);  // trimmed, case-folded

// Inside the caller's write transaction; nothing when the e-mail is taken.
std::optional<UserInfo> createAccount(db::Connection& c, const std::string& email, const std::string& username,
                                      const std::string& farmName, const std::string& passwordHash);
std::optional<UserInfo> findByEmail(db::Connection& c, const std::string& email);
std::optional<UserInfo> findById(db::Connection& c, const std::string& userId);
void setPasswordHash(db::Connection& c, const std::string& userId, const std::string& hash);
void deleteFarm(db::Connection& c, const std::string& farmId);  // the account and every record of the farm

std::int64_t lockoutSecondsLeft(db::Connection& c, const Settings& s, const std::string& key);
int recordLoginFailure(db::Connection& c, const Settings& s, const std::string& key);  // the count so far
void clearLoginFailures(db::Connection& c, const std::string& key);

}  // namespace koravel::auth
