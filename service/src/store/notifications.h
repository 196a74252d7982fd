// The farm's notifications and their read marks (raising them: domain/reminders).
#pragma once

#include "db/connection.h"

#include <nlohmann/json.hpp>

#include <string>

namespace koravel::store::notifications {

// The newest first, as the API shows them; "readAt" and the unread count are the member's own.
nlohmann::ordered_json latest(db::Connection& db, const std::string& farmId, const std::string& userId,
                              std::int64_t limit);
std::int64_t unreadCount(db::Connection& db, const std::string& farmId, const std::string& userId);
// The member's own mark. False when the farm has no such notification; reading it again keeps the first mark.
bool markRead(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& id,
              const std::string& now);
void markAllRead(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& now);
// A removed record takes its reminders with it.
void forgetReference(db::Connection& db, const std::string& farmId, const std::string& referenceId);
void forgetCareType(db::Connection& db, const std::string& typeId);

}  // namespace koravel::store::notifications
