#pragma once
// The finance dashboard's figures: one month, and one calendar year with its months.
#include <QDate>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

struct ExpenseBreakdownItem {
    QString categoryName;
    QString amount;

    static ExpenseBreakdownItem fromJson(const nlohmann::json& json);
};

// The latest day that had a milking animal count.
struct DailyMilkPerAnimal {
    QDate date;
    QString avgPerAnimal;  // litres per milking animal that day

    static DailyMilkPerAnimal fromJson(const nlohmann::json& json);
};

struct MonthlySummary {
    qint64 month = 0;
    QString totalMilkLiters;
    QString totalMilkIncome;
    QString totalExpense;
    QString netProfitLoss;                         // negative for a loss
    QList<ExpenseBreakdownItem> expenseBreakdown;  // empty when absent; the service's order
    std::optional<QString> avgFatPct;
    std::optional<QString> avgProteinPct;
    std::optional<QString> avgMilkPerAnimal;
    std::optional<DailyMilkPerAnimal> latestDailyMilk;

    static MonthlySummary fromJson(const nlohmann::json& json);
};

struct YearlySummary {
    qint64 year = 0;
    QList<MonthlySummary> months;  // the service's order; may hold fewer than twelve
    QString totalIncome;
    QString totalExpense;        // the monthly expenses of the year
    QString totalYearlyExpense;  // the once-a-year expenses; "0.00" when absent
    QString netProfitLoss;
    qint64 bestMonth = 0;
    qint64 worstMonth = 0;

    static YearlySummary fromJson(const nlohmann::json& json);
};

}  // namespace koravel
