/*
 * Decodes the service's JSON for monthly and once-a-year expenses into plain structs. A period's
 * answer is read from the outside in: the month or year reads its total and passes each category
 * group to the group's decoder, which passes each expense to its own. The two category lists
 * arrive as bare arrays and go through financeListFromJson instead. Totals are taken as sent and
 * not added up from the expenses, so a total and its list agree only as far as the service makes
 * them agree.
 */
#include "core/models/finance_expenses.h"

#include "core/json/record_reader.h"
#include "core/models/finance_list.h"

namespace koravel {

using nlohmann::json;

// Keys the service sends that no screen uses are checked for their type and dropped.

ExpenseCategory ExpenseCategory::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("ExpenseCategory"));
    ExpenseCategory c;
    c.id = r.text("id");
    c.name = r.text("name");
    (void)r.booleanOr("isDefault", false);
    return c;
}

QList<ExpenseCategory> ExpenseCategory::listFromJson(const json& value)
{
    // An empty array gives an empty list; an answer that is no array throws DecodeError before any
    // element is read.
    return financeListFromJson<ExpenseCategory>(value, "ExpenseCategory");
}

Expense Expense::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("Expense"));
    Expense e;
    e.id = r.text("id");
    e.categoryId = r.text("categoryId");
    // Checked but not kept, since Expense has no field for it; the enclosing group carries the
    // category's name.
    r.checkOptionalText("categoryName");
    e.amount = r.text("amount");
    // Becomes a QDate, while amount above stays the text received, so no rounding can creep into
    // the money.
    e.expenseDate = r.date("expenseDate");
    e.description = r.optionalText("description");
    (void)r.booleanOr("isRecurring", false);
    return e;
}

ExpenseCategoryGroup ExpenseCategoryGroup::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("ExpenseCategoryGroup"));
    ExpenseCategoryGroup g;
    (void)r.text("categoryId");
    // The group keeps the name only. Code that needs the category's id has to take it from an
    // expense in the group, and an empty group offers none.
    g.categoryName = r.text("categoryName");
    g.total = r.text("total");
    g.expenses = r.list<Expense>("expenses", &Expense::fromJson);
    return g;
}

MonthlyExpenses MonthlyExpenses::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MonthlyExpenses"));
    MonthlyExpenses m;
    (void)r.integer("year");
    (void)r.integer("month");
    // The month and year read above are dropped, so a caller holding several MonthlyExpenses must
    // remember which period each belongs to.
    m.total = r.text("total");
    m.categories = r.list<ExpenseCategoryGroup>("categories", &ExpenseCategoryGroup::fromJson);
    return m;
}

YearlyExpenseCategory YearlyExpenseCategory::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("YearlyExpenseCategory"));
    YearlyExpenseCategory c;
    c.id = r.text("id");
    c.name = r.text("name");
    (void)r.booleanOr("isDefault", false);
    return c;
}

QList<YearlyExpenseCategory> YearlyExpenseCategory::listFromJson(const json& value)
{
    return financeListFromJson<YearlyExpenseCategory>(value, "YearlyExpenseCategory");
}

YearlyExpense YearlyExpense::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("YearlyExpense"));
    YearlyExpense e;
    e.id = r.text("id");
    e.categoryId = r.text("categoryId");
    r.checkOptionalText("categoryName");
    e.amount = r.text("amount");
    (void)r.integer("year");
    // The record's year was checked and dropped just above; YearlyExpense has no period of its own
    // and means nothing without the year it was fetched for.
    e.description = r.optionalText("description");
    return e;
}

YearlyExpenseCategoryGroup YearlyExpenseCategoryGroup::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("YearlyExpenseCategoryGroup"));
    YearlyExpenseCategoryGroup g;
    (void)r.text("categoryId");
    g.categoryName = r.text("categoryName");
    g.total = r.text("total");
    g.expenses = r.list<YearlyExpense>("expenses", &YearlyExpense::fromJson);
    return g;
}

YearlyExpenses YearlyExpenses::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("YearlyExpenses"));
    YearlyExpenses y;
    (void)r.integer("year");
    y.total = r.text("total");
    // Mirrors the monthly decoding with the yearly types, so a change to the group's shape usually
    // has to be made in both.
    y.categories = r.list<YearlyExpenseCategoryGroup>("categories", &YearlyExpenseCategoryGroup::fromJson);
    return y;
}

}  // namespace koravel
