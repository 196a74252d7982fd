/*
 * Turns query parameters and JSON body keys of the finance routes into range-checked values, and
 * answers the first bad one with a 400 that names its key. Decimals become whole numbers of
 * 1/10^scale units, so no amount passes through floating point here. The readers for a whole milk
 * day or expense are built from the single-key readers and add only limits and scales. Nothing
 * here touches the database, so callers can read the input before they open a transaction.
 */
#include "routes/finance_input.h"

#include <cerrno>
#include <cstdlib>

namespace koravel::routes::finput {

namespace {

std::string _decimalProblem(int scale)
{
    return "en fazla " + std::to_string(scale) + " ondalık basamaklı bir sayı olmalı.";
}

// Shows a limit held in scaled units as the whole number a user would type: 1,000,000,000 at scale
// 3 is divided by 1000 and gives "1000000". Decimals of the limit would be cut off.
std::string _limitText(std::int64_t max, int scale)
{
    std::int64_t unit = 1;
    for (int i = 0; i < scale; ++i) unit *= 10;
    return std::to_string(max / unit);
}

}  // namespace

int queryRange(const http::Ctx& c, const char* key, int min, int max)
{
    auto v = c.query(key);
    const std::string k = key;
    if (!v || v->empty()) throw http::HttpError(400, "\"" + k + "\" parametresi gerekli.", k);
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v->c_str(), &end, 10);
    // The end check refuses trailing characters such as "12a", and errno catches numbers too long
    // for a long. Both ends of the range are allowed.
    if (*end != '\0' || errno != 0 || n < min || n > max) {
        throw http::HttpError(400,
                              "\"" + k + "\" parametresi " + std::to_string(min) + " ile " + std::to_string(max) +
                                  " arasında bir tam sayı olmalı.",
                              k);
    }
    return static_cast<int>(n);
}

std::optional<std::int64_t> optionalDecimal(const http::Body& b, const char* key, int scale, bool positive,
                                            std::int64_t max)
{
    if (!b.has(key) || b.isNull(key)) return std::nullopt;
    // At scale 2 a value of 12.5 is read as 1250 units.
    const auto read = money::readScaled(b.raw()[key], scale);
    // An amount too large to keep is out of range, however many decimals it has.
    if (read.fault == money::Scaled::Fault::TooLarge && read.negative)
        http::badField(key, positive ? "sıfırdan büyük olmalı." : "negatif olamaz.");
    if (read.fault == money::Scaled::Fault::TooLarge)
        http::badField(key, "en fazla " + _limitText(max, scale) + " olabilir.");
    const auto v = read.units;
    // No units at this point means text that is no number or has too many decimals. The lines
    // below dereference the value, so they rely on badField not returning.
    if (!v) http::badField(key, _decimalProblem(scale));
    if (positive && *v <= 0) http::badField(key, "sıfırdan büyük olmalı.");
    if (!positive && *v < 0) http::badField(key, "negatif olamaz.");
    if (*v > max) http::badField(key, "en fazla " + _limitText(max, scale) + " olabilir.");
    return v;
}

std::int64_t requiredDecimal(const http::Body& b, const char* key, int scale, bool positive, std::int64_t max)
{
    auto v = optionalDecimal(b, key, scale, positive, max);
    if (!v) http::badField(key, "gerekli.");
    return *v;
}

Date dayInRange(const http::Body& b, const char* key, const Date& latest)
{
    Date d = b.requiredDate(key);
    // Both ends are allowed: 2000-01-01 and `latest` itself pass.
    if (d < Date{kMinYear, 1, 1} || d > latest)
        http::badField(key, "2000-01-01 ile " + latest.iso() + " arasında bir tarih olmalı.");
    return d;
}

std::optional<std::string> optionalNote(const http::Body& b, const char* key, size_t maxLength)
{
    auto v = b.optionalText(key, maxLength);
    if (v && v->empty()) return std::nullopt;
    return v;
}

MilkInput readMilkDay(const http::Body& b)
{
    const Date date = dayInRange(b, "date", clock::today());
    // Zero litres are accepted but a zero price is not. The percentages below stop at 10000
    // hundredths, which is 100%.
    const std::int64_t liters = requiredDecimal(b, "liters", 3, false, kMaxLitersMilli);
    const std::int64_t price = requiredDecimal(b, "pricePerLiter", 2, true, kMaxPriceKurus);
    const auto fat = optionalDecimal(b, "fatPct", 2, false, 10000);
    const auto protein = optionalDecimal(b, "proteinPct", 2, false, 10000);
    const auto animals = b.optionalInt("milkingAnimalCount", 0, kMaxMilkingAnimals);
    const auto note = optionalNote(b, "note");
    return {date, {liters, price, fat, protein, animals, note}};
}

ExpenseInput readExpenseValues(const http::Body& b)
{
    const std::int64_t amount = requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    const Date date = dayInRange(b, "expenseDate", clock::today());
    return {amount, date, optionalNote(b, "description")};
}

}  // namespace koravel::routes::finput
