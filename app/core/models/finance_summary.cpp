/*
 * Decodes the dashboard's figures for one month and for a year, where the year reuses the month's
 * decoder for every entry of its list. Fields that no struct keeps are still read, so their types
 * are checked with the rest. Totals, profit and best and worst month are the service's results and
 * are not derived from the months here.
 */
#include "core/models/finance_summary.h"

#include "core/json/record_reader.h"

namespace koravel {

using nlohmann::json;

ExpenseBreakdownItem ExpenseBreakdownItem::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("ExpenseBreakdownItem"));
    ExpenseBreakdownItem item;
    (void)r.text("categoryId");
    item.categoryName = r.text("categoryName");
    item.amount = r.text("amount");
    return item;
}

DailyMilkPerAnimal DailyMilkPerAnimal::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("DailyMilkPerAnimal"));
    DailyMilkPerAnimal d;
    d.date = r.date("date");
    (void)r.text("liters");
    (void)r.integer("milkingAnimalCount");
    d.avgPerAnimal = r.text("avgPerAnimal");
    return d;
}

MonthlySummary MonthlySummary::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MonthlySummary"));
    MonthlySummary s;
    (void)r.integer("year");
    // Kept, while the year is dropped: inside a YearlySummary the month number tells the entries
    // apart and the parent holds the year.
    s.month = r.integer("month");
    s.totalMilkLiters = r.text("totalMilkLiters");
    s.totalMilkIncome = r.text("totalMilkIncome");
    s.totalExpense = r.text("totalExpense");
    s.netProfitLoss = r.text("netProfitLoss");
    (void)r.boolean("isProfitable");
    (void)r.boolean("isFinalized");
    // A missing breakdown gives an empty list, whereas the months of a year are required.
    s.expenseBreakdown = r.listOrEmpty<ExpenseBreakdownItem>("expenseBreakdown", &ExpenseBreakdownItem::fromJson);
    s.avgFatPct = r.optionalText("avgFatPct");
    s.avgProteinPct = r.optionalText("avgProteinPct");
    s.avgMilkPerAnimal = r.optionalText("avgMilkPerAnimal");
    if (r.has("latestDailyMilk")) s.latestDailyMilk = DailyMilkPerAnimal::fromJson(r.object("latestDailyMilk").raw());
    return s;
}

YearlySummary YearlySummary::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("YearlySummary"));
    YearlySummary s;
    s.year = r.integer("year");
    s.months = r.list<MonthlySummary>("months", &MonthlySummary::fromJson);
    s.totalIncome = r.text("totalIncome");
    s.totalExpense = r.text("totalExpense");
    // The fallback is written with two decimals, in the form of the other amounts, so readers need
    // no special case for an absent total.
    s.totalYearlyExpense = r.textOr("totalYearlyExpense", QStringLiteral("0.00"));
    s.netProfitLoss = r.text("netProfitLoss");
    // Stored as sent, with no check that months holds an entry for it; look the month up by its
    // number, not by its position in the list.
    s.bestMonth = r.integer("bestMonth");
    s.worstMonth = r.integer("worstMonth");
    // The yearly averages are only checked for type, as YearlySummary has no fields for them.
    r.checkOptionalText("avgFatPct");
    r.checkOptionalText("avgProteinPct");
    r.checkOptionalText("avgMilkPerAnimal");
    return s;
}

}  // namespace koravel
