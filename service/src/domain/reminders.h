// Reminders: notifications raised from due dates when the farm's notifications are read.
// Each reminder is raised once (a key of kind, record and day); rules in service/README.md.
#pragma once

#include "db/sqlite.h"
#include "domain/dates.h"

#include <string>

namespace koravel::reminders {

inline constexpr int kDefaultCareLeadDays = 3;  // a care type whose reminderIntervalDays is 0
inline constexpr int kDryOffLeadDays = 7;
inline constexpr int kCalvingLeadDays = 14;
inline constexpr int kBreedingLeadDays = 2;
inline constexpr int kStaleAfterDays = 30;  // a due day further back raises nothing

// Inside the caller's write transaction; returns how many notifications were raised.
int raiseDue(db::Connection& c, const std::string& farmId, const Date& today);

}  // namespace koravel::reminders
