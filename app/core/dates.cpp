#include "core/dates.h"

#include <QCoreApplication>

namespace koravel {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Always four digits, as both day forms read it back: the year 999 is "0999", never "999".
QString fourDigitYear(int year)
{
    return year < 0 ? QString::number(year) : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Exactly "DD.MM.YYYY" with ASCII digits; a regular expression's \d would also take other scripts' digits.
bool hasTrDateShape(const QString& s)
{
    if (s.size() != 10) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool dot = (i == 2 || i == 5);
        if (dot ? s[i] != QLatin1Char('.') : !isAsciiDigit(s[i])) return false;
    }
    return true;
}

QString trText(const char* text) { return QCoreApplication::translate("koravel::dates", text); }

}  // namespace

QString formatTrDate(std::optional<QDate> date)
{
    if (!date || !date->isValid()) return QString();
    return twoDigits(date->day()) + QLatin1Char('.') + twoDigits(date->month()) + QLatin1Char('.') +
        fourDigitYear(date->year());
}

std::optional<QDate> parseTrDate(const QString& text)
{
    const QString s = text.trimmed();
    if (!hasTrDateShape(s)) return std::nullopt;
    const int day = s.mid(0, 2).toInt();
    const int month = s.mid(3, 2).toInt();
    const int year = s.mid(6, 4).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const QDate date(year, month, day);
    // QDate refuses days that do not exist (31.04, 29.02 of a common year) and the year 0.
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day) return std::nullopt;
    return date;
}

std::optional<QString> validateTrDateInput(const QString& text, bool required, std::optional<QDate> notAfter)
{
    const QString s = text.trimmed();
    if (s.isEmpty()) {
        if (required) return trText("Tarih girin");
        return std::nullopt;
    }
    if (s.size() < 10) return trText("Tarihi GG.AA.YYYY biçiminde girin");
    const auto date = parseTrDate(s);
    if (!date) return trText("Geçersiz tarih");
    if (notAfter && *date > *notAfter) return trText("İleri tarih girilemez");
    return std::nullopt;
}

QString formatApiDate(QDate date)
{
    return fourDigitYear(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-') +
        twoDigits(date.day());
}

QString formatTrDateFromApi(const QString& text)
{
    const QString s = text.trimmed();
    if (s.size() <= 9) return s;
    bool yearOk = false, monthOk = false, dayOk = false;
    const int year = s.mid(0, 4).toInt(&yearOk);
    const int month = s.mid(5, 2).toInt(&monthOk);
    const int day = s.mid(8, 2).toInt(&dayOk);
    if (!yearOk || !monthOk || !dayOk) return s;
    return twoDigits(day) + QLatin1Char('.') + twoDigits(month) + QLatin1Char('.') + QString::number(year);
}

QDate todayDateOnly() { return QDate::currentDate(); }

namespace {

// The dative ending after a year read aloud: it follows the last word spoken (the units, else the
// tens, else "yüz" or "bin").
QString yearDative(int year)
{
    static const char* const units[] = {nullptr, "'e", "'ye", "'e", "'e", "'e", "'ya", "'ye", "'e", "'a"};
    static const char* const tens[] = {nullptr, "'a", "'ye", "'a", "'a", "'ye", "'a", "'e", "'e", "'a"};
    const int y = year < 0 ? -year : year;
    if (y % 10 != 0) return QString::fromUtf8(units[y % 10]);
    if ((y / 10) % 10 != 0) return QString::fromUtf8(tens[(y / 10) % 10]);
    return QStringLiteral("'e");  // "yüz", "bin"
}

}  // namespace

QString untilTrDate(QDate date)
{
    return formatTrDate(date) + yearDative(date.year()) + QStringLiteral(" kadar");
}

}  // namespace koravel
