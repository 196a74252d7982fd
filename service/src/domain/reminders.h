// Reminders: notifications raised from due dates, for every farm on the service's schedule and for
// one farm when its notifications are read.
// Each reminder is raised once (a key of kind, record and day); rules in service/README.md.
#pragma once

#include "db/connection.h"
#include "domain/dates.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace koravel::reminders {

inline constexpr int kDefaultCareLeadDays = 3;  // a care type whose reminderIntervalDays is 0
inline constexpr int kDryOffLeadDays = 7;
inline constexpr int kCalvingLeadDays = 14;
inline constexpr int kBreedingLeadDays = 2;
inline constexpr int kStaleAfterDays = 30;  // a due day further back raises nothing

// Raises the farm's due reminders that are not raised yet; returns how many were raised. Opens its
// own transactions, so call it outside any: the due reminders are found in a read (no write lock
// held, and nothing is written when all are raised already), then raised in short writes of 100
// records each, which read their records again under the lock (a record changed or deleted meanwhile
// raises nothing), with a pause between writes. Safe to run for one farm from several threads at once:
// each reminder is stored once.
int raiseDue(db::Connection& c, const std::string& farmId, const Date& today);

// Raises the due reminders of every farm: the farms with anything due are found in one read over all
// of them, then each is raised as raiseDue does, under the farm's write scope (PostgreSQL: writers of
// one farm queue up) and run again after a lost conflict. A farm that fails is reported to `failed`
// and the others go on. Returns how many were raised.
int raiseDueEverywhere(db::Connection& c, const Date& today,
                       const std::function<void(const std::string& farmId, const std::exception&)>& failed);

// A reminder date ahead of the farm, raised or not, for its calendar. `key` names what it is about (the
// kind with the animal and, where one exists, its care type or pregnancy) and stays when the date moves,
// so a calendar that imports it again moves its event; `noticeDays` is the rule's lead.
struct Ahead {
    std::string key, type, date, title, animalId, animalNo;
    int noticeDays = 0;
};
inline constexpr int kAheadMaxDays = 366;
inline constexpr int kAheadMaxItems = 1000;

// The care, dry-off, calving and breeding-check dates from `today` to `days` ahead (both included), by
// date, at most kAheadMaxItems. Only reads.
std::vector<Ahead> ahead(db::Connection& c, const std::string& farmId, const Date& today, int days);

}  // namespace koravel::reminders
