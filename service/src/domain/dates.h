// Calendar days (YYYY-MM-DD) and instants (ISO 8601 UTC), and the service's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace koravel {

struct Date {
    int year = 1970, month = 1, day = 1;

    static std::optional<Date> parse(const std::string& text);  // strict YYYY-MM-DD, a real day
    static Date fromDays(std::int64_t daysSinceEpoch);
    std::int64_t days() const;  // days since 1970-01-01
    Date plusDays(std::int64_t n) const { return fromDays(days() + n); }
    Date plusMonths(int n) const;  // the day clamped to the month's length
    std::string iso() const;       // YYYY-MM-DD
    std::string tr() const;        // DD.MM.YYYY, for texts shown to the farmer
    auto operator<=>(const Date&) const = default;
};

// Whole years from birth to on (0 before the first birthday).
int wholeYearsBetween(const Date& birth, const Date& on);

namespace clock {
std::int64_t nowSeconds();  // Unix time
std::string nowIso();       // e.g. 2026-03-05T14:07:00Z
Date today();               // the local calendar day, or KORAVEL_TODAY when set (tests, demos)
}  // namespace clock

}  // namespace koravel
