/*
 * Turns decimal texts and doubles into the Turkish display forms. A text first goes through
 * toNumber, which maps whatever it can't read to 0; the number then goes through groupedNumber,
 * which rounds by way of fixedTwoDecimals and sets the separators, and the money and litre
 * functions append their unit. Percentages bypass this path and keep the decimals of their text.
 * Apart from constant tables there is no shared state.
 */
#include "screens/finance/finance_format.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "core/typed_number.h"

namespace koravel {

namespace {

const QString kLira = QStringLiteral(" \u20BA");
const QString kLiters = QStringLiteral(" L");

// The digits of m (>= 0, finite) with two decimals, rounded half away from zero on the exact
// binary value. A double's decimal expansion ends within 1074 places, so printing that many
// places is exact; the digit after the second decimal then decides alone.
std::string fixedTwoDecimals(double m)
{
    // The longest result has 309 integer digits, the dot and 1074 decimals, 1384 characters, so
    // the buffer holds any finite double.
    std::array<char, 1500> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), m, std::chars_format::fixed, 1074);
    std::string exact(buffer.data(), result.ptr);
    const std::size_t dot = exact.find('.');
    std::string digits = exact.substr(0, dot) + exact.substr(dot + 1, 2);  // hundredths, truncated
    // 0.125 is stored exactly, its third decimal is 5 and it becomes 0.13; 1.005 is stored
    // slightly below its written value, its third decimal is 4 and it stays 1.00.
    const bool roundUp = exact[dot + 3] >= '5';
    if (roundUp) {
        // Carries through trailing nines: 999.999 arrives as "99999", turns into "00000", and the
        // leading 1 makes "100000", which the dot below splits into 1000.00.
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[std::size_t(i)];
    }
    digits.insert(digits.size() - 2, 1, '.');
    return digits;
}

}  // namespace

double toNumber(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch()) return 0;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // An overflowing exponent ("1e999") is no amount anyone entered.
    if (!ok || !std::isfinite(value)) return 0;
    return value;
}

double toNumber(const std::optional<QString>& text) { return text ? toNumber(*text) : 0; }

QString groupedNumber(double x)
{
    if (!std::isfinite(x)) x = 0;
    const double m = x == 0 ? 0.0 : std::fabs(x);
    const std::string fixed = fixedTwoDecimals(m);
    const std::size_t dot = fixed.find('.');
    const std::string integer = fixed.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string("00") : fixed.substr(dot + 1);

    QString out;
    if (x < 0) out += QLatin1Char('-');
    for (std::size_t i = 0; i < integer.size(); ++i) {
        const std::size_t fromHereToEnd = integer.size() - i;
        // A dot goes in wherever a multiple of three digits remains, except at the very start:
        // 1234567 gets one with six digits left and one with three, giving 1.234.567.
        if (i > 0 && fromHereToEnd % 3 == 0) out += QLatin1Char('.');
        out += QLatin1Char(integer[i]);
    }
    out += QLatin1Char(',');
    out += QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    return out;
}

QString formatPercent(const QString& text) { return QStringLiteral("%") + editableNumber(text, NumberKind::Percent); }

QString formatMoney(double value) { return groupedNumber(value) + kLira; }
QString formatMoney(const QString& text) { return formatMoney(toNumber(text)); }
QString formatMoney(const std::optional<QString>& text) { return formatMoney(toNumber(text)); }

QString formatLiters(double value) { return groupedNumber(value) + kLiters; }
QString formatLiters(const QString& text) { return formatLiters(toNumber(text)); }
QString formatLiters(const std::optional<QString>& text) { return formatLiters(toNumber(text)); }

bool isLoss(const QString& text) { return toNumber(text) < 0; }

QString signedMoney(const QString& text)
{
    return toNumber(text) > 0 ? QLatin1Char('+') + formatMoney(text) : formatMoney(text);
}

QString profitLossMoney(const QString& text)
{
    // The sign is written here and the amount formatted without one, otherwise a loss would carry
    // two minus signs.
    const double net = toNumber(text);
    return (net < 0 ? QLatin1Char('-') : QLatin1Char('+')) + formatMoney(std::fabs(net));
}

QString monthName(int month)
{
    static const std::array<const char*, 12> names{
        QT_TRANSLATE_NOOP("FinanceFormat", "Ocak"),   QT_TRANSLATE_NOOP("FinanceFormat", "Şubat"),
        QT_TRANSLATE_NOOP("FinanceFormat", "Mart"),   QT_TRANSLATE_NOOP("FinanceFormat", "Nisan"),
        QT_TRANSLATE_NOOP("FinanceFormat", "Mayıs"),  QT_TRANSLATE_NOOP("FinanceFormat", "Haziran"),
        QT_TRANSLATE_NOOP("FinanceFormat", "Temmuz"), QT_TRANSLATE_NOOP("FinanceFormat", "Ağustos"),
        QT_TRANSLATE_NOOP("FinanceFormat", "Eylül"),  QT_TRANSLATE_NOOP("FinanceFormat", "Ekim"),
        QT_TRANSLATE_NOOP("FinanceFormat", "Kasım"),  QT_TRANSLATE_NOOP("FinanceFormat", "Aralık"),
    };
    // The check also guards the table index: 3 reads names[2], "Mart". The table holds the
    // untranslated words, and the translation is looked up at each call.
    if (month < 1 || month > 12) return QString::number(month);
    return QCoreApplication::translate("FinanceFormat", names[std::size_t(month - 1)]);
}

}  // namespace koravel
