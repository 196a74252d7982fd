/*
 * Does calendar arithmetic by turning a date into a count of days since 1970-01-01 and back, so
 * adding days needs no month or leap year handling. Months are added on the fields directly. The
 * clock functions give instants in UTC but today's date in local time, so the two can name
 * different days around midnight.
 */
#include "domain/dates.h"

#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace koravel {

namespace {
bool _isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int _monthLength(int y, int m)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m has to be 1 to 12, as it indexes the table; parse checks the month before calling this.
    return m == 2 && _isLeap(y) ? 29 : lengths[m - 1];
}
}  // namespace

std::optional<Date> Date::parse(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Checking the digits first keeps out signs and spaces, which atoi would accept.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    Date d{std::atoi(text.substr(0, 4).c_str()), std::atoi(text.substr(5, 2).c_str()),
           std::atoi(text.substr(8, 2).c_str())};
    if (d.year < 1900 || d.year > 2999 || d.month < 1 || d.month > 12) return std::nullopt;
    if (d.day < 1 || d.day > _monthLength(d.year, d.month)) return std::nullopt;
    return d;
}

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t Date::days() const
{
    // Counts years from March, which puts the leap day at the end. For 1970-01-01 this gives y =
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
    int y = year - (month <= 2);
    // Rounds down for negative years too, so yoe stays within 0 to 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Date Date::fromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the previous March-based year, so one is added back.
    return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

Date Date::plusMonths(int n) const
{
    // Counting in months handles the change of year: March 2026 less 3 is 24311, which is 2025
    // with remainder 11, December. A day cut to fit is not restored: 31 January plus one month is
    // 28 February, and back again 28 January.
    int total = year * 12 + (month - 1) + n;
    Date d{total / 12, total % 12 + 1, day};
    d.day = std::min(d.day, _monthLength(d.year, d.month));
    return d;
}

std::string Date::iso() const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string Date::tr() const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, month, year);
    return buf;
}

int wholeYearsBetween(const Date& birth, const Date& on)
{
    int years = on.year - birth.year;
    // Someone born on 29 February completes the year on 1 March in a common year.
    if (on.month < birth.month || (on.month == birth.month && on.day < birth.day)) --years;
    return years < 0 ? 0 : years;
}

namespace clock {

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string nowIso()
{
    std::time_t t = static_cast<std::time_t>(nowSeconds());
    const std::tm tm = platform::utcTime(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

Date today()
{
    if (const char* fixed = std::getenv("KORAVEL_TODAY")) {
        // A value that does not parse is ignored, and the local clock is used.
        if (auto d = Date::parse(fixed)) return *d;
    }
    std::time_t t = static_cast<std::time_t>(nowSeconds());
    const std::tm tm = platform::localTime(t);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace clock

}  // namespace koravel
