// Exact amounts for the finance figures.
//
// Money is kept in kuruş (1/100 ₺), litres in thousandths of a litre, percentages in hundredths,
// always as integers: no sum ever passes through binary floating point. A figure that needs a
// division (a day's share of the month, a per-animal value, an average) is carried as an exact
// fraction and rounded once, at the end, to two decimals, half away from zero (0.005 -> 0.01,
// -0.005 -> -0.01). Figures therefore need not add up to the kuruş with each other (a rounded day
// net plus a rounded adjustment can differ by 0.01 from the rounded month net); each one is exact.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::money {

// 128-bit intermediates: products of three amounts never overflow.
__extension__ typedef __int128 Wide;

// An exact rational number; the denominator is kept positive and the fraction reduced.
class Fraction {
public:
    Fraction(std::int64_t whole = 0) : _num(whole), _den(1) { }
    Fraction(Wide num, Wide den);
    Fraction operator+(const Fraction& o) const;
    Fraction operator-(const Fraction& o) const;
    Fraction operator*(const Fraction& o) const;
    Fraction operator/(const Fraction& o) const;  // o must not be zero
    Fraction operator-() const { return Fraction(-_num, _den); }
    bool isZero() const { return _num == 0; }
    int compare(const Fraction& o) const;  // -1, 0, 1
    bool operator<(const Fraction& o) const { return compare(o) < 0; }
    bool operator>(const Fraction& o) const { return compare(o) > 0; }
    bool operator==(const Fraction& o) const { return compare(o) == 0; }
    // Rounded to a whole number, half away from zero.
    std::int64_t rounded() const;

private:
    Wide _num, _den;
};

// Integer division rounding half away from zero (den > 0).
std::int64_t roundDiv(Wide num, Wide den);

// Hundredths as a decimal text with two decimals: 123450 -> "1234.50", -5 -> "-0.05".
std::string text2(std::int64_t hundredths);
// A fraction of some unit as that unit's two-decimal text, rounded once.
inline std::string text2(const Fraction& hundredths) { return text2(hundredths.rounded()); }
// Thousandths as a text with at least two decimals: 600000 -> "600.00", 12345 -> "12.345".
std::string text3(std::int64_t thousandths);

// An amount read as an integer count of 1/10^scale units, or why it was not.
struct Scaled {
    enum class Fault { None, NotANumber, TooManyDecimals, TooLarge };
    std::optional<std::int64_t> units;  // set exactly when fault is None
    Fault fault = Fault::None;
    bool negative = false;  // the sign written (a TooLarge amount far below zero has it)
};

// Reads a decimal text ("12", "-3.5", "1.25e2", surrounding blanks allowed). An amount beyond what the
// service keeps (10^15 units either way) is TooLarge even when it also has too many decimals.
Scaled readScaled(const std::string& text, int scale);
// The same for a JSON value: a number (written in its shortest form first, so 0.1 stays 0.1) or a
// decimal text.
Scaled readScaled(const nlohmann::json& value, int scale);
// Just the units: nothing when the text does not read, needs more than `scale` decimals, or is too large.
inline std::optional<std::int64_t> parseScaled(const std::string& text, int scale)
{
    return readScaled(text, scale).units;
}
inline std::optional<std::int64_t> parseScaled(const nlohmann::json& value, int scale)
{
    return readScaled(value, scale).units;
}

}  // namespace koravel::money
