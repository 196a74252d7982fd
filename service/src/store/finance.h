// The finance tables: milk days, expense categories, monthly and yearly expenses, debts and their
// movements. Rows come back as the JSON objects of the API.
#pragma once

#include "db/connection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace koravel::store::finance {

using Json = nlohmann::ordered_json;

// ---- milk days ----
struct MilkValues {
    std::int64_t litersMilli = 0, priceKurus = 0;
    std::optional<std::int64_t> fatCenti, proteinCenti, animalCount;
    std::optional<std::string> note;
    bool operator==(const MilkValues&) const = default;
};
struct MilkRow {
    std::string id, day;
    MilkValues v;
};
std::optional<MilkRow> milkDay(db::Connection& db, const std::string& farmId, const std::string& id);
std::optional<std::string> milkDayOn(db::Connection& db, const std::string& farmId, const std::string& day);
void insertMilkDay(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& day,
                   const MilkValues& v, const std::string& now);
// Also sets the day: the caller has made sure no other record of the farm holds it.
void updateMilkDay(db::Connection& db, const std::string& id, const std::string& day, const MilkValues& v,
                   const std::string& now);
bool deleteMilkDay(db::Connection& db, const std::string& farmId, const std::string& id);

// ---- expense categories: the monthly list (with the feed mark) and the yearly one ----
enum class Period { Monthly, Yearly };
struct Category {
    std::string id, name;
    bool isDefault = false, isFeed = false;
};
std::vector<Category> categories(db::Connection& db, Period p, const std::string& farmId);
void insertCategory(db::Connection& db, Period p, const std::string& id, const std::string& farmId,
                    const std::string& name, const std::string& now);
std::optional<std::string> categoryName(db::Connection& db, Period p, const std::string& farmId, const std::string& id);
void renameCategory(db::Connection& db, Period p, const std::string& id, const std::string& name);
// What keeps a category from being deleted: its expenses, and (monthly only) a debt linked to it.
struct CategoryUse {
    bool expenses = false, debts = false;
};
CategoryUse categoryUse(db::Connection& db, Period p, const std::string& id);
void deleteCategory(db::Connection& db, Period p, const std::string& id);

// ---- expenses; JSON: id, categoryId, categoryName, amount, expenseDate|year, description[, isRecurring] ----
struct ExpenseValues {
    std::string categoryId;
    std::int64_t amountKurus = 0;
    std::string date;       // monthly: the day
    std::int64_t year = 0;  // yearly
    std::optional<std::string> description;
};
std::optional<Json> expense(db::Connection& db, Period p, const std::string& farmId, const std::string& id);
// The month's expenses (newest first) or the year's (in the order they were made), with their amounts.
std::vector<std::pair<Json, std::int64_t>> expenses(db::Connection& db, const std::string& farmId,
                                                    const std::string& from, const std::string& to);
std::vector<std::pair<Json, std::int64_t>> yearlyExpenses(db::Connection& db, const std::string& farmId,
                                                          std::int64_t year);
void insertExpense(db::Connection& db, Period p, const std::string& id, const std::string& farmId,
                   const ExpenseValues& v, const std::string& now);
void updateExpense(db::Connection& db, Period p, const std::string& id, const ExpenseValues& v);
bool deleteExpense(db::Connection& db, Period p, const std::string& farmId, const std::string& id);

// ---- debts; JSON: id, name[, categoryId, categoryName, linkedSince], openingBalance, balance, transactions ----
struct DebtValues {
    std::string name;
    std::optional<std::string> categoryId, linkedSince;
    std::int64_t openingKurus = 0;
};
std::optional<Json> debt(db::Connection& db, const std::string& farmId, const std::string& id);
Json debts(db::Connection& db, const std::string& farmId);
void insertDebt(db::Connection& db, const std::string& id, const std::string& farmId, const DebtValues& v,
                const std::string& now);
void updateDebt(db::Connection& db, const std::string& id, const DebtValues& v);
bool deleteDebt(db::Connection& db, const std::string& farmId, const std::string& id);
// A movement entered by hand: a purchase on credit ("PURCHASE") or a payment to the supplier ("PAYMENT").
struct ManualMovement {
    std::string type;
    std::int64_t amountKurus = 0;
    std::string day;
    std::optional<std::string> description;
};
void insertMovement(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& debtId,
                    const ManualMovement& m, const std::string& now);
// Whether the movement exists, and whether it is an automatic one (from a linked expense).
std::optional<bool> movementIsAuto(db::Connection& db, const std::string& farmId, const std::string& id);
void deleteMovement(db::Connection& db, const std::string& farmId, const std::string& id);

}  // namespace koravel::store::finance

namespace koravel::store::finance {

// The lines of a finance file: the month's expenses oldest first, the year's by category.
struct ExpenseLine {
    std::string date, category, description;  // date: monthly only; description "" when none
    std::int64_t amountKurus = 0;
};
std::vector<ExpenseLine> expenseLines(db::Connection& db, const std::string& farmId, const std::string& from,
                                      const std::string& to);
std::vector<ExpenseLine> yearlyExpenseLines(db::Connection& db, const std::string& farmId, std::int64_t year);

}  // namespace koravel::store::finance

namespace koravel::store::finance {

// ---- what the summaries are computed from ----
struct CategoryTotalRow {
    std::string id, name;
    bool isFeed = false;
    std::int64_t amountKurus = 0;
};
// The month's expenses per category, largest first.
std::vector<CategoryTotalRow> categoryTotals(db::Connection& db, const std::string& farmId, const std::string& from,
                                             const std::string& to);
std::vector<MilkRow> milkDays(db::Connection& db, const std::string& farmId, const std::string& from,
                              const std::string& to);  // by day
// The price of the latest day up to `upTo`.
std::optional<std::int64_t> lastMilkPrice(db::Connection& db, const std::string& farmId, const std::string& upTo);
std::int64_t yearlyExpenseKurus(db::Connection& db, const std::string& farmId, std::int64_t year);
// Brings the automatic movements of the farm's linked debts in line with its expenses.
void syncDebtMovements(db::Connection& db, const std::string& farmId, const std::string& now);

}  // namespace koravel::store::finance
