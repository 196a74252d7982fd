/*
 * Loads a farm's month from the store and turns it into exact money and milk figures, returned as
 * JSON. MonthData is the shared input: loadMonthExpenses fills the expense side, loadMonth adds
 * the milk days, and the day, month and year figures are computed from it. Values stay whole
 * kuruş, thousandths of a litre or exact Fractions until text2 or text3 writes them, so rounding
 * happens once per figure. Best-day ties and the latest-day lookup need the milk days in ascending
 * date order. The yearly summary loads its own twelve months and subtracts yearly expenses
 * separately.
 */
#include "finance/finance.h"

#include "domain/dates.h"
#include "store/finance.h"

#include <cstdio>

namespace koravel::finance {

namespace {

std::string _two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Takes a numerator and a denominator already in stored units; a zero denominator throws in the
// Fraction constructor, so callers test their counts first.
Fraction _frac(std::int64_t num, std::int64_t den) { return Fraction(static_cast<Wide>(num), den); }

MilkDay _milkDay(const store::finance::MilkRow& row)
{
    const auto& v = row.v;
    return MilkDay{row.id, row.day, v.litersMilli, v.priceKurus, v.fatCenti, v.proteinCenti, v.animalCount, v.note};
}

// A missing count and a count of 0 are treated alike: such a day gets no per-animal figure and
// stays out of per-animal averages, which also keeps the divisions below from dividing by zero.
bool _hasAnimals(const std::optional<std::int64_t>& n) { return n && *n >= 1; }

}  // namespace

// Needs a month from 1 to 12, because month - 1 indexes the table unchecked. February gets 29 days
// in years divisible by 4, except centuries not divisible by 400: 2024 and 2000 are leap years,
// 1900 is not.
int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string monthStart(int year, int month) { return std::to_string(year) + "-" + _two(month) + "-01"; }

std::string monthEnd(int year, int month)
{
    return std::to_string(year) + "-" + _two(month) + "-" + _two(daysInMonth(year, month));
}

// Leaves the milk list empty, so the result suits day figures, which read just the expenses and
// the day count, but not month totals.
MonthData loadMonthExpenses(db::Connection& c, const std::string& farmId, int year, int month)
{
    MonthData m;
    m.year = year;
    m.month = month;
    m.days = daysInMonth(year, month);
    // Each category total goes to exactly one of the two sums and also into the breakdown, so the
    // breakdown amounts add up to expenseKurus().
    for (const auto& k : store::finance::categoryTotals(c, farmId, monthStart(year, month), monthEnd(year, month))) {
        (k.isFeed ? m.feedKurus : m.otherKurus) += k.amountKurus;
        m.breakdown.push_back({k.id, k.name, k.amountKurus});
    }
    return m;
}

MonthData loadMonth(db::Connection& c, const std::string& farmId, int year, int month)
{
    MonthData m = loadMonthExpenses(c, farmId, year, month);
    // The rows keep the order the store returns them in; later code relies on that being by date.
    for (const auto& row : store::finance::milkDays(c, farmId, monthStart(year, month), monthEnd(year, month)))
        m.milk.push_back(_milkDay(row));
    return m;
}

// Worked example: 600 litres (600000) at 15.00 (1500) give an income of 900000 kuruş. With 300000
// feed and 150000 other expenses over 30 days, the shares are 10000 and 5000, the overhead 15000
// and the net 885000. The break-even price is 15000 x 1000 / 600000 = 25 kuruş per litre.
DayFigures dayFigures(std::int64_t litersMilli, std::int64_t priceKurus, std::optional<std::int64_t> animals,
                      const MonthData& month)
{
    DayFigures f;
    // litres (thousandths) x price (kuruş per litre) / 1000 = kuruş
    f.income = Fraction(static_cast<Wide>(litersMilli) * priceKurus, 1000);
    // The shares stay unrounded fractions, so feed plus other equals the overhead exactly.
    // month.days must not be 0.
    f.feed = _frac(month.feedKurus, month.days);
    f.other = _frac(month.otherKurus, month.days);
    f.overhead = _frac(month.expenseKurus(), month.days);
    f.net = f.income - f.overhead;
    // The factor 1000 turns thousandths back into litres, giving kuruş per litre. With no milk the
    // optional stays unset, since the division would throw.
    if (litersMilli > 0) f.breakEvenPrice = f.overhead * Fraction(1000) / Fraction(litersMilli);
    // With 20 animals, the 600 litres above become 60000 / 20 = 3000 hundredths, or 30.00 litres
    // each; the break-even litres are 15000 x 100 / 1500 / 20 = 50, or 0.50 litres each.
    if (_hasAnimals(animals)) {
        const Fraction n(*animals);
        f.perAnimal = true;
        f.litersPer = _frac(litersMilli, 10) / n;  // hundredths of a litre
        f.incomePer = f.income / n;
        f.feedPer = f.feed / n;
        f.otherPer = f.other / n;
        f.costPer = f.overhead / n;
        f.netPer = f.net / n;
        // kuruş / (kuruş per litre) = litres; x100 for hundredths
        if (priceKurus > 0) f.breakEvenLiters = f.overhead * Fraction(100) / Fraction(priceKurus) / n;
    }
    return f;
}

Json economicsJson(const DayFigures& f)
{
    using money::text2;
    Json j = {
        {"incomeTotal", text2(f.income)},     {"feedShareTotal", text2(f.feed)}, {"otherShareTotal", text2(f.other)},
        {"overheadTotal", text2(f.overhead)}, {"netTotal", text2(f.net)},
    };
    // Figures that could not be computed are left out of the object rather than written as zero,
    // so readers must test for the keys.
    if (f.perAnimal) {
        j["perAnimal"] = {
            {"liters", text2(f.litersPer)},   {"income", text2(f.incomePer)},  {"feedCost", text2(f.feedPer)},
            {"otherCost", text2(f.otherPer)}, {"totalCost", text2(f.costPer)}, {"net", text2(f.netPer)},
        };
    }
    if (f.breakEvenPrice) j["breakEvenPricePerLiter"] = text2(*f.breakEvenPrice);
    if (f.breakEvenLiters) j["breakEvenLitersPerAnimal"] = text2(*f.breakEvenLiters);
    return j;
}

Json milkDayJson(const MilkDay& d, const MonthData& month)
{
    Json j = {{"id", d.id},
              {"date", d.date},
              {"liters", money::text3(d.litersMilli)},
              {"pricePerLiter", money::text2(d.priceKurus)}};
    if (d.fatCenti) j["fatPct"] = money::text2(*d.fatCenti);
    if (d.proteinCenti) j["proteinPct"] = money::text2(*d.proteinCenti);
    // A recorded count of 0 is still shown here, but the average on the next line needs at least
    // one animal.
    if (d.animals) j["milkingAnimalCount"] = *d.animals;
    if (_hasAnimals(d.animals)) j["avgPerAnimal"] = money::text2(_frac(d.litersMilli, 10) / Fraction(*d.animals));
    j["economics"] = economicsJson(dayFigures(d.litersMilli, d.priceKurus, d.animals, month));
    if (d.note) j["note"] = *d.note;
    return j;
}

// Net per animal-day is weighted by herd size: the nets of the counted days are summed and divided
// by the summed animal counts, not averaged day by day. Income covers the days without a count
// too.
Json monthEconomicsJson(const MonthData& m)
{
    using money::text2;
    Fraction income, animalDays, netOfCountedDays;
    std::optional<std::pair<Fraction, std::string>> best, worst;
    for (const auto& d : m.milk) {
        auto f = dayFigures(d.litersMilli, d.priceKurus, d.animals, m);
        income = income + f.income;
        // Income is added before this skip on purpose, as a day without an animal count still
        // earns money for the month.
        if (!f.perAnimal) continue;
        animalDays = animalDays + Fraction(*d.animals);
        netOfCountedDays = netOfCountedDays + f.net;
        // Days come in date order: on a tie the earlier day stays.
        if (!best || f.netPer > best->first) best = {f.netPer, d.date};
        if (!worst || f.netPer < worst->first) worst = {f.netPer, d.date};
    }
    // The number of milk rows stands for the number of days entered, which holds as long as a day
    // has one row.
    const std::int64_t entered = static_cast<std::int64_t>(m.milk.size());
    const Fraction all(m.expenseKurus());
    // With 450000 kuruş of expenses and 10 of 30 days entered, the overhead is 150000 and the
    // adjustment below is -300000. Before rounding, totalNet plus the adjustment equals monthNet.
    const Fraction overhead = all * Fraction(entered) / Fraction(m.days);
    Json j = {
        {"totalIncome", text2(income)},
        {"totalOverhead", text2(overhead)},
        {"totalNet", text2(income - overhead)},
        {"enteredDays", entered},
        {"daysInMonth", m.days},
        {"unenteredDaysAdjustment", text2(-(all * Fraction(m.days - entered) / Fraction(m.days)))},
        {"monthNet", text2(income - all)},
    };
    // Zero animal-days means no day had a usable count, and dividing would throw.
    if (!animalDays.isZero()) j["avgNetPerAnimalDay"] = text2(netOfCountedDays / animalDays);
    if (best) j["bestDay"] = {{"date", best->second}, {"netPerAnimal", text2(best->first)}};
    if (worst) j["worstDay"] = {{"date", worst->second}, {"netPerAnimal", text2(worst->first)}};
    return j;
}

// Fat and protein are plain means over the days that have a value, not weighted by litres. Milk
// per animal divides the litres of counted days by their animal-days.
MonthTotals monthTotals(const MonthData& m)
{
    MonthTotals t;
    std::int64_t fat = 0, fatDays = 0, protein = 0, proteinDays = 0, countedLiters = 0, animalDays = 0;
    for (const auto& d : m.milk) {
        t.income = t.income + Fraction(static_cast<Wide>(d.litersMilli) * d.priceKurus, 1000);
        t.litersMilli += d.litersMilli;
        if (d.fatCenti) fat += *d.fatCenti, ++fatDays;
        if (d.proteinCenti) protein += *d.proteinCenti, ++proteinDays;
        // Litres and animals are added together, so a day without a count affects neither side.
        // 600 litres from 20 animals and 300 from 10 give 900000 / (10 x 30) = 3000, or 30.00
        // litres.
        if (_hasAnimals(d.animals)) countedLiters += d.litersMilli, animalDays += *d.animals;
    }
    t.expenseKurus = m.expenseKurus();
    t.net = t.income - Fraction(t.expenseKurus);
    if (fatDays) t.avgFat = _frac(fat, fatDays);
    if (proteinDays) t.avgProtein = _frac(protein, proteinDays);
    if (animalDays) t.avgPerAnimal = _frac(countedLiters, 10 * animalDays);  // hundredths of a litre per animal-day
    return t;
}

Json monthlyMilkTotalJson(db::Connection& c, const std::string& farmId, const MonthData& m)
{
    auto t = monthTotals(m);
    Json j = {{"year", m.year},
              {"month", m.month},
              {"totalLiters", money::text2(_frac(t.litersMilli, 10))},
              {"totalIncome", money::text2(t.income)}};
    if (t.avgFat) j["avgFatPct"] = money::text2(*t.avgFat);
    if (t.avgProtein) j["avgProteinPct"] = money::text2(*t.avgProtein);
    if (t.avgPerAnimal) j["avgMilkPerAnimal"] = money::text2(*t.avgPerAnimal);
    // The price of the latest day up to the month's end, to pre-fill the next entry.
    if (auto price = store::finance::lastMilkPrice(c, farmId, monthEnd(m.year, m.month)))
        j["lastPricePerLiter"] = money::text2(*price);
    j["economics"] = monthEconomicsJson(m);
    return j;
}

// Needs the MonthData from loadMonth, with the milk days filled in; today must be a YYYY-MM-DD
// text.
Json monthlySummaryJson(const MonthData& m, const std::string& today)
{
    using money::text2;
    auto t = monthTotals(m);
    Json breakdown = Json::array();
    for (const auto& b : m.breakdown)
        breakdown.push_back(
            {{"categoryId", b.categoryId}, {"categoryName", b.categoryName}, {"amount", text2(b.amountKurus)}});
    Json j = {
        {"year", m.year},
        {"month", m.month},
        {"totalMilkLiters", text2(_frac(t.litersMilli, 10))},
        {"totalMilkIncome", text2(t.income)},
        {"totalExpense", text2(t.expenseKurus)},
        {"netProfitLoss", text2(t.net)},
        {"isProfitable", t.net > Fraction(0)},
        {"isFinalized", monthEnd(m.year, m.month) < today},
        {"expenseBreakdown", std::move(breakdown)},
    };
    if (t.avgFat) j["avgFatPct"] = text2(*t.avgFat);
    if (t.avgProtein) j["avgProteinPct"] = text2(*t.avgProtein);
    if (t.avgPerAnimal) j["avgMilkPerAnimal"] = text2(*t.avgPerAnimal);
    // Walks back from the newest day and stops at the first one with a usable animal count, so a
    // newer day without a count is passed over.
    for (auto it = m.milk.rbegin(); it != m.milk.rend(); ++it) {
        if (!_hasAnimals(it->animals)) continue;
        j["latestDailyMilk"] = {{"date", it->date},
                                {"liters", money::text3(it->litersMilli)},
                                {"milkingAnimalCount", *it->animals},
                                {"avgPerAnimal", text2(_frac(it->litersMilli, 10) / Fraction(*it->animals))}};
        break;
    }
    return j;
}

std::int64_t yearlyExpenseKurus(db::Connection& c, const std::string& farmId, int year)
{
    return store::finance::yearlyExpenseKurus(c, farmId, year);
}

Json yearlySummaryJson(db::Connection& c, const std::string& farmId, int year, const std::string& today)
{
    using money::text2;
    Json months = Json::array();
    Fraction income;
    std::int64_t expense = 0, fat = 0, fatDays = 0, protein = 0, proteinDays = 0, countedLiters = 0, animalDays = 0;
    std::vector<std::pair<int, Fraction>> nets, active;
    for (int month = 1; month <= 12; ++month) {
        MonthData m = loadMonth(c, farmId, year, month);
        auto t = monthTotals(m);
        income = income + t.income;
        expense += t.expenseKurus;
        // Sums are rebuilt from the days because averaging monthly averages would give a month
        // with one reading the weight of a full one. One day at 400 and three at 300 in another
        // month give 1300 / 4 = 325, not 350.
        for (const auto& d : m.milk) {
            if (d.fatCenti) fat += *d.fatCenti, ++fatDays;
            if (d.proteinCenti) protein += *d.proteinCenti, ++proteinDays;
            if (_hasAnimals(d.animals)) countedLiters += d.litersMilli, animalDays += *d.animals;
        }
        nets.emplace_back(month, t.net);
        // A month without milk or expenses has a net of 0 and would otherwise beat months with a
        // loss as the best month.
        if (!m.milk.empty() || t.expenseKurus != 0) active.emplace_back(month, t.net);
        months.push_back(monthlySummaryJson(m, today));
    }
    // Best and worst among the months with any milk or expense (all twelve when none has); a tie
    // goes to the earlier month.
    const auto& pool = active.empty() ? nets : active;
    // The pool is never empty, since nets holds twelve entries after the loop.
    auto best = pool.front(), worst = pool.front();
    for (const auto& p : pool) {
        if (p.second > best.second) best = p;
        if (p.second < worst.second) worst = p;
    }
    // Subtracted once for the whole year, so the twelve monthly nets add up to more than the
    // yearly net by exactly this amount.
    const std::int64_t yearly = yearlyExpenseKurus(c, farmId, year);
    Json j = {
        {"year", year},
        {"months", std::move(months)},
        {"totalIncome", text2(income)},
        {"totalExpense", text2(expense)},
        {"totalYearlyExpense", text2(yearly)},
        {"netProfitLoss", text2(income - Fraction(expense) - Fraction(yearly))},
        {"bestMonth", best.first},
        {"worstMonth", worst.first},
    };
    if (fatDays) j["avgFatPct"] = text2(_frac(fat, fatDays));
    if (proteinDays) j["avgProteinPct"] = text2(_frac(protein, proteinDays));
    if (animalDays) j["avgMilkPerAnimal"] = text2(_frac(countedLiters, 10 * animalDays));
    return j;
}

void syncDebts(db::Connection& c, const std::string& farmId)
{
    store::finance::syncDebtMovements(c, farmId, clock::nowIso());
}

}  // namespace koravel::finance
