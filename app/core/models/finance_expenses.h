#pragma once
// Monthly expenses and yearly (once-a-year) expenses, each under categories the farmer defines.
// Amounts stay the decimal texts the service sent; days are QDate. A yearly expense has no day:
// it belongs to a year.
#include <QDate>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

struct ExpenseCategory {
    QString id;
    QString name;

    static ExpenseCategory fromJson(const nlohmann::json& json);
    static QList<ExpenseCategory> listFromJson(const nlohmann::json& json);
};

struct Expense {
    QString id;
    QString categoryId;
    QString amount;
    QDate expenseDate;
    std::optional<QString> description;

    static Expense fromJson(const nlohmann::json& json);
};

// One category's expenses within a month.
struct ExpenseCategoryGroup {
    QString categoryName;
    QString total;
    QList<Expense> expenses;  // the service's order

    static ExpenseCategoryGroup fromJson(const nlohmann::json& json);
};

struct MonthlyExpenses {
    QString total;
    QList<ExpenseCategoryGroup> categories;  // the service's order

    static MonthlyExpenses fromJson(const nlohmann::json& json);
};

struct YearlyExpenseCategory {
    QString id;
    QString name;

    static YearlyExpenseCategory fromJson(const nlohmann::json& json);
    static QList<YearlyExpenseCategory> listFromJson(const nlohmann::json& json);
};

struct YearlyExpense {
    QString id;
    QString categoryId;
    QString amount;
    std::optional<QString> description;

    static YearlyExpense fromJson(const nlohmann::json& json);
};

struct YearlyExpenseCategoryGroup {
    QString categoryName;
    QString total;
    QList<YearlyExpense> expenses;  // the service's order

    static YearlyExpenseCategoryGroup fromJson(const nlohmann::json& json);
};

struct YearlyExpenses {
    QString total;
    QList<YearlyExpenseCategoryGroup> categories;  // the service's order

    static YearlyExpenses fromJson(const nlohmann::json& json);
};

}  // namespace koravel
