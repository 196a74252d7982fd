/*
 * Turns typed text into a plain decimal, and plain decimals back into Turkish notation.
 * readTypedNumber() is the one parser: typedNumberProblem() and typedNumberEcho() both go through
 * it, so they cannot disagree on what a text means. turkishForm() is the one writer, shared by the
 * echo and by editableNumber(). The latter takes the service's notation, where "." is the decimal
 * point, and therefore does not use the parser.
 */
#include "core/typed_number.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>

namespace koravel {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TypedNumber", text); }

// Digits grouped by three with ".": the first group 1 to 3 digits, never a lone leading zero.
bool isGrouped(const QString& digits)
{
    // The leading [1-9] settles the doubtful case: "1.500" is grouped and means 1500, while
    // "0.500" is not and stays a decimal.
    static const QRegularExpression grouped(QStringLiteral(R"(^[1-9]\d{0,2}(\.\d{3})+$)"));
    return grouped.match(digits).hasMatch();
}

// Empty text passes, which lets the parser accept ",5" and "5,"; it has to refuse a number with
// both sides empty itself.
bool allDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// "1234567" as "1.234.567".
QString groupThousands(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QLatin1Char('.');
        out += digits[i];
    }
    return out;
}

// A plain decimal (sign, digits, optional "." and digits) written the Turkish way with at least
// `minDecimals` decimals.
QString turkishForm(const QString& plain, int minDecimals, bool dropTrailingZeros)
{
    // For "-1234.5" with two decimals the sign is set aside, the whole part becomes "1.234", the
    // fraction is padded to "50", and the result is "-1.234,50". A plus sign is dropped.
    QString text = plain;
    QString sign;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        if (text.startsWith(QLatin1Char('-'))) sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    if (dropTrailingZeros)
        while (fraction.size() > minDecimals && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    while (fraction.size() < minDecimals) fraction += QLatin1Char('0');
    // "-0.00" loses its sign and reads "0,00". An empty fraction counts as zero too, its size and
    // its number of zeros both being 0.
    const bool zero = whole == QLatin1String("0") && fraction.count(QLatin1Char('0')) == fraction.size();
    QString out = (zero ? QString() : sign) + groupThousands(whole);
    if (!fraction.isEmpty()) out += QLatin1Char(',') + fraction;
    return out;
}

}  // namespace

std::optional<TypedNumber> readTypedNumber(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty() || text.size() > 200) return std::nullopt;
    QString sign;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        sign = text.left(1);
        text.remove(0, 1);
    }
    QString whole;
    QString fraction;
    bool hasMark = false;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Once there is a comma, dots can only group: "12.345,5" gives the whole part "12345" and the
    // fraction "5", while "1.23,5" is refused.
    if (comma >= 0) {
        if (text.indexOf(QLatin1Char(','), comma + 1) >= 0) return std::nullopt;
        hasMark = true;
        whole = text.left(comma);
        fraction = text.mid(comma + 1);
        if (isGrouped(whole))
            whole.remove(QLatin1Char('.'));
        else if (!allDigits(whole))
            return std::nullopt;
    } else if (isGrouped(text)) {
        whole = text;
        whole.remove(QLatin1Char('.'));
    } else {
        // Not grouped, so a single dot is a decimal point: "20.75" has two decimals. "1.234.56"
        // has two dots and is refused.
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot >= 0 && text.indexOf(QLatin1Char('.'), dot + 1) >= 0) return std::nullopt;
        hasMark = dot >= 0;
        whole = dot < 0 ? text : text.left(dot);
        fraction = dot < 0 ? QString() : text.mid(dot + 1);
        if (!allDigits(whole)) return std::nullopt;
    }
    // This also refuses a dot after the comma, as in "1,234.5", and a lone comma or sign.
    if (!allDigits(fraction) || (whole.isEmpty() && fraction.isEmpty())) return std::nullopt;
    // No amount on a farm needs more digits; a longer text is a slip, not a figure.
    if (whole.size() + fraction.size() > 40) return std::nullopt;

    TypedNumber number;
    number.plain = (sign == QLatin1String("-") ? sign : QString()) + (whole.isEmpty() ? QStringLiteral("0") : whole);
    // "20," becomes "20.0", so the plain form still shows that a mark was typed although decimals
    // is 0.
    if (hasMark) number.plain += QLatin1Char('.') + (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    number.decimals = int(fraction.size());
    number.hasMark = hasMark;
    bool ok = false;
    number.value = number.plain.toDouble(&ok);
    if (!ok || !std::isfinite(number.value)) return std::nullopt;
    return number;
}

int keptDecimals(NumberKind kind) { return kind == NumberKind::Liters ? 3 : 2; }

std::optional<QString> typedNumberProblem(const QString& typed, NumberKind kind, const QString& notANumber)
{
    const std::optional<TypedNumber> number = readTypedNumber(typed);
    if (!number) return notANumber;
    // Typed digits count, trailing zeros included: "20,750" is refused as money but accepted as
    // litres.
    if (number->decimals > keptDecimals(kind))
        return tr("En fazla %1 ondalık basamak girin").arg(keptDecimals(kind));
    if (number->value < 0) return tr("Eksi değer girilemez");
    return std::nullopt;
}

QString typedNumberEcho(const QString& typed, NumberKind kind)
{
    const std::optional<TypedNumber> number = readTypedNumber(typed);
    if (!number) return QString();
    // Pads to two decimals but neither rounds nor cuts, so surplus digits stay visible: "1,2345"
    // litres echoes as "= 1,2345 L".
    const QString figure = turkishForm(number->plain, 2, false);
    switch (kind) {
    case NumberKind::Money: return QStringLiteral("= ") + figure + QStringLiteral(" ₺");
    case NumberKind::Liters: return QStringLiteral("= ") + figure + QStringLiteral(" L");
    case NumberKind::Percent: return QStringLiteral("= %") + figure;
    }
    return QString();
}

QString editableNumber(const QString& serviceText, NumberKind kind)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[+-]?\d+(\.\d+)?$)"));
    const QString text = serviceText.trimmed();
    if (!plain.match(text).hasMatch()) return serviceText;
    // The service's "1.500" is one and a half, so litres give "1,5"; readTypedNumber() would take
    // the same text for 1500.
    return kind == NumberKind::Money ? turkishForm(text, 2, false) : turkishForm(text, 0, true);
}

}  // namespace koravel
