#include "finance/money.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace koravel::money {

namespace {

Wide _abs(Wide v) { return v < 0 ? -v : v; }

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
Fraction Fraction::operator/(const Fraction& o) const { return Fraction(_num * o._den, _den * o._num); }

int Fraction::compare(const Fraction& o) const
{
    Wide l = _num * o._den, r = o._num * _den;
    return l < r ? -1 : (l > r ? 1 : 0);
}

std::int64_t Fraction::rounded() const { return roundDiv(_num, _den); }

std::int64_t roundDiv(Wide num, Wide den)
{
    Wide q = num / den, r = num % den;
    if (2 * _abs(r) >= den) q += num < 0 ? -1 : 1;
    return static_cast<std::int64_t>(q);
}

std::string text2(std::int64_t v)
{
    const bool negative = v < 0;
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string frac = std::to_string(m % 100);
    if (frac.size() < 2) frac.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(m / 100) + "." + frac;
}

std::string text3(std::int64_t v)
{
    if (v % 10 == 0) return text2(v / 10);
    const bool negative = v < 0;
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string frac = std::to_string(m % 1000);
    while (frac.size() < 3) frac.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(m / 1000) + "." + frac;
}

std::optional<std::int64_t> parseScaled(const std::string& textIn, int scale)
{
    size_t b = textIn.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    size_t e = textIn.find_last_not_of(" \t\r\n");
    const std::string t = textIn.substr(b, e - b + 1);

    size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    std::string digits;  // all significant digits, the point removed
    int pointShift = 0;  // digits after the point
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
            break;
        }
    }
    if (!anyDigit) return std::nullopt;
    int exponent = 0;
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
        ++i;
        const char* first = t.data() + i;
        if (i < t.size() && t[i] == '+') ++first;
        auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), exponent);
        if (ec != std::errc() || ptr != t.data() + t.size() || exponent > 40 || exponent < -40) return std::nullopt;
    }
    // value = digits * 10^(exponent - pointShift); in units: digits * 10^(exponent - pointShift + scale)
    int power = exponent - pointShift + scale;
    while (power < 0) {
        if (digits.empty() || digits.back() != '0') return std::nullopt;  // more decimals than the unit holds
        digits.pop_back();
        ++power;
    }
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    if (digits.size() + static_cast<size_t>(power) > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char ch : digits) v = v * 10 + (ch - '0');
    for (int k = 0; k < power; ++k) v *= 10;
    if (v > kLimit) return std::nullopt;
    return negative ? -v : v;
}

std::optional<std::int64_t> parseScaled(const nlohmann::json& value, int scale)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(kLimit))
            return std::nullopt;
        return parseScaled(std::to_string(value.get<std::int64_t>()), scale);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        char buf[64];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back as d
        if (ec != std::errc()) return std::nullopt;
        return parseScaled(std::string(buf, ptr), scale);
    }
    if (value.is_string()) return parseScaled(value.get<std::string>(), scale);
    return std::nullopt;
}

}  // namespace koravel::money
