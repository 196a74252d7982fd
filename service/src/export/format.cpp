/*
 * Turns scaled integers and ISO dates into the text shown to users, in integer arithmetic so that
 * no digit is lost to rounding. The grouped form with two decimals is the base of the money,
 * litre, percent and tenths forms. A cell's own kind wins over its column's when the form is
 * chosen.
 */
#include "export/document.h"

namespace koravel::exporter {

std::string formatGrouped(std::int64_t v)
{
    const bool negative = v < 0;
    // Negated as unsigned, because the magnitude of the smallest int64 does not fit in a signed
    // one.
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const std::string digits = std::to_string(m / 100);
    std::string out = negative ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in where the digits left are a multiple of three: 1234567 gets one with six
        // left and one with three left, giving 1.234.567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    const unsigned frac = static_cast<unsigned>(m % 100);
    out += ',';
    out += static_cast<char>('0' + frac / 10);
    out += static_cast<char>('0' + frac % 10);
    return out;
}

std::string formatMoney(std::int64_t kurus) { return formatGrouped(kurus) + " ₺"; }
std::string formatLiters(std::int64_t hundredths) { return formatGrouped(hundredths) + " L"; }

std::string formatTenths(std::int64_t tenths)
{
    // As hundredths with the last digit dropped: the same grouping and sign.
    const std::string h = formatGrouped(tenths * 10);
    return h.substr(0, h.size() - 1);
}

std::string formatTrDate(const std::string& iso)
{
    if (iso.size() != 10) return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

std::string cellText(const Cell& c, Kind columnKind)
{
    const Kind k = c.kind.value_or(columnKind);
    // Without a number the text is shown whatever the kind, so a label can stand in a money
    // column.
    if (!c.value) return k == Kind::Date ? formatTrDate(c.text) : c.text;
    switch (k) {
    case Kind::Money:
        return formatMoney(*c.value);
    case Kind::Liters:
        return formatLiters(*c.value);
    case Kind::Percent:
        return "%" + formatGrouped(*c.value);
    case Kind::Integer:
        return std::to_string(*c.value);
    case Kind::Tenths:
        return formatTenths(*c.value);
    case Kind::Hundredths:
        return formatGrouped(*c.value);
    default:
        return c.text;
    }
}

}  // namespace koravel::exporter
