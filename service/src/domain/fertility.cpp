/*
 * Turns each animal's inseminations and births into the day's action lists and the year's herd
 * figures, and shapes both as JSON. Both computations put one animal's events up to a cut-off day
 * in order with the same helper and then walk them, because a birth resets the count of
 * inseminations and the result depends on that order. The ordered pointers lead into the caller's
 * vectors, so the events must stay in place during a call. No state is kept between calls. The
 * JSON of the lists needs the same animals vector the lists were computed from, since entries hold
 * indexes into it.
 */
#include "domain/fertility.h"

#include "domain/reproduction.h"

#include <algorithm>
#include <cmath>

namespace koravel::fertility {

namespace {

using Json = nlohmann::ordered_json;

// The mean, rounded by scaling up and back: scale 10 keeps one decimal, 100 keeps two. A sum of
// 1130 over 3 at scale 10 gives 376.67, then 3767, then 376.7. A count of zero gives no value
// instead of dividing by zero.
std::optional<double> _rounded(double sum, std::int64_t count, double scale)
{
    if (count == 0) return std::nullopt;
    return std::round(sum / static_cast<double>(count) * scale) / scale;
}

Json _figureJson(const Figure& f)
{
    return Json{{"value", f.value ? Json(*f.value) : Json(nullptr)}, {"animals", f.animals}};
}

// Events of one day: inseminations before births (a birth closes the inseminations of its own day,
// as the open pregnancy does), then the order of recording.
bool _before(const Event& a, const Event& b)
{
    if (a.day != b.day) return a.day < b.day;
    if (a.birth != b.birth) return !a.birth;
    return a.seq < b.seq;
}

// The events on or before `last` in order, as pointers (no event, nor its id, is copied).
void _ordered(const std::vector<Event>& events, std::int64_t last, std::vector<const Event*>& out)
{
    // Callers reuse one vector for all their animals, so the previous animal's pointers must go
    // first.
    out.clear();
    for (const auto& e : events) {
        if (e.day <= last) out.push_back(&e);
    }
    // std::sort does not keep equal elements in place, so events of one day and kind have a fixed
    // order only through distinct `seq` values.
    std::sort(out.begin(), out.end(), [](const Event* a, const Event* b) { return _before(*a, *b); });
}

}  // namespace

// Takes the animals one at a time; the same animal can land in several lists, as the checks are
// independent of each other.
Lists actions(const std::vector<Animal>& animals, const Date& day, const Windows& w)
{
    const std::int64_t today = day.days();
    Lists out;
    // `since` arrives as a day number and is stored as a date. `days` is signed: for a dry-off or
    // calving it turns negative once the expected day has passed.
    auto add = [&](List list, std::size_t animal, std::int64_t since, std::int64_t days, const Event& from,
                   int inseminations = 0) {
        out[static_cast<std::size_t>(list)].push_back(
            Entry{animal, Date::fromDays(since), days, from.id, inseminations});
    };
    std::vector<const Event*> ev;
    for (std::size_t i = 0; i < animals.size(); ++i) {
        _ordered(animals[i].events, today, ev);
        if (ev.empty()) continue;
        // The latest birth, and the inseminations after it (all of them for a heifer).
        std::ptrdiff_t lastBirth = -1;
        for (std::size_t k = 0; k < ev.size(); ++k) {
            if (ev[k]->birth) lastBirth = static_cast<std::ptrdiff_t>(k);
        }
        int services = 0;
        bool anyTook = false;
        const Event* latest = nullptr;
        // Without a birth `lastBirth` is -1, so the walk starts at 0 and covers the whole history.
        // Everything after the latest birth is an insemination, hence no test of the kind here.
        for (std::size_t k = static_cast<std::size_t>(lastBirth + 1); k < ev.size(); ++k) {
            ++services;
            // `took` has three states: an unknown result equals neither true nor false, so only a
            // recorded success counts here.
            anyTook = anyTook || ev[k]->took == true;
            latest = ev[k];
        }
        if (latest) {
            const std::int64_t since = today - latest->day;
            if (!latest->took) {
                // Both ends are included: with the default window an insemination is listed from
                // day 18 through day 24.
                if (since >= w.heatWatchFrom && since <= w.heatWatchTo)
                    add(List::HeatWatch, i, latest->day, since, *latest);
                // There is no upper end: the entry stays until a result, a newer insemination or a
                // birth is recorded.
                if (since >= w.pregnancyCheckFrom) add(List::PregnancyCheck, i, latest->day, since, *latest);
            }
            // The open pregnancy (as the herd's): not known to have failed, no birth since.
            if (latest->took != false) {
                const std::int64_t calving = latest->day + reproduction::kGestationDays;
                const std::int64_t dryOff = calving - reproduction::kDryOffBeforeCalving;
                // With the default of 14 days ahead, the entry shows from 14 days before the
                // expected day through 30 days after it. The calving test below works the same
                // way.
                if (dryOff - today <= w.dryOffAhead && today - dryOff <= kOverdueDays)
                    add(List::DryOff, i, dryOff, dryOff - today, *latest);
                if (calving - today <= w.calvingAhead && today - calving <= kOverdueDays)
                    add(List::Calving, i, calving, calving - today, *latest);
            }
        }
        // Animals not kept for breeding still get the four lists above; only the two below are
        // withheld from them.
        if (!animals[i].breeding) continue;
        if (lastBirth >= 0 && services == 0) {
            const Event& birth = *ev[static_cast<std::size_t>(lastBirth)];
            if (today - birth.day >= w.waitingPeriod)
                add(List::NotInseminated, i, birth.day, today - birth.day, birth);
        }
        // Failed and unknown results both count as services, while a single success since the
        // birth keeps the animal off this list.
        if (latest && services >= w.repeatBreederServices && !anyTook)
            add(List::RepeatBreeder, i, latest->day, today - latest->day, *latest, services);
    }
    // Entries were added in the order of `animals`, and the stable sort keeps that order among
    // equal days.
    for (auto& list : out) {
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.since < b.since; });
    }
    return out;
}

Json actionsJson(const std::vector<Animal>& animals, const Lists& lists, const Date& day, const Windows& w)
{
    Json byKey = Json::object();
    for (std::size_t l = 0; l < lists.size(); ++l) {
        Json entries = Json::array();
        for (const auto& e : lists[l]) {
            const Animal& a = animals[e.animal];
            Json j = {{"animalId", a.id},        {"animalNo", a.animalNo}, {"earTagNo", a.earTagNo},
                      {"since", e.since.iso()},  {"days", e.days},         {"eventId", e.eventId}};
            if (static_cast<List>(l) == List::RepeatBreeder) j["inseminations"] = e.inseminations;
            entries.push_back(std::move(j));
        }
        // The key is picked by position, so kListKeys must follow the order of the List
        // enumerators.
        byKey[kListKeys[l]] = std::move(entries);
    }
    return Json{{"date", day.iso()},
                {"windows",
                 {{"heatWatchFromDays", w.heatWatchFrom},
                  {"heatWatchToDays", w.heatWatchTo},
                  {"pregnancyCheckFromDays", w.pregnancyCheckFrom},
                  {"dryOffAheadDays", w.dryOffAhead},
                  {"calvingAheadDays", w.calvingAhead},
                  {"waitingPeriodDays", w.waitingPeriod},
                  {"repeatBreederServices", w.repeatBreederServices},
                  {"overdueDays", kOverdueDays}}},
                {"lists", std::move(byKey)}};
}

// Walks each history from its start, not from January, because an interval may begin in an earlier
// year. A figure belongs to the year of the event that ends it: calvings on 2023-12-01 and
// 2024-12-05 give 370 days in 2024.
Summary summary(const std::vector<std::vector<Event>>& histories, int year)
{
    const std::int64_t first = Date{year, 1, 1}.days(), last = Date{year, 12, 31}.days();
    auto inYear = [&](std::int64_t day) { return day >= first && day <= last; };
    Summary s;
    double intervalSum = 0, openSum = 0, servicesSum = 0;
    std::int64_t intervals = 0, opens = 0, conceptions = 0, known = 0, took = 0;
    std::vector<const Event*> ev;
    for (const auto& history : histories) {
        _ordered(history, last, ev);
        std::optional<std::int64_t> calving;  // the day of the latest calving
        bool awaitingConception = false;      // no insemination took since that calving
        int services = 0;                     // inseminations since the latest calving or conception
        bool hasInterval = false, hasOpen = false, hasConception = false, hasKnown = false;
        for (const Event* event : ev) {
            const Event& e = *event;
            const bool counted = inYear(e.day);
            if (counted) {
                auto& m = s.months[static_cast<std::size_t>(Date::fromDays(e.day).month - 1)];
                ++(e.birth ? m.births : m.inseminations);
            }
            if (e.birth) {
                services = 0;
                // `calving` stays at the first birth, so the distance is always measured from
                // there: births on days 0, 20 and 35 make two calvings, the second on day 35. The
                // twin is still counted in its month's births.
                if (calving && e.day - *calving < kSameCalvingDays) continue;  // a twin of that calving
                if (calving && counted) {
                    intervalSum += static_cast<double>(e.day - *calving);
                    ++intervals;
                    hasInterval = true;
                }
                calving = e.day;
                awaitingConception = true;
                continue;
            }
            ++services;
            if (counted && e.took) {
                ++known;
                hasKnown = true;
                if (*e.took) ++took;
            }
            // A failed or unknown insemination leaves `services` running, so it adds to the cost
            // of the next conception.
            if (e.took != true) continue;
            if (counted) {
                // `services` may include inseminations of the year before: one that failed in
                // December and one that took in January count as 2 for January's year.
                servicesSum += services;
                ++conceptions;
                hasConception = true;
                // Only the first conception after a calving ends the open days; a later one before
                // the next calving adds to the services figure alone.
                if (awaitingConception && calving) {
                    openSum += static_cast<double>(e.day - *calving);
                    ++opens;
                    hasOpen = true;
                }
            }
            awaitingConception = false;
            services = 0;
        }
        // Each flag adds 0 or 1, so an animal counts once however many intervals or conceptions it
        // contributed.
        s.calvingInterval.animals += hasInterval;
        s.daysOpen.animals += hasOpen;
        s.servicesPerConception.animals += hasConception;
        s.conceptionRate.animals += hasKnown;
    }
    s.calvingInterval.value = _rounded(intervalSum, intervals, 10);
    s.daysOpen.value = _rounded(openSum, opens, 10);
    s.servicesPerConception.value = _rounded(servicesSum, conceptions, 100);
    // A percentage of the inseminations with a known result: 2 of 3 gives 66.7.
    s.conceptionRate.value = _rounded(100.0 * static_cast<double>(took), known, 10);
    return s;
}

Json summaryJson(const Summary& s, int year)
{
    Json months = Json::array();
    for (std::size_t m = 0; m < s.months.size(); ++m) {
        months.push_back(Json{{"month", static_cast<int>(m + 1)},
                              {"inseminations", s.months[m].inseminations},
                              {"births", s.months[m].births}});
    }
    return Json{{"year", year},
                {"calvingInterval", _figureJson(s.calvingInterval)},
                {"daysOpen", _figureJson(s.daysOpen)},
                {"servicesPerConception", _figureJson(s.servicesPerConception)},
                {"conceptionRate", _figureJson(s.conceptionRate)},
                {"months", std::move(months)}};
}

}  // namespace koravel::fertility
