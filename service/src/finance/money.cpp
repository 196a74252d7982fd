/*
 * Does exact arithmetic on reduced 128-bit fractions and converts between decimal text and scaled
 * integers. Each Fraction operator builds its result through the two-argument constructor, which
 * restores the positive denominator and lowest terms that compare and roundDiv depend on. On the
 * way out, a fraction is rounded to an integer and text2 places the point. On the way in, JSON
 * numbers are first turned into text, so one digit-by-digit parser decides on syntax, size and
 * decimals.
 */
#include "finance/money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace koravel::money {

namespace {

Wide _abs(Wide v) { return v < 0 ? -v : v; }

// Euclid's algorithm on absolute values. With one argument 0 it returns the other, so a zero
// numerator reduces to 0/1 whatever the denominator was.
Wide _gcd(Wide a, Wide b)
{
    a = _abs(a);
    b = _abs(b);
    while (b != 0) {
        Wide t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Amounts above this (in the smallest unit) are refused when read: far beyond any farm's figure,
// and small enough that products of three of them stay inside 128 bits.
constexpr std::int64_t kLimit = 1'000'000'000'000'000LL;

}  // namespace

Fraction::Fraction(Wide num, Wide den)
{
    if (den == 0) throw std::domain_error("division by zero in a finance figure");
    // Moves the sign to the numerator: 3/-4 becomes -3/4. Comparison and rounding would go wrong
    // with a negative denominator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Wide g = _gcd(num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    _num = num;
    _den = den;
}

Fraction Fraction::operator+(const Fraction& o) const { return Fraction(_num * o._den + o._num * _den, _den * o._den); }
Fraction Fraction::operator-(const Fraction& o) const { return Fraction(_num * o._den - o._num * _den, _den * o._den); }
Fraction Fraction::operator*(const Fraction& o) const { return Fraction(_num * o._num, _den * o._den); }
// Multiplies by the reciprocal. A zero divisor puts 0 in the denominator and the constructor
// throws; a negative one has its sign moved there.
Fraction Fraction::operator/(const Fraction& o) const { return Fraction(_num * o._den, _den * o._num); }

// Cross-multiplies instead of dividing, so nothing is lost; the direction holds because both
// denominators are positive.
int Fraction::compare(const Fraction& o) const
{
    Wide l = _num * o._den, r = o._num * _den;
    return l < r ? -1 : (l > r ? 1 : 0);
}

std::int64_t Fraction::rounded() const { return roundDiv(_num, _den); }

// Division truncates toward zero and the remainder takes the sign of num, so the quotient moves
// one step outward when the remainder is at least half of den. For -5/10, q is 0 and r is -5,
// giving -1; the sign must come from num, as q may be 0.
std::int64_t roundDiv(Wide num, Wide den)
{
    Wide q = num / den, r = num % den;
    if (2 * _abs(r) >= den) q += num < 0 ? -1 : 1;
    return static_cast<std::int64_t>(q);
}

std::string text2(std::int64_t v)
{
    const bool negative = v < 0;
    // Negating in unsigned arithmetic keeps the lowest 64-bit value from overflowing.
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string frac = std::to_string(m % 100);
    // Without the padding, 1205 would read "12.5" instead of "12.05".
    if (frac.size() < 2) frac.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(m / 100) + "." + frac;
}

std::string text3(std::int64_t v)
{
    // A zero last digit means two decimals are enough, so text2 writes the value.
    if (v % 10 == 0) return text2(v / 10);
    const bool negative = v < 0;
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string frac = std::to_string(m % 1000);
    while (frac.size() < 3) frac.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(m / 1000) + "." + frac;
}

// Works on digits alone, never on a double. "1.25e2" at scale 2 gives the digits 125 and the power
// 2 - 2 + 2 = 2, so five whole digits and 12500 units.
Scaled readScaled(const std::string& textIn, int scale)
{
    using Fault = Scaled::Fault;
    const Scaled notANumber{std::nullopt, Fault::NotANumber, false};
    size_t b = textIn.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return notANumber;
    size_t e = textIn.find_last_not_of(" \t\r\n");
    const std::string t = textIn.substr(b, e - b + 1);

    size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    std::string digits;           // all significant digits, the point removed
    std::int64_t pointShift = 0;  // digits after the point
    bool seenPoint = false, anyDigit = false;
    for (; i < t.size(); ++i) {
        char ch = t[i];
        if (ch >= '0' && ch <= '9') {
            anyDigit = true;
            digits += ch;
            if (seenPoint) ++pointShift;
        } else if (ch == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            // Any other character, a second point included, ends the number; just an exponent may
            // follow.
            break;
        }
    }
    if (!anyDigit) return notANumber;
    std::int64_t exponent = 0;
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return notANumber;
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
        if (i == t.size()) return notANumber;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return notANumber;
            // Held at a bound far beyond any text's digits: the value is then zero, tiny or huge anyway.
            exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), 1'000'000'000);
        }
        if (negativeExponent) exponent = -exponent;
    }
    const size_t nz = digits.find_first_not_of('0');
    // Zero is settled here, so its exponent and decimals no longer matter.
    if (nz == std::string::npos) return {0, Fault::None, negative};
    const std::string significant = digits.substr(nz);
    // value = significant * 10^(exponent - pointShift); in units: significant * 10^power
    const std::int64_t power = exponent - pointShift + scale;
    // Can be zero or negative for tiny values: "0.001" at scale 2 has 1 - 1 = 0 whole digits.
    const std::int64_t wholeDigits = static_cast<std::int64_t>(significant.size()) + power;
    // kLimit has 16 digits: more whole digits is too large, whatever follows the point.
    if (wholeDigits > 16) return {std::nullopt, Fault::TooLarge, negative};
    // The whole units, then the digits past them, which must all be zero.
    const auto digitAt = [&](std::int64_t k) {
        // Positions past the written digits count as zeros, which supplies the trailing zeros of a
        // positive power.
        return k < static_cast<std::int64_t>(significant.size()) ? significant[static_cast<size_t>(k)] - '0' : 0;
    };
    std::int64_t v = 0;
    // At most 16 digits get here, so v fits in 64 bits.
    for (std::int64_t k = 0; k < wholeDigits; ++k) v = v * 10 + digitAt(k);
    if (v > kLimit) return {std::nullopt, Fault::TooLarge, negative};
    // Extra decimals are accepted if they are zeros: "1.50" reads as 15 at scale 1, while "1.55"
    // is refused.
    for (std::int64_t k = std::max<std::int64_t>(wholeDigits, 0); k < static_cast<std::int64_t>(significant.size());
         ++k)
        if (digitAt(k) != 0) return {std::nullopt, Fault::TooManyDecimals, negative};
    return {negative ? -v : v, Fault::None, negative};
}

Scaled readScaled(const nlohmann::json& value, int scale)
{
    // Checked first because a large unsigned value would not survive the conversion to a signed
    // integer below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(kLimit))
        return {std::nullopt, Scaled::Fault::TooLarge, false};
    if (value.is_number_integer()) return readScaled(std::to_string(value.get<std::int64_t>()), scale);
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d)) return {std::nullopt, Scaled::Fault::NotANumber, false};
        if (std::isinf(d)) return {std::nullopt, Scaled::Fault::TooLarge, d < 0};  // a number the parser overflowed
        char buf[64];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back as d
        if (ec != std::errc()) return {std::nullopt, Scaled::Fault::NotANumber, d < 0};
        return readScaled(std::string(buf, ptr), scale);
    }
    if (value.is_string()) return readScaled(value.get<std::string>(), scale);
    // Null, booleans, arrays and objects end here.
    return {std::nullopt, Scaled::Fault::NotANumber, false};
}

}  // namespace koravel::money
