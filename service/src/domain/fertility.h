// The herd's fertility: the day's action lists and the year's figures, computed from the animals'
// inseminations and births (rules in service/README.md, "Fertility"). Pure functions over rows the
// store reads (store/fertility.h); no I/O here.
#pragma once

#include "domain/dates.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravel::fertility {

// The windows of the action lists, in days (service settings, see app/settings.h).
struct Windows {
    int heatWatchFrom = 18, heatWatchTo = 24;  // after an insemination of unknown result
    int pregnancyCheckFrom = 35;               // after an insemination of unknown result
    int dryOffAhead = 14, calvingAhead = 14;   // before the expected day
    int waitingPeriod = 60;                    // after calving, before the first insemination is due
    int repeatBreederServices = 3;             // inseminations since calving without one that took
};

// An expected dry-off or calving stays listed this long after its day, until a birth is recorded
// (as the dry period and the reminders treat a day further behind as a record nobody kept up).
inline constexpr int kOverdueDays = 30;
// A birth this soon after the mother's previous one is the same calving (twins recorded one by one).
inline constexpr int kSameCalvingDays = 30;

struct Event {
    bool birth = false;          // else an insemination
    std::int64_t day = 0;        // days since 1970-01-01
    std::optional<bool> took;    // an insemination's result, when known
    std::int64_t seq = 0;        // the order of recording, for events of one day
    std::string id;              // the event's id (the action lists name it)
};

struct Animal {
    std::string id, animalNo, earTagNo;
    bool breeding = true;       // purpose BREEDING: open cows and repeat breeders are listed only then
    std::vector<Event> events;  // any order (the rules order them by day; on one day inseminations
                                // before births, as a birth closes those of its day, then as recorded)
};

enum class List { HeatWatch, PregnancyCheck, DryOff, Calving, NotInseminated, RepeatBreeder };
inline constexpr std::array<const char*, 6> kListKeys = {"heatWatch",      "pregnancyCheck", "dryOff",
                                                         "calving",        "notInseminated", "repeatBreeder"};

struct Entry {
    std::size_t animal = 0;  // index into the animals given
    Date since;              // the day the entry comes from
    std::int64_t days = 0;   // since that day (heat, check, open, repeat) or until it (dry-off, calving)
    std::string eventId;     // the insemination or birth it comes from
    int inseminations = 0;   // repeatBreeder: inseminations since calving
};
using Lists = std::array<std::vector<Entry>, 6>;  // indexed by List

// The lists of `day` for living females (the caller's choice of animals); only events on or before
// `day` count. Each list is ordered by `since`, then by the order of `animals`.
Lists actions(const std::vector<Animal>& animals, const Date& day, const Windows& w);
nlohmann::ordered_json actionsJson(const std::vector<Animal>& animals, const Lists& lists, const Date& day,
                                   const Windows& w);

struct Figure {
    std::optional<double> value;  // none: nothing in the year to say it from
    std::int64_t animals = 0;     // the animals it is computed over
};
struct Month {
    std::int64_t inseminations = 0, births = 0;
};
struct Summary {
    Figure calvingInterval, daysOpen, servicesPerConception, conceptionRate;
    std::array<Month, 12> months{};
};

// The figures of `year` over the females' histories (one vector of events per animal).
Summary summary(const std::vector<std::vector<Event>>& histories, int year);
nlohmann::ordered_json summaryJson(const Summary& s, int year);

}  // namespace koravel::fertility
