/*
 * Checks that the JSON of milk yields, expenses, debts and summaries has the fields and the forms
 * a reader needs. The helpers in the unnamed namespace throw Fail at the first mismatch; the
 * public functions run them inside _run and return its string. A record nested in a larger one
 * goes through the same helper as when it comes alone, so both follow one rule. Forms are checked,
 * not arithmetic: a total is never compared with its parts.
 */
#include "finance_records.h"
#include "record_checks.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>

namespace koravel::test::records {

namespace {

using namespace checks;

// A decimal text as the service writes figures: 1234.50, -0.05 (two or three decimals).
void _amount(const json& o, const char* k, bool required = true)
{
    if (!required && _absent(o, k)) return;
    // Comes first, because the lines below read o[k] directly: that needs an existing key in a
    // const json, and get<std::string> throws for anything but a text.
    _text(o, k);
    // Static, so the pattern is compiled once. "12.50" and "12.500" pass; "12.5", "12", ".50" and
    // "1,50" do not.
    static const QRegularExpression re("^-?\\d+\\.\\d{2,3}$");
    if (!re.match(QString::fromStdString(o[k].get<std::string>())).hasMatch())
        throw Fail{std::string("decimal text ") + k + " = " + o[k].get<std::string>()};
}

void _bool(const json& o, const char* k, bool required)
{
    if (!required && _absent(o, k)) return;
    // contains() stands before o[k], since a const json must not be indexed with a missing key.
    if (!o.contains(k) || !o[k].is_boolean()) throw Fail{std::string("boolean ") + k};
}

void _date(const json& o, const char* k)
{
    _text(o, k);
    auto d = QDate::fromString(QString::fromStdString(o[k].get<std::string>()), Qt::ISODate);
    // The length keeps the text to a bare date: "2024-05-01" has 10 characters, while the same
    // date with a time after it is longer and is refused.
    if (!d.isValid() || o[k].get<std::string>().size() != 10) throw Fail{std::string("date ") + k};
}

// Runs `element` on the entries in order; the first one that throws ends the whole check. An empty
// array passes, also where the list is required.
template <typename F>
void _list(const json& o, const char* k, F element, bool required = true)
{
    if (!required && _absent(o, k)) return;
    if (!o.contains(k) || !o[k].is_array()) throw Fail{std::string("required list ") + k};
    for (const auto& e : o[k]) element(e);
}

void _economics(const json& j)
{
    _object(j, "economics");
    for (const char* k : {"incomeTotal", "feedShareTotal", "otherShareTotal", "overheadTotal", "netTotal"})
        _amount(j, k);
    // The block as a whole may be missing, but once it is there all six of its figures are
    // required.
    if (!_absent(j, "perAnimal")) {
        _object(j["perAnimal"], "perAnimal");
        for (const char* k : {"liters", "income", "feedCost", "otherCost", "totalCost", "net"})
            _amount(j["perAnimal"], k);
    }
    // The break-even figures may be left out on their own, independently of perAnimal.
    _amount(j, "breakEvenPricePerLiter", false);
    _amount(j, "breakEvenLitersPerAnimal", false);
}

void _milk(const json& j)
{
    _object(j, "milk yield");
    _text(j, "id");
    _date(j, "date");
    _amount(j, "liters");
    _amount(j, "pricePerLiter");
    _amount(j, "fatPct", false);
    _amount(j, "proteinPct", false);
    _optInt(j, "milkingAnimalCount");
    _amount(j, "avgPerAnimal", false);
    // Optional here, yet held to the same rule as the body that milkEconomics checks.
    if (!_absent(j, "economics")) _economics(j["economics"]);
    _optText(j, "note");
}

void _dayNet(const json& j)
{
    _object(j, "day net");
    _date(j, "date");
    _amount(j, "netPerAnimal");
}

void _category(const json& j)
{
    _object(j, "category");
    _text(j, "id");
    _text(j, "name");
    _bool(j, "isDefault", false);
}

void _expense(const json& j)
{
    _object(j, "expense");
    _text(j, "id");
    _text(j, "categoryId");
    _optText(j, "categoryName");
    _amount(j, "amount");
    _date(j, "expenseDate");
    _optText(j, "description");
    _bool(j, "isRecurring", false);
}

// Differs from a plain expense in that it belongs to a year and has no date and no isRecurring.
void _yearlyExpense(const json& j)
{
    _object(j, "yearly expense");
    _text(j, "id");
    _text(j, "categoryId");
    _optText(j, "categoryName");
    _amount(j, "amount");
    _int(j, "year");
    _optText(j, "description");
}

void _transaction(const json& j)
{
    _object(j, "debt transaction");
    _text(j, "id");
    _text(j, "type");
    _amount(j, "amount");
    _optText(j, "description");
    _date(j, "txDate");
    _bool(j, "isAuto", false);
}

void _debt(const json& j)
{
    _object(j, "debt");
    _text(j, "id");
    _text(j, "name");
    _optText(j, "categoryId");
    _optText(j, "categoryName");
    _amount(j, "openingBalance");
    _amount(j, "balance");
    // Required even for a debt without movements, which then sends an empty list.
    _list(j, "transactions", _transaction);
}

// Used for a single month and for each month of a yearly summary, so a change here affects both.
void _monthly(const json& j)
{
    _object(j, "monthly summary");
    _int(j, "year");
    _int(j, "month");
    for (const char* k : {"totalMilkLiters", "totalMilkIncome", "totalExpense", "netProfitLoss"}) _amount(j, k);
    _bool(j, "isProfitable", true);
    _bool(j, "isFinalized", true);
    _list(
        j, "expenseBreakdown",
        [](const json& e) {
            _object(e, "breakdown item");
            _text(e, "categoryId");
            _text(e, "categoryName");
            _amount(e, "amount");
        },
        false);
    for (const char* k : {"avgFatPct", "avgProteinPct", "avgMilkPerAnimal"}) _amount(j, k, false);
    if (!_absent(j, "latestDailyMilk")) {
        const auto& d = j["latestDailyMilk"];
        _object(d, "latestDailyMilk");
        _date(d, "date");
        _amount(d, "liters");
        _int(d, "milkingAnimalCount");
        _amount(d, "avgPerAnimal");
    }
}

}  // namespace

std::string milkYield(const json& j)
{
    return _run([&] { _milk(j); });
}

std::string milkYieldList(const json& j)
{
    return _run([&] {
        if (!j.is_array()) throw Fail{"not a list"};
        // An empty list is valid. With several records the first bad one decides the result.
        for (const auto& e : j) _milk(e);
    });
}

std::string milkEconomics(const json& j)
{
    return _run([&] { _economics(j); });
}

std::string monthlyMilkTotal(const json& j)
{
    return _run([&] {
        _object(j, "monthly milk total");
        _int(j, "year");
        _int(j, "month");
        _amount(j, "totalLiters");
        _amount(j, "totalIncome");
        for (const char* k : {"avgFatPct", "avgProteinPct", "avgMilkPerAnimal", "lastPricePerLiter"})
            _amount(j, k, false);
        // Leaves only the lambda, so a month without economics passes once the figures above are
        // in order.
        if (_absent(j, "economics")) return;
        const auto& e = j["economics"];
        _object(e, "month economics");
        for (const char* k : {"totalIncome", "totalOverhead", "totalNet", "unenteredDaysAdjustment", "monthNet"})
            _amount(e, k);
        _int(e, "enteredDays");
        _int(e, "daysInMonth");
        _amount(e, "avgNetPerAnimalDay", false);
        // Both days are optional, each on its own; one that is present needs its date and its net
        // figure.
        if (!_absent(e, "bestDay")) _dayNet(e["bestDay"]);
        if (!_absent(e, "worstDay")) _dayNet(e["worstDay"]);
    });
}

std::string expenseCategory(const json& j)
{
    return _run([&] { _category(j); });
}

std::string categoryList(const json& j)
{
    return _run([&] {
        if (!j.is_array()) throw Fail{"not a list"};
        for (const auto& e : j) _category(e);
    });
}

std::string expense(const json& j)
{
    return _run([&] { _expense(j); });
}

std::string monthlyExpenses(const json& j)
{
    return _run([&] {
        _object(j, "monthly expenses");
        _int(j, "year");
        _int(j, "month");
        _amount(j, "total");
        // Two levels deep: each group needs its own total and a list of expenses, and each expense
        // is checked in full.
        _list(j, "categories", [](const json& g) {
            _object(g, "group");
            _text(g, "categoryId");
            _text(g, "categoryName");
            _amount(g, "total");
            _list(g, "expenses", _expense);
        });
    });
}

std::string yearlyExpense(const json& j)
{
    return _run([&] { _yearlyExpense(j); });
}

std::string yearlyExpenses(const json& j)
{
    return _run([&] {
        _object(j, "yearly expenses");
        _int(j, "year");
        _amount(j, "total");
        _list(j, "categories", [](const json& g) {
            _object(g, "group");
            _text(g, "categoryId");
            _text(g, "categoryName");
            _amount(g, "total");
            // The same group layout as in the monthly answer, but the entries are yearly expenses,
            // so a year is required in each and not a date.
            _list(g, "expenses", _yearlyExpense);
        });
    });
}

std::string debt(const json& j)
{
    return _run([&] { _debt(j); });
}

std::string debtList(const json& j)
{
    return _run([&] {
        if (!j.is_array()) throw Fail{"not a list"};
        for (const auto& e : j) _debt(e);
    });
}

std::string debtTransaction(const json& j)
{
    return _run([&] { _transaction(j); });
}

std::string monthlySummary(const json& j)
{
    return _run([&] { _monthly(j); });
}

std::string yearlySummary(const json& j)
{
    return _run([&] {
        _object(j, "yearly summary");
        _int(j, "year");
        // The number of months is left open; each one sent must be a complete monthly summary.
        _list(j, "months", _monthly);
        for (const char* k : {"totalIncome", "totalExpense", "netProfitLoss"}) _amount(j, k);
        // The only total here that may be left out.
        _amount(j, "totalYearlyExpense", false);
        _int(j, "bestMonth");
        _int(j, "worstMonth");
        for (const char* k : {"avgFatPct", "avgProteinPct", "avgMilkPerAnimal"}) _amount(j, k, false);
    });
}

}  // namespace koravel::test::records
