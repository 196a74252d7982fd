// Milk economics and the finance summaries, computed from the farm's milk days and expenses.
//
// A day's economics: the month's monthly expenses are spread evenly over the days of the month;
// feed (the expenses of the farm's feed category, the default "Yem") is shown apart from the other
// expenses. income = litres x price; net = income - feed share - other share. Per animal, only with a
// milking animal count of at least 1: each figure divided by the count. Break-even price = the day's
// expense share / litres (none for 0 litres); break-even litres per animal = the day's expense share /
// price / animals. The month: overhead and net of the days with a record; the share of the days
// without one (a negative adjustment); month net = milk income - all the month's monthly expenses
// (the same figure as the monthly summary's net). Yearly expenses stay out of the month and enter only
// the yearly summary: yearly net = milk income - monthly expenses - yearly expenses.
#pragma once

#include "db/connection.h"
#include "finance/money.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravel::finance {

using Json = nlohmann::ordered_json;
using money::Fraction;
using money::Wide;

int daysInMonth(int year, int month);
std::string monthStart(int year, int month);  // YYYY-MM-01
std::string monthEnd(int year, int month);    // the month's last day

struct MilkDay {
    std::string id, date;
    std::int64_t litersMilli = 0, priceKurus = 0;
    std::optional<std::int64_t> fatCenti, proteinCenti, animals;
    std::optional<std::string> note;
};

struct CategoryTotal {
    std::string categoryId, categoryName;
    std::int64_t amountKurus = 0;
};

// What one month holds: its milk days (by date) and its monthly expenses.
struct MonthData {
    int year = 0, month = 0, days = 30;
    std::vector<MilkDay> milk;
    std::int64_t feedKurus = 0, otherKurus = 0;
    std::vector<CategoryTotal> breakdown;  // categories with expenses, largest first
    std::int64_t expenseKurus() const { return feedKurus + otherKurus; }
};

MonthData loadMonth(db::Connection& c, const std::string& farmId, int year, int month);
// Only the expense side (for a preview).
MonthData loadMonthExpenses(db::Connection& c, const std::string& farmId, int year, int month);

struct DayFigures {
    Fraction income, feed, other, overhead, net;  // kuruş
    bool perAnimal = false;
    Fraction litersPer, incomePer, feedPer, otherPer, costPer, netPer;  // hundredths of a litre, kuruş
    std::optional<Fraction> breakEvenPrice;                             // kuruş per litre
    std::optional<Fraction> breakEvenLiters;                            // hundredths of a litre per animal
};

DayFigures dayFigures(std::int64_t litersMilli, std::int64_t priceKurus, std::optional<std::int64_t> animals,
                      const MonthData& month);
Json economicsJson(const DayFigures& f);
Json milkDayJson(const MilkDay& d, const MonthData& month);
Json monthEconomicsJson(const MonthData& m);
Json monthlyMilkTotalJson(db::Connection& c, const std::string& farmId, const MonthData& m);

// The summaries of the finance dashboard.
Json monthlySummaryJson(const MonthData& m, const std::string& today);
Json yearlySummaryJson(db::Connection& c, const std::string& farmId, int year, const std::string& today);
std::int64_t yearlyExpenseKurus(db::Connection& c, const std::string& farmId, int year);

// The month's figures that the summary and its export share.
struct MonthTotals {
    Fraction income;               // kuruş
    std::int64_t litersMilli = 0;  // litres in thousandths
    std::int64_t expenseKurus = 0;
    Fraction net;                                              // kuruş
    std::optional<Fraction> avgFat, avgProtein, avgPerAnimal;  // hundredths
};
MonthTotals monthTotals(const MonthData& m);

// Brings the automatic movements of the farm's linked debts in step with its monthly expenses: one
// PAYMENT movement per expense in the linked category dated on or after the day of the link.
void syncDebts(db::Connection& c, const std::string& farmId);

}  // namespace koravel::finance
