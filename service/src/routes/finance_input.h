// Readers of the finance routes' inputs, with the Turkish 400 messages.
#pragma once

#include "finance/money.h"
#include "http/context.h"
#include "store/finance.h"

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::routes::finput {

inline constexpr int kMinYear = 2000, kMaxYear = 2100;
inline constexpr std::int64_t kMaxLitersMilli = 1'000'000'000;     // a million litres a day
inline constexpr std::int64_t kMaxPriceKurus = 10'000'000;         // 100,000 ₺ a litre
inline constexpr std::int64_t kMaxMilkingAnimals = 100'000;
inline constexpr std::int64_t kMaxAmountKurus = 100'000'000'000;  // a billion lira

// A required whole-number query parameter within [min, max].
int queryRange(const http::Ctx& c, const char* key, int min, int max);
inline int queryYear(const http::Ctx& c) { return queryRange(c, "year", kMinYear, kMaxYear); }
inline int queryMonth(const http::Ctx& c) { return queryRange(c, "month", 1, 12); }

// A decimal body key (JSON number, or a decimal text) in 1/10^scale units, at most `max` units.
// `positive`: must be above zero; otherwise must not be negative.
std::optional<std::int64_t> optionalDecimal(const http::Body& b, const char* key, int scale, bool positive,
                                            std::int64_t max);
std::int64_t requiredDecimal(const http::Body& b, const char* key, int scale, bool positive, std::int64_t max);

// A day between 2000-01-01 and `latest` (today for what has happened, the end of 2100 otherwise).
Date dayInRange(const http::Body& b, const char* key, const Date& latest);

// An optional free text: trimmed, empty means none.
std::optional<std::string> optionalNote(const http::Body& b, const char* key, size_t maxLength = 500);

// A milk day's body (date, liters, pricePerLiter, fatPct, proteinPct, milkingAnimalCount, note).
struct MilkInput {
    Date date;
    store::finance::MilkValues values;
};
MilkInput readMilkDay(const http::Body& b);

// A monthly expense's amount, expenseDate and description (its category is looked up by the caller).
struct ExpenseInput {
    std::int64_t amountKurus = 0;
    Date date;
    std::optional<std::string> description;
};
ExpenseInput readExpenseValues(const http::Body& b);

}  // namespace koravel::routes::finput
