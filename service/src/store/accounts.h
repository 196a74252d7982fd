// Farms and their users (the rules around them: auth/accounts.h).
#pragma once

#include "auth/accounts.h"
#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace koravel::store::accounts {

bool emailTaken(db::Connection& db, const std::string& emailKey);
void insertFarm(db::Connection& db, const std::string& id, const std::string& name, const std::string& now);
void insertUser(db::Connection& db, const auth::UserInfo& u, const std::string& emailKey, const std::string& now);
std::optional<auth::UserInfo> userByEmailKey(db::Connection& db, const std::string& emailKey);
std::optional<auth::UserInfo> userById(db::Connection& db, const std::string& userId);
void setPasswordHash(db::Connection& db, const std::string& userId, const std::string& hash);
std::vector<std::string> emailKeysOfFarm(db::Connection& db, const std::string& farmId);
// Foreign keys cascade from the farm to its users, sessions, animals, care, events and notifications.
void deleteFarm(db::Connection& db, const std::string& farmId);
void deleteUser(db::Connection& db, const std::string& userId);
// The accounts that began on the farm (but `except`) and are members of another farm move to the first
// other farm they joined.
void rehomeMembers(db::Connection& db, const std::string& farmId, const std::string& except);
std::optional<std::string> farmName(db::Connection& db, const std::string& farmId);
// The farm's animals and records as the triggers count them for the quotas.
struct FarmCounts {
    std::int64_t animals = 0, records = 0;
};
std::optional<FarmCounts> farmCounts(db::Connection& db, const std::string& farmId);

struct StoredEmail {
    std::string userId, email, emailKey;
};
std::vector<StoredEmail> storedEmails(db::Connection& db);
// Gives the user a new e-mail key unless another account already has it; whether it did.
bool rekey(db::Connection& db, const std::string& userId, const std::string& emailKey);

}  // namespace koravel::store::accounts
