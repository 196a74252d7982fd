// Strict decoders of the finance records as the app reads them (same contract as records.h):
// amounts are decimal texts, counts integers, days API dates.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace koravel::test::records {

using nlohmann::json;

std::string milkYield(const json& j);         // MilkYield
std::string milkYieldList(const json& j);     // list of MilkYield
std::string milkEconomics(const json& j);     // MilkEconomics
std::string monthlyMilkTotal(const json& j);  // MonthlyMilkTotal
std::string expenseCategory(const json& j);   // ExpenseCategory / YearlyExpenseCategory
std::string categoryList(const json& j);      // list of categories
std::string expense(const json& j);           // Expense
std::string monthlyExpenses(const json& j);   // MonthlyExpenses
std::string yearlyExpense(const json& j);     // YearlyExpense
std::string yearlyExpenses(const json& j);    // YearlyExpenses
std::string debt(const json& j);              // Debt
std::string debtList(const json& j);          // list of Debt
std::string debtTransaction(const json& j);   // DebtTransaction
std::string monthlySummary(const json& j);    // MonthlySummary
std::string yearlySummary(const json& j);     // YearlySummary

}  // namespace koravel::test::records
