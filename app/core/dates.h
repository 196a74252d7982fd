#pragma once
// Calendar days between the user (day.month.year, "GG.AA.YYYY") and the service (year-month-day).
// A QDate is a calendar day with no time of day and no zone, which is exactly what these carry.
#include <QDate>
#include <QString>
#include <optional>

namespace koravel {

// 05.03.2024; "" when there is no date.
QString formatTrDate(std::optional<QDate> date);

// "18.12.2026'ya kadar", "02.01.2027'ye kadar": the day with the dative ending a reader says after
// the year's last spoken word ("altı" → 'ya, "yedi" → 'ye, "bin" → 'e).
QString untilTrDate(QDate date);

// Strict GG.AA.YYYY (surrounding blanks allowed); impossible days such as 31.04 or 29.02 of a
// non-leap year give no date.
std::optional<QDate> parseTrDate(const QString& text);

// The error line of a date field, or no value when the text is acceptable. Screens pass
// todayDateOnly() as notAfter, so today itself is accepted.
std::optional<QString> validateTrDateInput(const QString& text, bool required = false,
                                           std::optional<QDate> notAfter = std::nullopt);

// 2024-03-05: the form the service reads.
QString formatApiDate(QDate date);

// An ISO date or date-time from the service shown as GG.AA.YYYY. Only the first ten characters
// count, so the calendar day written by the service is kept whatever the local zone; text that is
// not a date comes back trimmed but otherwise unchanged.
QString formatTrDateFromApi(const QString& text);

// The current local calendar day.
QDate todayDateOnly();

}  // namespace koravel
