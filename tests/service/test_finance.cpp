// Milk economics, expenses and categories, yearly expenses, debts, summaries and farm isolation.
// The service runs with a fixed today (2026-06-20) so that every month below is a finished one.
#include "checks.h"

#include "core/models/finance_debts.h"
#include "core/models/finance_expenses.h"
#include "core/models/finance_milk.h"
#include "core/models/finance_summary.h"

#include "db/connection.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// The day handed to the service as its today. Other literals here depend on it: the upper bound
// 2026-06-20 in the refusal messages, the milk day 2026-06-21 that must be refused, June as the
// unfinished month, and the days before and on a debt's link. Changing it means changing those
// too.
const char* const kToday = "2026-06-20";

// Expects an object whose "id" is a text; an error answer has to be ruled out first, because a
// const json neither inserts a missing key nor turns null into a string.
std::string idOf(const json& j) { return j["id"].get<std::string>(); }

// A JSON number written exactly as the text (as the app sends what the farmer typed).
json num(const QString& text) { return json::parse(text.toStdString()); }

// Looks a category up by its exact name, as spelled in the list, and gives its id. The path picks
// the monthly list (the default) or the yearly one, so the same helper serves both kinds.
std::string categoryId(const Api& api, const std::string& name, const char* path = "/finance/expense-categories")
{
    const json list = api.get(path).body;
    for (const auto& k : list) {
        if (k["name"] == name) return idOf(k);
    }
    // An empty id means that no category has this name. The rename and delete test relies on it to
    // show that an old spelling or a deleted category is gone.
    return {};
}

// Posts an expense and gives back the body of the answer. The amount is a json value, so a caller
// can pass a whole number, a fraction or the exact text through num(). A refusal only logs a
// warning here; the test then fails where it uses the returned body or a total.
json addExpense(const Api& api, const std::string& category, const json& amount, const std::string& date,
                const std::string& description = {})
{
    json body = {{"categoryId", category}, {"amount", amount}, {"expenseDate", date}};
    // Without a text the key is not sent at all, which differs from sending an empty description.
    if (!description.empty()) body["description"] = description;
    auto r = api.post("/finance/expenses", body);
    if (r.status != 201) qWarning("expense failed: %d %s", r.status, r.raw.c_str());
    return r.body;
}

// Posts one milk day. With animals at -1 the count is left out of the body, while 0 would be sent
// as a real count. The keys of extra are merged last, so they add to the base fields and would
// replace one of the same name.
json addMilk(const Api& api, const std::string& date, const json& liters, const json& price, int animals = -1,
             json extra = json::object())
{
    json body = {{"date", date}, {"liters", liters}, {"pricePerLiter", price}};
    if (animals >= 0) body["milkingAnimalCount"] = animals;
    body.update(extra);
    auto r = api.post("/finance/milk-yield", body);
    // Both codes are a success: 201 for a new day, 200 when the day already had a record and the
    // POST replaced it.
    if (r.status != 201 && r.status != 200) qWarning("milk failed: %d %s", r.status, r.raw.c_str());
    return r.body;
}

// Reads a debt back through the list of all debts, so each call sees the balance and movements as
// they are now. The result is a copy that stays valid after the list is gone.
json findDebt(const Api& api, const std::string& id)
{
    const json list = api.get("/finance/debts").body;
    for (const auto& d : list) {
        if (d["id"] == id) return d;
    }
    // This becomes a JSON null, which the debt test checks with is_null() after deleting the debt.
    return nullptr;
}

}  // namespace

// Runs the finance endpoints against one real service process that lives for the whole class. Most
// tests register a farm of their own through _newFarm, because they compare exact totals that
// another test's records would change. Answers are checked twice where it matters: as raw JSON and
// through the app's own record readers. Qt Test calls initTestCase first, then each slot once, or
// once per row when a slot of the same name ending in _data supplies rows.
class TestFinance : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // The shared farm, for tests that leave no money records on it: defaultCategories and rejects.
    // It is created only after the service has started, because the port is known then. No test
    // that runs before defaultCategories may add a category here, since that test expects every
    // category it first lists to be a default one.
    std::unique_ptr<Api> _api;

    // Registers a farm and returns a client signed in as its owner. A new farm has the default
    // categories but no expenses, milk days or debts, so a test can work out its totals from what
    // it enters itself.
    Api _newFarm(const std::string& tag)
    {
        Api api(_svc.port());
        api.token = registerFarm(api, tag).accessToken;
        return api;
    }

private slots:
    // If the service does not start, the check ends this slot as failed and Qt Test runs none of
    // the other tests, so they may take a running service and a signed-in _api for granted.
    void initTestCase()
    {
        // Many farms are registered from one address here: lift the per-minute registration limit.
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday}, {"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "1000"}}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "finance").accessToken;
    }

    // Checks the categories a new farm starts with, then the rules for adding one. The order
    // counts: all listed categories must be defaults, which holds only before "Kira" is added
    // further down.
    void defaultCategories()
    {
        auto list = _api->get("/finance/expense-categories");
        EXPECT_STATUS(list, 200);
        READ_RECORD(categories, ExpenseCategory::listFromJson, list.body);
        QVERIFY(categories.size() >= 4);
        // "isDefault" and "isFeed" are kept by no record of the app.
        int feed = 0;
        // Goes through the raw answer because the flags are tested here. Exactly one category may
        // carry the feed mark, and it must be "Yem": the day's economics split the overhead into
        // feed and other by that mark.
        for (const auto& k : list.body) {
            QVERIFY(k["isDefault"].get<bool>());
            if (k["isFeed"].get<bool>()) {
                ++feed;
                QCOMPARE(k["name"].get<std::string>(), std::string("Yem"));
            }
        }
        QCOMPARE(feed, 1);
        QVERIFY(list.body.size() >= 4);
        auto yearly = _api->get("/finance/yearly-expense-categories");
        READ_RECORD(yearlyCategories, YearlyExpenseCategory::listFromJson, yearly.body);
        QVERIFY(std::any_of(yearlyCategories.begin(), yearlyCategories.end(),
                            [](const YearlyExpenseCategory& c) { return c.name == "Saman"; }));

        // A category the farm adds itself gets isDefault false, in contrast to the loop above.
        auto own = _api->post("/finance/expense-categories", {{"name", "Kira"}});
        EXPECT_STATUS(own, 201);
        READ_RECORD(ownCategory, ExpenseCategory::fromJson, own.body);
        QCOMPARE(ownCategory.name, QString("Kira"));
        QCOMPARE(own.body["isDefault"].get<bool>(), false);
        // Names are unique per farm, compared with Turkish letters folded.
        auto twice = _api->post("/finance/expense-categories", {{"name", "KİRA"}});
        EXPECT_ERROR(twice, 409, "");
        QCOMPARE(twice.body["message"].get<std::string>(), std::string("Bu adla bir kategori zaten var."));
        // A name of blanks only counts as no name, so it is refused as a bad field rather than
        // stored.
        EXPECT_ERROR(_api->post("/finance/expense-categories", {{"name", "  "}}), 400, "name");
    }

    // One day's economics, as the preview gives it and as the saved day carries it.
    void dayEconomics_data()
    {
        // Amounts are columns of text so that num() can send them digit for digit, such as 100.5
        // or 0.1, with no detour through a C++ double in the test. A feed or other of "0" means
        // that no such expense is entered, since an expense of zero would be refused.
        QTest::addColumn<QString>("month");  // YYYY-MM; the day is the 10th
        QTest::addColumn<QString>("feed");   // monthly expenses in "Yem"
        QTest::addColumn<QString>("other");  // monthly expenses in "Elektrik"
        QTest::addColumn<QString>("liters");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("animals");  // -1: not given
        // The complete economics object, parsed and written out again before comparing, so the
        // line breaks in these literals do not matter. A field that must be absent is simply not
        // listed, and an extra field in the answer fails the row.
        QTest::addColumn<QString>("expected");

        // 30 days: 9,000 feed and 3,000 other; 600 L at 20 from 20 animals.
        QTest::newRow("help page example") << "2026-04"
                                           << "9000"
                                           << "3000"
                                           << "600"
                                           << "20" << 20 << R"({"incomeTotal":"12000.00","feedShareTotal":"300.00",
            "otherShareTotal":"100.00","overheadTotal":"400.00","netTotal":"11600.00",
            "perAnimal":{"liters":"30.00","income":"600.00","feedCost":"15.00","otherCost":"5.00",
            "totalCost":"20.00","net":"580.00"},"breakEvenPricePerLiter":"0.67","breakEvenLitersPerAnimal":"1.00"})";
        // The first row's month without an animal count. The overhead is still (9,000 + 3,000) /
        // 30 = 400, and the break-even price needs only litres: 400 / 600 = 0.67. The break-even
        // litres per animal need the count, so they go along with the per-animal block.
        QTest::newRow("no animal count: no per-animal figures")
            << "2026-04"
            << "9000"
            << "3000"
            << "600"
            << "20" << -1 << R"({"incomeTotal":"12000.00","feedShareTotal":"300.00","otherShareTotal":"100.00",
            "overheadTotal":"400.00","netTotal":"11600.00","breakEvenPricePerLiter":"0.67"})";
        // February 2026 has 28 days, so 2,800 of feed is 100 a day. With no litres there is
        // nothing to divide the overhead by, and the break-even price is left out instead of being
        // shown as zero. The litres per animal remain: 100 / 10 animals = 10 each, and 10 / 25 =
        // 0.40.
        QTest::newRow("zero litres: no break-even price")
            << "2026-02"
            << "2800"
            << "0"
            << "0"
            << "25" << 10 << R"({"incomeTotal":"0.00","feedShareTotal":"100.00",
            "otherShareTotal":"0.00","overheadTotal":"100.00","netTotal":"-100.00",
            "perAnimal":{"liters":"0.00","income":"0.00","feedCost":"10.00","otherCost":"0.00","totalCost":"10.00",
            "net":"-10.00"},"breakEvenLitersPerAnimal":"0.40"})";
        // 31 days: 1,000 / 31 = 32.258...; 100.5 L x 7.77 = 780.885; each figure rounded once.
        QTest::newRow("thirds, rounded once per figure")
            << "2026-01"
            << "1000"
            << "0"
            << "100.5"
            << "7.77" << 3 << R"({"incomeTotal":"780.89","feedShareTotal":"32.26",
            "otherShareTotal":"0.00","overheadTotal":"32.26","netTotal":"748.63",
            "perAnimal":{"liters":"33.50","income":"260.30","feedCost":"10.75","otherCost":"0.00","totalCost":"10.75",
            "net":"249.54"},"breakEvenPricePerLiter":"0.32","breakEvenLitersPerAnimal":"1.38"})";
        // 0.05 L x 0.10 = 0.005: half away from zero.
        QTest::newRow("half a kuruş rounds up") << "2026-03"
                                                << "0"
                                                << "0"
                                                << "0.05"
                                                << "0.1" << -1 << R"({"incomeTotal":"0.01","feedShareTotal":"0.00",
            "otherShareTotal":"0.00","overheadTotal":"0.00","netTotal":"0.01","breakEvenPricePerLiter":"0.00"})";
    }
    // Enters the month's expenses, asks for a preview, then saves the same day and expects the
    // same economics from both. The expenses fall on the 3rd and the 28th, before and after the
    // milk day on the 10th, because a day's share comes from the whole month's total and not from
    // what was spent up to that day.
    void dayEconomics()
    {
        QFETCH(QString, month);
        QFETCH(QString, feed);
        QFETCH(QString, other);
        QFETCH(QString, liters);
        QFETCH(QString, price);
        QFETCH(int, animals);
        QFETCH(QString, expected);
        Api api = _newFarm("economics");
        // The month is cut into its parts further down: "2026-04" gives the year "2026" and the
        // month "04". The query is thus also tried with a leading zero, while other tests send
        // "4".
        const std::string m = month.toStdString(), day = m + "-10";
        // Each row has its own farm, so these two expenses are the only ones in the month. The one
        // in "Yem" feeds feedShareTotal and the one in "Elektrik" feeds otherShareTotal.
        if (feed != "0") addExpense(api, categoryId(api, "Yem"), num(feed), m + "-03");
        if (other != "0") addExpense(api, categoryId(api, "Elektrik"), num(other), m + "-28");
        const json want = json::parse(expected.toStdString());

        // Query values are texts, so litres and price go out as they stand in the row. The animal
        // count is a key only when the row has one; sending -1 would test something else.
        std::map<std::string, std::string> q = {
            {"date", day}, {"liters", liters.toStdString()}, {"pricePerLiter", price.toStdString()}};
        if (animals >= 0) q["milkingAnimalCount"] = std::to_string(animals);
        auto preview = api.get("/finance/milk-yield/economics-preview", q);
        EXPECT_STATUS(preview, 200);
        // Puts the same answer through the app's reader, so a field the service renames shows up
        // as a failure here as well as in the raw comparison.
        READ_RECORD(economics, MilkEconomics::fromJson, preview.body);
        // The whole answer as written, then what the app reads of it.
        QCOMPARE(QString::fromStdString(preview.body.dump()), QString::fromStdString(want.dump()));
        QCOMPARE(economics.incomeTotal.toStdString(), want["incomeTotal"].get<std::string>());
        QCOMPARE(economics.overheadTotal.toStdString(), want["overheadTotal"].get<std::string>());
        QCOMPARE(economics.netTotal.toStdString(), want["netTotal"].get<std::string>());
        // An optional field of the record must be filled exactly when the expected JSON has the
        // key. Checked in both directions, this catches a figure that is lost and one that is made
        // up.
        QCOMPARE(economics.perAnimal.has_value(), want.contains("perAnimal"));
        if (economics.perAnimal)
            QCOMPARE(economics.perAnimal->net.toStdString(), want["perAnimal"]["net"].get<std::string>());
        QCOMPARE(economics.breakEvenPricePerLiter.has_value(), want.contains("breakEvenPricePerLiter"));
        QCOMPARE(economics.breakEvenLitersPerAnimal.has_value(), want.contains("breakEvenLitersPerAnimal"));
        // Nothing was stored by the preview.
        QVERIFY(api.get("/finance/milk-yield", {{"year", m.substr(0, 4)}, {"month", m.substr(5)}}).body.empty());

        // The same inputs as the preview, now as JSON numbers in a body. The row "thirds" shows
        // why a figure must come from unrounded values: net per animal is 748.6269 / 3 = 249.54,
        // while subtracting the rounded 10.75 from the rounded 260.30 would give 249.55.
        auto saved = addMilk(api, day, num(liters), num(price), animals);
        READ_RECORD(savedDay, MilkYield::fromJson, saved);
        // The saved day must carry the whole object of the preview, so the farmer sees after
        // saving what was shown before.
        QCOMPARE(QString::fromStdString(saved["economics"].dump()), QString::fromStdString(want.dump()));
        QCOMPARE(savedDay.date, QDate::fromString(QString::fromStdString(day), Qt::ISODate));
        QVERIFY(savedDay.economics);
        QCOMPARE(savedDay.economics->netTotal, economics.netTotal);
        QCOMPARE(savedDay.milkingAnimalCount.has_value(), animals >= 0);
        // The average needs a count above zero to divide by, whereas the count itself is kept from
        // zero upwards; hence the two different comparisons. The rows use -1, 3, 10 and 20.
        QCOMPARE(savedDay.avgPerAnimal.has_value(), animals > 0);
    }

    // The help page's month: one day of 30 entered.
    void monthOfOneEnteredDay()
    {
        // Works out a month with a single entered day. The expenses of 12,000 fall on the first
        // and the last day of April, so both ends of the month must be counted in. The day's net
        // is 600 x 20 - 12,000 / 30 = 11,600.
        Api api = _newFarm("month");
        addExpense(api, categoryId(api, "Yem"), 9000, "2026-04-01");
        addExpense(api, categoryId(api, "Elektrik"), 3000, "2026-04-30");
        addMilk(api, "2026-04-15", 600, 20, 20);
        auto total = api.get("/finance/milk-yield/monthly-total", {{"year", "2026"}, {"month", "4"}});
        EXPECT_STATUS(total, 200);
        READ_RECORD(april, MonthlyMilkTotal::fromJson, total.body);
        QVERIFY(april.economics);
        const auto& e = *april.economics;
        QCOMPARE(e.enteredDays, 1);
        QCOMPARE(e.daysInMonth, 30);
        QCOMPARE(e.totalOverhead, QString("400.00"));
        QCOMPARE(e.totalNet, QString("11600.00"));
        // The 29 days without a record still cost their share of the expenses: 29 x 400 = 11,600,
        // taken off the day's net. What is left is the month's income of 12,000 less its expenses
        // of 12,000.
        QCOMPARE(e.unenteredDaysAdjustment, QString("-11600.00"));
        QCOMPARE(e.monthNet, QString("0.00"));
        // The dashboard's net of the month is the same figure.
        auto summary = api.get("/finance/summary/monthly", {{"year", "2026"}, {"month", "4"}});
        READ_RECORD(aprilSummary, MonthlySummary::fromJson, summary.body);
        QCOMPARE(aprilSummary.netProfitLoss, QString("0.00"));
        // A net of exactly zero is not a profit.
        QCOMPARE(summary.body["isProfitable"].get<bool>(), false);  // kept by no record of the app
    }

    // 49 expenses of 0.10 in a 28-day month: the day's share is exactly 0.175, which rounds to 0.18
    // (summed in binary floating point it lands below 0.175 and would give 0.17).
    void tenthsAddUpExactly()
    {
        // The sum 49 x 0.10 = 4.90 divided by 28 days lies exactly on the half, so the smallest
        // error in adding up shows in the last digit.
        Api api = _newFarm("tenths");
        const std::string cat = categoryId(api, "Su");
        // The remainder of i by 9 plus 1 runs from 1 to 9, so the "0" in front always gives a
        // valid two-digit day; the 49 expenses are spread over the first nine days of February.
        for (int i = 0; i < 49; ++i) addExpense(api, cat, 0.1, "2026-02-0" + std::to_string(1 + i % 9));
        auto list = api.get("/finance/expenses", {{"year", "2026"}, {"month", "2"}});
        READ_RECORD(february, MonthlyExpenses::fromJson, list.body);
        QCOMPARE(february.total, QString("4.90"));
        QCOMPARE(february.categories.size(), qsizetype(1));
        QCOMPARE(february.categories[0].expenses.size(), qsizetype(49));
        // No litres means no income, so the net is the bare share with a minus sign. It must round
        // away from zero as well: -0.175 becomes -0.18.
        auto preview = api.get("/finance/milk-yield/economics-preview",
                               {{"date", "2026-02-14"}, {"liters", "0"}, {"pricePerLiter", "20"}});
        READ_RECORD(economics, MilkEconomics::fromJson, preview.body);
        QCOMPARE(economics.otherShareTotal, QString("0.18"));
        QCOMPARE(economics.netTotal, QString("-0.18"));
        auto summary = api.get("/finance/summary/monthly", {{"year", "2026"}, {"month", "2"}});
        READ_RECORD(month, MonthlySummary::fromJson, summary.body);
        QCOMPARE(month.totalExpense, QString("4.90"));
    }

    // The split into feed and other follows the category's mark, not its name. The farm's own "yem
    // alımı" sounds like feed but is unmarked, so its 3,000 / 30 = 100 a day goes to the other
    // share, and only the 300 / 30 = 10 from "Yem" is feed.
    void ownCategoryNamedFeedCountsAsOther()
    {
        Api api = _newFarm("yemalimi");
        auto own = api.post("/finance/expense-categories", {{"name", "yem alımı"}});
        EXPECT_STATUS(own, 201);
        QCOMPARE(own.body["isFeed"].get<bool>(), false);
        addExpense(api, idOf(own.body), 3000, "2026-04-05");
        addExpense(api, categoryId(api, "Yem"), 300, "2026-04-06");
        auto preview = api.get("/finance/milk-yield/economics-preview",
                               {{"date", "2026-04-10"}, {"liters", "100"}, {"pricePerLiter", "10"}});
        READ_RECORD(economics, MilkEconomics::fromJson, preview.body);
        QCOMPARE(economics.feedShareTotal, QString("10.00"));
        QCOMPARE(economics.otherShareTotal, QString("100.00"));
    }

    // A month of four days: totals, averages, best and worst day, and the upsert of a day.
    void monthTotalsBestAndWorstDay()
    {
        // The days are chosen so that each figure has one clear answer. Net per animal on the
        // first day is (300 x 10 - 100) / 10 = 290; the third day earns more in total but is
        // shared by 20 animals and comes to 245.
        Api api = _newFarm("days");
        addExpense(api, categoryId(api, "Yem"), 3000, "2026-04-01");  // 100 a day over 30 days
        auto first = addMilk(api, "2026-04-01", 300, 10, 10, {{"fatPct", 3.5}, {"proteinPct", 3.2}});  // 290 / animal
        addMilk(api, "2026-04-02", 200, 10, 10, {{"fatPct", 4}});                                      // 190 / animal
        addMilk(api, "2026-04-03", 500, 10, 20, {{"note", "Sabah + akşam"}});                          // 245 / animal
        // This day counts in the month's litres, income and net, but has no per-animal figures and
        // stays out of the averages per animal.
        addMilk(api, "2026-04-04", 100, 10);                                                           // no count

        auto list = api.get("/finance/milk-yield", {{"year", "2026"}, {"month", "4"}});
        EXPECT_STATUS(list, 200);
        READ_RECORD(days, MilkYield::listFromJson, list.body);
        QCOMPARE(days.size(), qsizetype(4));
        QCOMPARE(days[0].date, QDate(2026, 4, 4));  // newest first
        QVERIFY(days[0].economics && !days[0].economics->perAnimal);
        QVERIFY(!days[0].milkingAnimalCount);
        QCOMPARE(days[1].note.value_or(QString()), QString("Sabah + akşam"));
        // Index 3 is April 1, the oldest day. A percentage sent as 3.5 comes back as a text with
        // two decimals.
        QCOMPARE(days[3].fatPct.value_or(QString()), QString("3.50"));
        QCOMPARE(days[3].proteinPct.value_or(QString()), QString("3.20"));

        auto total = api.get("/finance/milk-yield/monthly-total", {{"year", "2026"}, {"month", "4"}});
        READ_RECORD(april, MonthlyMilkTotal::fromJson, total.body);
        QVERIFY(april.economics && april.economics->bestDay && april.economics->worstDay);
        QCOMPARE(april.economics->bestDay->date, QDate(2026, 4, 1));
        // April 4 has the lowest total net, 1,000 - 100 = 900, yet it cannot be the worst day,
        // because best and worst are compared per animal and it has no count.
        QCOMPARE(april.economics->worstDay->date, QDate(2026, 4, 2));
        // Fat is the plain mean of the two days that give it: (3.5 + 4) / 2 = 3.75, not weighted
        // by litres. Milk per animal is 1,000 L / 40 animals = 25, and net per animal and day is
        // (2,900 + 1,900 + 4,900) / 40 = 242.50, both without April 4. The 26 days not entered
        // cost 26 x 100 = 2,600.
        const json want = json::parse(R"({"year":2026,"month":4,"totalLiters":"1100.00","totalIncome":"11000.00",
            "avgFatPct":"3.75","avgProteinPct":"3.20","avgMilkPerAnimal":"25.00","lastPricePerLiter":"10.00",
            "economics":{"totalIncome":"11000.00","totalOverhead":"400.00","totalNet":"10600.00","enteredDays":4,
            "daysInMonth":30,"unenteredDaysAdjustment":"-2600.00","monthNet":"8000.00","avgNetPerAnimalDay":"242.50",
            "bestDay":{"date":"2026-04-01","netPerAnimal":"290.00"},
            "worstDay":{"date":"2026-04-02","netPerAnimal":"190.00"}}})");
        QCOMPARE(QString::fromStdString(total.body.dump()), QString::fromStdString(want.dump()));

        // A second POST for a day replaces that day's record (same id), clearing what it leaves out.
        auto again =
            api.post("/finance/milk-yield", {{"date", "2026-04-01"}, {"liters", 310.5}, {"pricePerLiter", 11}});
        // A 200 instead of 201 tells the caller that an existing day was overwritten.
        EXPECT_STATUS(again, 200);
        READ_RECORD(replaced, MilkYield::fromJson, again.body);
        QCOMPARE(replaced.id.toStdString(), idOf(first));
        QCOMPARE(replaced.liters, QString("310.50"));
        QCOMPARE(replaced.pricePerLiter, QString("11.00"));
        // Fat and the animal count were sent the first time and left out now. A replacing POST
        // does not keep old values, unlike a PATCH with some keys missing.
        QVERIFY(!replaced.fatPct);
        QVERIFY(!replaced.milkingAnimalCount);
        // Still four records: the second POST has not added a fifth.
        QCOMPARE(api.get("/finance/milk-yield", {{"year", "2026"}, {"month", "4"}}).body.size(), size_t(4));

        // A later month without records still offers the last price.
        auto may = api.get("/finance/milk-yield/monthly-total", {{"year", "2026"}, {"month", "5"}});
        READ_RECORD(mayTotal, MonthlyMilkTotal::fromJson, may.body);
        // The last price goes by the day of the record, not by when it was entered. April 1 was
        // just rewritten with a price of 11, but April 4 is the later day and its price of 10 is
        // offered.
        QCOMPARE(mayTotal.lastPricePerLiter.value_or(QString()), QString("10.00"));
        QCOMPARE(mayTotal.totalLiters, QString("0.00"));

        // The first delete succeeds and a repeated one answers 404, after which one record fewer
        // is listed.
        EXPECT_STATUS(api.del("/finance/milk-yield/" + idOf(first)), 204);
        EXPECT_ERROR(api.del("/finance/milk-yield/" + idOf(first)), 404, "");
        QCOMPARE(api.get("/finance/milk-yield", {{"year", "2026"}, {"month", "4"}}).body.size(), size_t(3));
    }

    // A record edited to another day moves there: no copy stays on the old day, a day held by
    // another record is refused by its field, and another farm's record is not found.
    void milkRecordMovesToAnotherDay()
    {
        // Two records on neighbouring days: the first is moved around, the second is there to show
        // that a taken day is neither overwritten nor changed.
        Api api = _newFarm("move");
        auto first = addMilk(api, "2026-04-01", 300, 10);
        addMilk(api, "2026-04-02", 200, 10);
        const std::string path = "/finance/milk-yield/" + idOf(first);

        auto moved = api.patch(path, {{"date", "2026-05-03"}, {"liters", 1500}, {"pricePerLiter", 20.75}});
        EXPECT_STATUS(moved, 200);
        READ_RECORD(record, MilkYield::fromJson, moved.body);
        QCOMPARE(record.id.toStdString(), idOf(first));
        QCOMPARE(record.date, QDate(2026, 5, 3));
        QCOMPARE(record.liters, QString("1500.00"));
        // Reads both months after the move. April keeps only the record of the 2nd, and May has
        // the moved one under its old id, so the edit changed the record in place and made no
        // second one.
        READ_RECORD(april, MilkYield::listFromJson, api.get("/finance/milk-yield", {{"year", "2026"}, {"month", "4"}}).body);
        QCOMPARE(april.size(), qsizetype(1));
        QCOMPARE(april[0].date, QDate(2026, 4, 2));
        READ_RECORD(may, MilkYield::listFromJson, api.get("/finance/milk-yield", {{"year", "2026"}, {"month", "5"}}).body);
        QCOMPARE(may.size(), qsizetype(1));
        QCOMPARE(may[0].id, record.id);

        // Sent again (a retry) it changes nothing more.
        EXPECT_STATUS(api.patch(path, {{"date", "2026-05-03"}, {"liters", 1500}, {"pricePerLiter", 20.75}}), 200);
        // The 2nd belongs to the other record. A POST for that day would replace its contents, but
        // an edit that would make two records share a day is a conflict. The values of 1 are easy
        // to recognise, should they end up in the other record.
        const auto taken = api.patch(path, {{"date", "2026-04-02"}, {"liters", 1}, {"pricePerLiter", 1}});
        EXPECT_ERROR(taken, 409, "");
        // value() with a default turns a missing key into an empty text, so the comparison fails
        // with a readable message instead of an exception.
        QCOMPARE(taken.body.value("message", std::string()),
                 std::string("Bu tarihte zaten bir süt kaydı var. O günün kaydını düzenleyin ya da silin."));
        QCOMPARE(taken.body.value("field", std::string()), std::string("date"));
        // The record holding the day still has its 200 litres, so the refused edit wrote nothing
        // into it.
        READ_RECORD(still, MilkYield::listFromJson, api.get("/finance/milk-yield", {{"year", "2026"}, {"month", "4"}}).body);
        QCOMPARE(still.size(), qsizetype(1));
        QCOMPARE(still[0].liters, QString("200.00"));

        // May 4 is a free day, so the only thing that can stop this edit is that the record
        // belongs to another farm.
        Api other = _newFarm("move-other");
        EXPECT_ERROR(other.patch(path, {{"date", "2026-05-04"}, {"liters", 1}, {"pricePerLiter", 1}}), 404, "");
    }

    // Follows expenses through grouping by category, a change of month and deletion, with the
    // monthly total recomputed by the service after each step.
    void expensesGroupedAndEdited()
    {
        Api api = _newFarm("expenses");
        const std::string feed = categoryId(api, "Yem"), power = categoryId(api, "Elektrik");
        auto a = addExpense(api, feed, 1500.5, "2026-05-03", "Arpa");
        addExpense(api, feed, 250, "2026-05-20");
        addExpense(api, power, 830.25, "2026-05-31", "Mayıs faturası");
        // The last day of May belongs to May and the first of June does not. This expense also
        // leaves June with 99.00 of its own to add to later.
        addExpense(api, power, 99, "2026-06-01");  // next month
        READ_RECORD(arpa, Expense::fromJson, a);
        QCOMPARE(arpa.amount, QString("1500.50"));
        QCOMPARE(arpa.categoryId.toStdString(), feed);
        QCOMPARE(arpa.expenseDate, QDate(2026, 5, 3));
        QCOMPARE(arpa.description.value_or(QString()), QString("Arpa"));

        auto may = api.get("/finance/expenses", {{"year", "2026"}, {"month", "5"}});
        EXPECT_STATUS(may, 200);
        READ_RECORD(mayExpenses, MonthlyExpenses::fromJson, may.body);
        // 1,500.50 + 250 + 830.25 = 2,580.75. The order of the groups is checked too: "Yem" with
        // 1,750.50 stands before "Elektrik" with 830.25.
        QCOMPARE(mayExpenses.total, QString("2580.75"));
        QCOMPARE(mayExpenses.categories.size(), qsizetype(2));
        QCOMPARE(mayExpenses.categories[0].categoryName, QString("Yem"));
        QCOMPARE(mayExpenses.categories[0].total, QString("1750.50"));
        QCOMPARE(mayExpenses.categories[0].expenses.size(), qsizetype(2));
        QCOMPARE(mayExpenses.categories[1].total, QString("830.25"));

        // PATCH with every key, the description emptied: it is cleared; the expense moves month.
        auto moved =
            api.patch("/finance/expenses/" + idOf(a),
                      {{"categoryId", power}, {"amount", 10}, {"expenseDate", "2026-06-02"}, {"description", ""}});
        EXPECT_STATUS(moved, 200);
        READ_RECORD(movedExpense, Expense::fromJson, moved.body);
        QVERIFY(!movedExpense.description);
        QCOMPARE(movedExpense.categoryId.toStdString(), power);
        QCOMPARE(movedExpense.amount, QString("10.00"));
        QCOMPARE(movedExpense.expenseDate, QDate(2026, 6, 2));
        QCOMPARE(moved.body["categoryName"].get<std::string>(), std::string("Elektrik"));  // read, not kept
        // May loses the amount the expense had before the edit, 2,580.75 - 1,500.50 = 1,080.25,
        // while June gains the new one, 99 + 10 = 109.
        QCOMPARE(api.get("/finance/expenses", {{"year", "2026"}, {"month", "5"}}).body["total"].get<std::string>(),
                 std::string("1080.25"));
        QCOMPARE(api.get("/finance/expenses", {{"year", "2026"}, {"month", "6"}}).body["total"].get<std::string>(),
                 std::string("109.00"));
        EXPECT_STATUS(api.del("/finance/expenses/" + idOf(a)), 204);
        QCOMPARE(api.get("/finance/expenses", {{"year", "2026"}, {"month", "6"}}).body["total"].get<std::string>(),
                 std::string("99.00"));
        // A month without expenses is a normal answer with a total of "0.00" and an empty list,
        // not an error.
        auto empty = api.get("/finance/expenses", {{"year", "2026"}, {"month", "1"}});
        QCOMPARE(empty.body["total"].get<std::string>(), std::string("0.00"));
        QVERIFY(empty.body["categories"].empty());
    }

    // Yearly expenses have their own categories and are filed under a year number instead of a
    // date. Otherwise they behave like the monthly ones: grouped, totalled, movable and deletable.
    void yearlyExpenses()
    {
        Api api = _newFarm("yearly");
        // "Saman" is looked up in the yearly list, so the path has to be given; the default path
        // would search the monthly categories.
        const std::string straw = categoryId(api, "Saman", "/finance/yearly-expense-categories");
        auto created =
            api.post("/finance/yearly-expenses",
                     {{"categoryId", straw}, {"amount", 1200}, {"year", 2026}, {"description", "200 balya"}});
        EXPECT_STATUS(created, 201);
        READ_RECORD(bales, YearlyExpense::fromJson, created.body);
        QCOMPARE(bales.categoryId.toStdString(), straw);
        QCOMPARE(bales.amount, QString("1200.00"));
        QCOMPARE(bales.description.value_or(QString()), QString("200 balya"));
        auto list = api.get("/finance/yearly-expenses", {{"year", "2026"}});
        READ_RECORD(year2026, YearlyExpenses::fromJson, list.body);
        QCOMPARE(year2026.total, QString("1200.00"));
        QCOMPARE(year2026.categories.size(), qsizetype(1));
        QCOMPARE(year2026.categories[0].categoryName, QString("Saman"));
        // value(0) gives an empty record if the list has none, so a missing expense fails the
        // comparison instead of stopping the test program.
        QCOMPARE(year2026.categories[0].expenses.value(0).id, bales.id);
        // A monthly category is not a yearly one.
        EXPECT_ERROR(api.post("/finance/yearly-expenses",
                              {{"categoryId", categoryId(api, "Yem")}, {"amount", 1}, {"year", 2026}}),
                     404, "");
        // Moves the expense to another year and empties its description in one edit. The two
        // totals below must then change places: 2026 falls to zero and 2025 shows the new 1,300.
        auto moved = api.patch("/finance/yearly-expenses/" + idOf(created.body),
                               {{"categoryId", straw}, {"amount", 1300}, {"year", 2025}, {"description", ""}});
        EXPECT_STATUS(moved, 200);
        READ_RECORD(movedYearly, YearlyExpense::fromJson, moved.body);
        QVERIFY(!movedYearly.description);
        QCOMPARE(movedYearly.amount, QString("1300.00"));
        QCOMPARE(api.get("/finance/yearly-expenses", {{"year", "2026"}}).body["total"].get<std::string>(),
                 std::string("0.00"));
        QCOMPARE(api.get("/finance/yearly-expenses", {{"year", "2025"}}).body["total"].get<std::string>(),
                 std::string("1300.00"));
        EXPECT_STATUS(api.del("/finance/yearly-expenses/" + idOf(created.body)), 204);
        QVERIFY(api.get("/finance/yearly-expenses", {{"year", "2025"}}).body["categories"].empty());
    }

    // Monthly summaries within a year, the yearly net with a yearly expense, best and worst month.
    void summaries()
    {
        // Three months with a clear ranking: April at +8,000, May at -4,000, March at -100, and
        // the others at zero. The yearly expense of 1,200 belongs to no month and comes off the
        // year's net alone.
        Api api = _newFarm("summary");
        const std::string feed = categoryId(api, "Yem"), vet = categoryId(api, "Veteriner ve İlaç");
        addExpense(api, vet, 100, "2026-03-12");    // March: -100
        addExpense(api, feed, 2000, "2026-04-02");  // April: 11,000 - 3,000 = 8,000
        addExpense(api, vet, 1000, "2026-04-20");
        addMilk(api, "2026-04-01", 300, 10, 10, {{"fatPct", 3.5}});
        addMilk(api, "2026-04-02", 800, 10, 16);
        addExpense(api, feed, 5000, "2026-05-05");  // May: 1,000 - 5,000 = -4,000
        addMilk(api, "2026-05-06", 100, 10);
        // The answer is not checked here; had the expense been refused, the yearly total of
        // 1,200.00 further down would fail.
        api.post("/finance/yearly-expenses",
                 {{"categoryId", categoryId(api, "Saman", "/finance/yearly-expense-categories")},
                  {"amount", 1200},
                  {"year", 2026}});

        auto april = api.get("/finance/summary/monthly", {{"year", "2026"}, {"month", "4"}});
        EXPECT_STATUS(april, 200);
        READ_RECORD(aprilSummary, MonthlySummary::fromJson, april.body);
        QCOMPARE(aprilSummary.month, 4);
        QCOMPARE(aprilSummary.expenseBreakdown.size(), qsizetype(2));
        QCOMPARE(aprilSummary.expenseBreakdown[0].categoryName, QString("Yem"));
        QVERIFY(aprilSummary.latestDailyMilk);
        QCOMPARE(aprilSummary.latestDailyMilk->date, QDate(2026, 4, 2));
        QCOMPARE(aprilSummary.latestDailyMilk->avgPerAnimal, QString("50.00"));
        // Milk per animal is weighted by the herd of each day: (300 + 800) / (10 + 16) = 42.31,
        // not the mean of 30 and 50. Only April 1 has a fat value, so the average is that value.
        const json want = json::parse(R"({"year":2026,"month":4,"totalMilkLiters":"1100.00",
            "totalMilkIncome":"11000.00","totalExpense":"3000.00","netProfitLoss":"8000.00","isProfitable":true,
            "isFinalized":true,"expenseBreakdown":[{"categoryName":"Yem","amount":"2000.00"},
            {"categoryName":"Veteriner ve İlaç","amount":"1000.00"}],"avgFatPct":"3.50","avgMilkPerAnimal":"42.31",
            "latestDailyMilk":{"date":"2026-04-02","liters":"800.00","milkingAnimalCount":16,"avgPerAnimal":"50.00"}})");
        // A copy, because the category ids are removed before comparing. They belong to this
        // farm's own categories and cannot be written into the expected text.
        json got = april.body;
        for (auto& b : got["expenseBreakdown"]) b.erase("categoryId");
        QCOMPARE(QString::fromStdString(got.dump()), QString::fromStdString(want.dump()));
        // The month that holds today is not finished.
        QCOMPARE(
            api.get("/finance/summary/monthly", {{"year", "2026"}, {"month", "6"}}).body["isFinalized"].get<bool>(),
            false);

        auto year = api.get("/finance/summary/yearly", {{"year", "2026"}});
        EXPECT_STATUS(year, 200);
        READ_RECORD(y2026, YearlySummary::fromJson, year.body);
        QCOMPARE(y2026.year, 2026);
        QCOMPARE(y2026.months.size(), qsizetype(12));
        // All twelve months are listed in order, also those without records, so index 4 below is
        // May.
        for (int m = 0; m < 12; ++m) QCOMPARE(y2026.months[m].month, m + 1);
        QCOMPARE(y2026.months[4].netProfitLoss, QString("-4000.00"));
        QCOMPARE(y2026.totalIncome, QString("12000.00"));
        // 100 + 3,000 + 5,000 from the monthly expenses. The yearly expense is kept apart in
        // totalYearlyExpense, so it is not counted twice in the net.
        QCOMPARE(y2026.totalExpense, QString("8100.00"));
        QCOMPARE(year.body["totalYearlyExpense"].get<std::string>(), std::string("1200.00"));
        QCOMPARE(y2026.totalYearlyExpense, QString("1200.00"));
        // 12,000 - 8,100 - 1,200
        QCOMPARE(y2026.netProfitLoss, QString("2700.00"));
        QCOMPARE(y2026.bestMonth, 4);
        QCOMPARE(y2026.worstMonth, 5);

        // A year without any record still names a month for both.
        auto empty = api.get("/finance/summary/yearly", {{"year", "2024"}});
        READ_RECORD(y2024, YearlySummary::fromJson, empty.body);
        QCOMPARE(y2024.netProfitLoss, QString("0.00"));
        // With every month at zero the first one is named as both best and worst.
        QCOMPARE(y2024.bestMonth, 1);
        QCOMPARE(y2024.worstMonth, 1);
    }

    // A debt: opening balance, purchases, and a linked category's expenses as automatic movements
    // that follow every change of the expense and of the link.
    void debtWithLinkedExpenses()
    {
        // Builds one debt step by step and follows its balance. The fixed part is 1,000 opening
        // balance + 500 + 250.50 in purchases = 1,750.50; a linked expense is an automatic payment
        // on top, which has to appear, change and vanish together with the expense.
        Api api = _newFarm("debt");
        const std::string feed = categoryId(api, "Yem"), power = categoryId(api, "Elektrik");
        addExpense(api, feed, 700, "2026-06-10");  // before the link: never counted

        auto created =
            api.post("/finance/debts", {{"name", "Yem borcu"}, {"categoryId", feed}, {"openingBalance", 1000}});
        EXPECT_STATUS(created, 201);
        READ_RECORD(debt, Debt::fromJson, created.body);
        const std::string debtId = idOf(created.body);
        QCOMPARE(debt.name, QString("Yem borcu"));
        QCOMPARE(debt.categoryId.value_or(QString()).toStdString(), feed);
        QCOMPARE(debt.categoryName.value_or(QString()), QString("Yem"));
        QCOMPARE(debt.openingBalance, QString("1000.00"));
        // The balance equals the opening balance, so the 700 already spent in the linked category
        // has not been taken as a payment.
        QCOMPARE(debt.balance, QString("1000.00"));
        QVERIFY(debt.transactions.isEmpty());

        auto buy = api.post("/finance/debts/" + debtId + "/transactions",
                            {{"amount", 500}, {"txDate", "2026-06-20"}, {"description", "Haziran yemi"}});
        EXPECT_STATUS(buy, 201);
        READ_RECORD(purchase, DebtTransaction::fromJson, buy.body);
        QCOMPARE(purchase.type, QString("PURCHASE"));
        QCOMPARE(purchase.amount, QString("500.00"));
        QCOMPARE(purchase.txDate, QString("2026-06-20"));
        QCOMPARE(purchase.description.value_or(QString()), QString("Haziran yemi"));
        QVERIFY(!purchase.isAuto);
        // A purchase may be dated ahead (an agreed delivery).
        auto later =
            api.post("/finance/debts/" + debtId + "/transactions", {{"amount", 250.5}, {"txDate", "2026-07-01"}});
        EXPECT_STATUS(later, 201);
        READ_RECORD(laterPurchase, DebtTransaction::fromJson, later.body);
        QVERIFY(!laterPurchase.description);
        QCOMPARE(findDebt(api, debtId)["balance"].get<std::string>(), std::string("1750.50"));

        auto expense = addExpense(api, feed, 300, "2026-06-20", "Kepek");
        // Reads the debt again and checks its balance and how many automatic movements it has. The
        // count matters on its own, since two movements that cancel out would leave the balance
        // right. By default a failed Qt check leaves only this lambda, so later steps may report
        // follow-on failures.
        auto check = [&](const char* what, const char* balance, size_t autos, const char* autoAmount = nullptr) {
            READ_RECORD(d, Debt::fromJson, findDebt(api, debtId));
            QVERIFY2(d.balance == balance, qPrintable(QString::fromUtf8(what) + ": " + d.balance));
            size_t n = 0;
            for (const auto& t : d.transactions) {
                if (!t.isAuto) continue;
                ++n;
                // An automatic movement pays the debt off, so it has to be a PAYMENT; the amount
                // is compared only where the caller gives one.
                QCOMPARE(t.type, QString("PAYMENT"));
                if (autoAmount) QCOMPARE(t.amount, QString(autoAmount));
            }
            QVERIFY2(n == autos, what);
        };
        check("linked expense lowers the debt", "1450.50", 1, "300.00");
        const std::string ex = "/finance/expenses/" + idOf(expense);
        // Only one key is sent in each of these edits and the others keep their value. The
        // movement follows each change: 1,750.50 - 400 = 1,350.50.
        EXPECT_STATUS(api.patch(ex, {{"amount", 400}}), 200);
        check("changed amount follows", "1350.50", 1, "400.00");
        // The link was made on 2026-06-20, the service's today. An expense dated earlier does not
        // count, while one on that very day does, as the next edit shows.
        EXPECT_STATUS(api.patch(ex, {{"expenseDate", "2026-06-15"}}), 200);
        check("moved before the link", "1750.50", 0);
        EXPECT_STATUS(api.patch(ex, {{"expenseDate", "2026-06-20"}}), 200);
        check("moved back", "1350.50", 1);
        EXPECT_STATUS(api.patch(ex, {{"categoryId", power}}), 200);
        check("moved to another category", "1750.50", 0);
        EXPECT_STATUS(api.patch(ex, {{"categoryId", feed}}), 200);
        check("moved back to the linked category", "1350.50", 1);

        // The automatic movement cannot be deleted by hand.
        std::string autoId;
        // The service made this movement by itself, so its id is read from the debt. The check
        // just above has found exactly one automatic movement, which makes the search unambiguous.
        const json current = findDebt(api, debtId);
        for (const auto& t : current["transactions"])
            if (t.value("isAuto", false)) autoId = idOf(t);
        auto refused = api.del("/finance/debts/transactions/" + autoId);
        // The movement is tied to its expense, so the answer is a conflict whose message sends the
        // user to the expense.
        EXPECT_ERROR(refused, 409, "");
        QCOMPARE(refused.body["message"].get<std::string>(),
                 std::string("Otomatik hareket silinemez: bağlı aylık gideri düzenleyin ya da silin."));

        // Unlinking removes the automatic movements; the link is kept when the same category comes back.
        auto unlinked = api.patch("/finance/debts/" + debtId,
                                  {{"name", "Yem borcu"}, {"categoryId", ""}, {"openingBalance", 1000}});
        EXPECT_STATUS(unlinked, 200);
        READ_RECORD(unlinkedDebt, Debt::fromJson, unlinked.body);
        QVERIFY(!unlinkedDebt.categoryId);
        QVERIFY(!unlinkedDebt.categoryName);
        check("unlinked", "1750.50", 0);
        // Linking again picks up the expense dated today although it was entered before this link.
        // The day of the expense decides, not the order of entry.
        EXPECT_STATUS(api.patch("/finance/debts/" + debtId, {{"categoryId", feed}}), 200);
        check("linked again today", "1350.50", 1);
        // Sending the category that is already linked must not start a second link: the count
        // stays at one and the payment is not taken off twice.
        EXPECT_STATUS(api.patch("/finance/debts/" + debtId, {{"name", "Yem borcu (Ahmet)"}, {"categoryId", feed}}),
                      200);
        check("renamed, same link", "1350.50", 1);

        EXPECT_STATUS(api.del(ex), 204);
        check("expense deleted", "1750.50", 0);
        // Deleting the purchase of 250.50 leaves 1,000 + 500.
        EXPECT_STATUS(api.del("/finance/debts/transactions/" + idOf(later.body)), 204);
        check("purchase deleted", "1500.00", 0);

        // Deleting the debt deletes its movements.
        EXPECT_STATUS(api.del("/finance/debts/" + debtId), 204);
        QVERIFY(findDebt(api, debtId).is_null());
        // The first purchase was never deleted itself, so a 404 for it shows that it went with its
        // debt.
        EXPECT_ERROR(api.del("/finance/debts/transactions/" + idOf(buy.body)), 404, "");
        // A name is enough for a debt: the opening balance is then zero and no category is linked.
        auto plain = api.post("/finance/debts", {{"name", "Veteriner"}});
        EXPECT_STATUS(plain, 201);
        READ_RECORD(plainDebt, Debt::fromJson, plain.body);
        QCOMPARE(plainDebt.openingBalance, QString("0.00"));
        QCOMPARE(plainDebt.balance, QString("0.00"));
        QVERIFY(!plainDebt.categoryId);
    }

    // A payment made to the supplier by hand: it lowers the balance, lists as a PAYMENT with its note,
    // never takes more than what is owed, is made once per key and can be deleted.
    void debtPayments()
    {
        // Payments by hand on a debt of 1,000 + 250 = 1,250 with no linked category, so no
        // automatic payment can disturb the sums.
        Api api = _newFarm("payment");
        const std::string debtId = idOf(api.post("/finance/debts", {{"name", "Yem borcu"}, {"openingBalance", 1000}}).body);
        const std::string payments = "/finance/debts/" + debtId + "/payments";
        EXPECT_STATUS(api.post("/finance/debts/" + debtId + "/transactions", {{"amount", 250}, {"txDate", "2026-06-01"}}),
                      201);

        // A typed extra zero (1250 owed, 12500 typed) is refused with what is still owed, naming the field.
        auto tooMuch = api.post(payments, {{"amount", 12500}, {"txDate", "2026-06-20"}});
        EXPECT_ERROR(tooMuch, 400, "");
        // The message shows the open amount the Turkish way, with a point for thousands and a
        // comma for decimals, unlike the "1250.00" of the JSON fields.
        QCOMPARE(QString::fromStdString(tooMuch.body["message"].get<std::string>()),
                 QString("Ödeme, kalan borçtan (1.250,00 ₺) büyük olamaz."));
        QCOMPARE(tooMuch.body["field"].get<std::string>(), std::string("amount"));
        QCOMPARE(findDebt(api, debtId)["balance"].get<std::string>(), std::string("1250.00"));

        // The header stays set on this client until it is erased, so both of the following
        // requests carry the same key.
        api.headers["Idempotency-Key"] = "odeme-1";
        const json body = {{"amount", num("200.5")}, {"txDate", "2026-06-15"}, {"description", "Elden, nakit"}};
        auto paid = api.post(payments, body);
        EXPECT_STATUS(paid, 201);
        READ_RECORD(payment, DebtTransaction::fromJson, paid.body);
        QCOMPARE(payment.type, QString("PAYMENT"));
        QCOMPARE(payment.amount, QString("200.50"));
        QCOMPARE(payment.txDate, QString("2026-06-15"));
        QCOMPARE(payment.description.value_or(QString()), QString("Elden, nakit"));
        QVERIFY(!payment.isAuto);
        // The same try again (its answer lost) is the same payment.
        auto again = api.post(payments, body);
        // The repeated request gets the same answer with the same id. Had it been booked again,
        // the balance checked below would be 849.00 instead of 1,049.50.
        EXPECT_STATUS(again, 201);
        QCOMPARE(idOf(again.body), idOf(paid.body));
        // Without this the later payments would go out under the key of the first one.
        api.headers.erase("Idempotency-Key");

        READ_RECORD(debt, Debt::fromJson, findDebt(api, debtId));
        // 1,250 - 200.50 = 1,049.50, with two movements: the purchase of June 1 and the single
        // payment of June 15.
        QCOMPARE(debt.balance, QString("1049.50"));
        QCOMPARE(debt.transactions.size(), 2);
        QCOMPARE(debt.transactions.first().id.toStdString(), idOf(paid.body));  // newest day first
        QCOMPARE(debt.transactions.first().type, QString("PAYMENT"));
        QCOMPARE(debt.transactions.first().description.value_or(QString()), QString("Elden, nakit"));

        // Exactly what is owed closes the debt; after that nothing more can be paid.
        auto rest = api.post(payments, {{"amount", num("1049.50")}, {"txDate", "2026-06-20"}});
        EXPECT_STATUS(rest, 201);
        // A description that was not given is missing from the answer, not sent as an empty text.
        QVERIFY(!rest.body.contains("description"));
        QCOMPARE(findDebt(api, debtId)["balance"].get<std::string>(), std::string("0.00"));
        auto more = api.post(payments, {{"amount", num("0.01")}, {"txDate", "2026-06-20"}});
        EXPECT_ERROR(more, 400, "");
        QCOMPARE(QString::fromStdString(more.body["message"].get<std::string>()),
                 QString("Ödeme, kalan borçtan (0,00 ₺) büyük olamaz."));

        // A payment entered by hand is deleted like a purchase.
        EXPECT_STATUS(api.del("/finance/debts/transactions/" + idOf(paid.body)), 204);
        // The debt was closed, so removing the payment of 200.50 makes just that amount owed
        // again.
        QCOMPARE(findDebt(api, debtId)["balance"].get<std::string>(), std::string("200.50"));
        EXPECT_ERROR(api.post(payments, {{"amount", 0}, {"txDate", "2026-06-20"}}), 400, "amount");
        EXPECT_ERROR(api.post(payments, {{"amount", 1}}), 400, "txDate");
        // The body is valid here, so the unknown debt id is the only reason for the refusal.
        EXPECT_ERROR(api.post("/finance/debts/nope/payments", {{"amount", 1}, {"txDate", "2026-06-20"}}), 404, "");
    }

    // Renaming and deleting categories, the same rules for the monthly and the yearly kind.
    void categoryRenameAndDelete_data()
    {
        // Each row carries the two paths and the one part in which the expense bodies differ, a
        // date or a year, so a single test body can serve both kinds.
        QTest::addColumn<QString>("categories");
        QTest::addColumn<QString>("expenses");
        QTest::addColumn<QString>("expenseWhen");  // the expense body's period key and value, as JSON
        QTest::newRow("monthly") << "/finance/expense-categories"
                                 << "/finance/expenses" << R"({"expenseDate":"2026-06-10"})";
        QTest::newRow("yearly") << "/finance/yearly-expense-categories"
                                << "/finance/yearly-expenses" << R"({"year":2026})";
    }
    void categoryRenameAndDelete()
    {
        QFETCH(QString, categories);
        QFETCH(QString, expenses);
        QFETCH(QString, expenseWhen);
        const std::string path = categories.toStdString();
        // Taken from the path, since only the yearly one contains this word. It decides whether
        // the part about debts and feed runs.
        const bool monthly = !categories.contains("yearly");
        Api api = _newFarm("categories");
        // Two categories are needed: one whose name is taken, and one that tries to take it.
        const std::string rent = idOf(api.post(path, {{"name", "Kira"}}).body);
        const std::string water = idOf(api.post(path, {{"name", "Kuyu Suyu"}}).body);

        // A rename follows the creation's rules: unique within the farm and kind, Turkish letters folded.
        auto taken = api.patch(path + "/" + water, {{"name", "KİRA"}});
        EXPECT_ERROR(taken, 409, "");
        QCOMPARE(QString::fromStdString(taken.body["message"].get<std::string>()), QString("Bu adla bir kategori zaten var."));
        QCOMPARE(taken.body["field"].get<std::string>(), std::string("name"));
        EXPECT_ERROR(api.patch(path + "/" + water, {{"name", " "}}), 400, "name");
        // A name of 61 letters is too long and is refused by its field, like a blank one.
        EXPECT_ERROR(api.patch(path + "/" + water, {{"name", std::string(61, 'a')}}), 400, "name");
        auto renamed = api.patch(path + "/" + rent, {{"name", "KİRA"}});  // its own name, written otherwise
        EXPECT_STATUS(renamed, 200);
        QCOMPARE(renamed.body["name"].get<std::string>(), std::string("KİRA"));
        QCOMPARE(renamed.body["isDefault"].get<bool>(), false);
        // Searching by exact spelling shows that the new form is stored under the old id and that
        // the old form is no longer listed, although both fold to the same name.
        QCOMPARE(categoryId(api, "KİRA", path.c_str()), rent);
        QVERIFY(categoryId(api, "Kira", path.c_str()).empty());

        // A used category stays, with the reason; once unused it goes.
        json expense = json::parse(expenseWhen.toStdString());
        // Adds the category and the amount to the period from the row, which completes a body
        // valid for this kind of expense.
        expense.update({{"categoryId", rent}, {"amount", 100}});
        const std::string expenseId = idOf(api.post(expenses.toStdString(), expense).body);
        auto used = api.del(path + "/" + rent);
        EXPECT_ERROR(used, 409, "");
        QCOMPARE(QString::fromStdString(used.body["message"].get<std::string>()),
                 QString("Bu kategoride kayıtlı giderler var; önce onları silin."));
        QCOMPARE(categoryId(api, "KİRA", path.c_str()), rent);
        // The expense has to go first; the delete that was refused a moment ago then succeeds with
        // nothing else changed.
        EXPECT_STATUS(api.del(expenses.toStdString() + "/" + expenseId), 204);
        EXPECT_STATUS(api.del(path + "/" + rent), 204);
        QVERIFY(categoryId(api, "KİRA", path.c_str()).empty());
        EXPECT_ERROR(api.del(path + "/" + rent), 404, "");
        EXPECT_ERROR(api.patch(path + "/" + rent, {{"name", "Kira"}}), 404, "");
        // The freed name can be taken again.
        EXPECT_STATUS(api.patch(path + "/" + water, {{"name", "Kira"}}), 200);

        if (!monthly) return;
        // Only a monthly category can carry a debt: deleting it would quietly unlink the debt.
        const std::string debtId =
            idOf(api.post("/finance/debts", {{"name", "Kuyu borcu"}, {"categoryId", water}}).body);
        // No expense uses this category, so the link to the debt is the only thing that holds it.
        // Emptying the debt's category below releases it.
        auto linked = api.del(path + "/" + water);
        EXPECT_ERROR(linked, 409, "");
        QCOMPARE(QString::fromStdString(linked.body["message"].get<std::string>()),
                 QString("Bu kategori bir borca bağlı; önce borcun kategorisini değiştirin."));
        EXPECT_STATUS(api.patch("/finance/debts/" + debtId, {{"categoryId", ""}}), 200);
        EXPECT_STATUS(api.del(path + "/" + water), 204);
        // The feed category keeps its mark under another name.
        const std::string feed = categoryId(api, "Yem");
        auto feedRenamed = api.patch(path + "/" + feed, {{"name", "Yem ve Kaba Yem"}});
        EXPECT_STATUS(feedRenamed, 200);
        // The mark has to survive the rename, because the feed share of the milk economics depends
        // on it and not on the name.
        QCOMPARE(feedRenamed.body["isFeed"].get<bool>(), true);
        QCOMPARE(feedRenamed.body["isDefault"].get<bool>(), true);
    }

    void rejects_data()
    {
        // Each row breaks one rule and names the field and the exact message expected. For a GET
        // the body column holds the query, whose values must all be JSON texts. The messages tell
        // the two apart: "alanı" for a field in a body, "parametresi" for a query parameter.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");  // JSON body, or the query as JSON object for GET
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");

        QTest::newRow("negative litres") << "POST"
                                         << "/finance/milk-yield"
                                         << R"({"date":"2026-06-01","liters":-1,"pricePerLiter":20})"
                                         << "liters"
                                         << "\"liters\" alanı negatif olamaz.";
        QTest::newRow("price zero") << "POST"
                                    << "/finance/milk-yield"
                                    << R"({"date":"2026-06-01","liters":10,"pricePerLiter":0})"
                                    << "pricePerLiter"
                                    << "\"pricePerLiter\" alanı sıfırdan büyük olmalı.";
        QTest::newRow("price negative") << "POST"
                                        << "/finance/milk-yield"
                                        << R"({"date":"2026-06-01","liters":10,"pricePerLiter":-2.5})"
                                        << "pricePerLiter"
                                        << "\"pricePerLiter\" alanı sıfırdan büyük olmalı.";
        // One day after the service's today, the nearest date that must be refused. The allowed
        // range, with today as its end, is written into the message.
        QTest::newRow("milk day after today") << "POST"
                                              << "/finance/milk-yield"
                                              << R"({"date":"2026-06-21","liters":10,"pricePerLiter":20})"
                                              << "date"
                                              << "\"date\" alanı 2000-01-01 ile 2026-06-20 arasında bir tarih olmalı.";
        // A third decimal is refused, not rounded, so no amount is stored that differs from what
        // was typed.
        QTest::newRow("three decimals of a lira")
            << "POST"
            << "/finance/milk-yield"
            << R"({"date":"2026-06-01","liters":10,"pricePerLiter":20.555})"
            << "pricePerLiter"
            << "\"pricePerLiter\" alanı en fazla 2 ondalık basamaklı bir sayı olmalı.";
        QTest::newRow("fat above 100") << "POST"
                                       << "/finance/milk-yield"
                                       << R"({"date":"2026-06-01","liters":10,"pricePerLiter":20,"fatPct":100.5})"
                                       << "fatPct"
                                       << "\"fatPct\" alanı en fazla 100 olabilir.";
        // The preview takes its input from the query, so the rules for litres and price are tried
        // again on that way in.
        QTest::newRow("preview negative litres") << "GET"
                                                 << "/finance/milk-yield/economics-preview"
                                                 << R"({"date":"2026-06-01","liters":"-1","pricePerLiter":"20"})"
                                                 << "liters"
                                                 << "\"liters\" parametresi negatif olamaz.";
        QTest::newRow("preview price zero") << "GET"
                                            << "/finance/milk-yield/economics-preview"
                                            << R"({"date":"2026-06-01","liters":"1","pricePerLiter":"0"})"
                                            << "pricePerLiter"
                                            << "\"pricePerLiter\" parametresi sıfırdan büyük olmalı.";
        QTest::newRow("month 13") << "GET"
                                  << "/finance/expenses"
                                  << R"({"year":"2026","month":"13"})"
                                  << "month"
                                  << "\"month\" parametresi 1 ile 12 arasında bir tam sayı olmalı.";
        QTest::newRow("month 0 summary") << "GET"
                                         << "/finance/summary/monthly"
                                         << R"({"year":"2026","month":"0"})"
                                         << "month"
                                         << "\"month\" parametresi 1 ile 12 arasında bir tam sayı olmalı.";
        QTest::newRow("month missing") << "GET"
                                       << "/finance/milk-yield"
                                       << R"({"year":"2026"})"
                                       << "month"
                                       << "\"month\" parametresi gerekli.";
        QTest::newRow("year out of range") << "GET"
                                           << "/finance/summary/yearly"
                                           << R"({"year":"1999"})"
                                           << "year"
                                           << "\"year\" parametresi 2000 ile 2100 arasında bir tam sayı olmalı.";
        // There is no category "x", yet the answer is about the amount. The values in the body are
        // checked before the category is looked up; otherwise this would be a 404.
        QTest::newRow("expense amount zero") << "POST"
                                             << "/finance/expenses"
                                             << R"({"categoryId":"x","amount":0,"expenseDate":"2026-06-01"})"
                                             << "amount"
                                             << "\"amount\" alanı sıfırdan büyük olmalı.";
        QTest::newRow("expense date too early")
            << "POST"
            << "/finance/expenses"
            << R"({"categoryId":"x","amount":5,"expenseDate":"1999-12-31"})"
            << "expenseDate"
            << "\"expenseDate\" alanı 2000-01-01 ile 2026-06-20 arasında bir tarih olmalı.";
        QTest::newRow("yearly expense year") << "POST"
                                             << "/finance/yearly-expenses"
                                             << R"({"categoryId":"x","amount":5,"year":2101})"
                                             << "year"
                                             << "\"year\" alanı 2000 ile 2100 arasında bir tam sayı olmalı.";
        QTest::newRow("debt negative opening") << "POST"
                                               << "/finance/debts"
                                               << R"({"name":"B","openingBalance":-1})"
                                               << "openingBalance"
                                               << "\"openingBalance\" alanı negatif olamaz.";
        // The debt "x" does not exist either: the amount is judged first, and a text in place of a
        // number gets the same message as too many decimals.
        QTest::newRow("purchase amount text") << "POST"
                                              << "/finance/debts/x/transactions"
                                              << R"({"amount":"on lira","txDate":"2026-06-01"})"
                                              << "amount"
                                              << "\"amount\" alanı en fazla 2 ondalık basamaklı bir sayı olmalı.";
    }
    // Sends the row's request on the shared farm. All rows are refused, so they leave nothing
    // behind and can run in any order.
    void rejects()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, field);
        QFETCH(QString, message);
        const json b = json::parse(body.toStdString());
        Reply r;
        if (method == "GET") {
            std::map<std::string, std::string> q;
            // Turns the JSON object into query parameters; a value that is not a text would raise
            // an exception here.
            for (const auto& [k, v] : b.items()) q[k] = v.get<std::string>();
            r = _api->get(path.toStdString(), q);
        } else {
            r = _api->post(path.toStdString(), b);
        }
        EXPECT_ERROR(r, 400, field.toStdString());
        QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()), message);
    }

    // Another farm's id answers 404 and leaves the record as it was.
    void farmIsolation_data()
    {
        // Most rows address one of the owner's records by its id in the path. The three at the end
        // do the reverse: the other farm posts to its own lists but puts the owner's category id
        // into the body.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target");  // which of the owner's records
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("body");
        // The "null" of the delete rows only has to be valid JSON for the parser, since a DELETE
        // sends no body.
        QTest::newRow("delete milk day") << "DELETE"
                                         << "milk"
                                         << ""
                                         << "null";
        QTest::newRow("patch expense") << "PATCH"
                                       << "expense"
                                       << ""
                                       << R"({"amount":1})";
        QTest::newRow("delete expense") << "DELETE"
                                        << "expense"
                                        << ""
                                        << "null";
        QTest::newRow("patch yearly expense") << "PATCH"
                                              << "yearly"
                                              << ""
                                              << R"({"amount":1})";
        QTest::newRow("delete yearly expense") << "DELETE"
                                               << "yearly"
                                               << ""
                                               << "null";
        QTest::newRow("patch debt") << "PATCH"
                                    << "debt"
                                    << ""
                                    << R"({"name":"x"})";
        QTest::newRow("delete debt") << "DELETE"
                                     << "debt"
                                     << ""
                                     << "null";
        QTest::newRow("purchase on debt") << "POST"
                                          << "debt"
                                          << "/transactions"
                                          << R"({"amount":1,"txDate":"2026-06-01"})";
        QTest::newRow("payment on debt") << "POST"
                                         << "debt"
                                         << "/payments"
                                         << R"({"amount":1,"txDate":"2026-06-01"})";
        QTest::newRow("rename category") << "PATCH"
                                         << "ownCategory"
                                         << ""
                                         << R"({"name":"Benim"})";
        QTest::newRow("delete category") << "DELETE"
                                         << "ownCategory"
                                         << ""
                                         << "null";
        QTest::newRow("rename yearly category") << "PATCH"
                                                << "ownYearlyCategory"
                                                << ""
                                                << R"({"name":"Benim"})";
        QTest::newRow("delete yearly category") << "DELETE"
                                                << "ownYearlyCategory"
                                                << ""
                                                << "null";
        QTest::newRow("delete debt movement") << "DELETE"
                                              << "transaction"
                                              << ""
                                              << "null";
        QTest::newRow("expense in their category") << "POST"
                                                   << "category"
                                                   << ""
                                                   << R"({"amount":1,"expenseDate":"2026-06-01"})";
        QTest::newRow("debt linked to their category") << "POST"
                                                       << "debtCategory"
                                                       << ""
                                                       << R"({"name":"x"})";
        QTest::newRow("yearly in their category") << "POST"
                                                  << "yearlyCategory"
                                                  << ""
                                                  << R"({"amount":1,"year":2026})";
    }
    // Gives the owner one record of each kind, lets the other farm try the row's request with its
    // own valid sign-in, and expects a 404 and unchanged data.
    void farmIsolation()
    {
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QString, suffix);
        QFETCH(QString, body);
        Api owner = _newFarm("owner");
        Api other = _newFarm("intruder");
        const std::string feed = categoryId(owner, "Yem");
        const std::string straw = categoryId(owner, "Saman", "/finance/yearly-expense-categories");
        auto milk = addMilk(owner, "2026-06-01", 100, 20, 5);
        auto expense = addExpense(owner, feed, 50, "2026-06-01");
        auto yearly =
            owner.post("/finance/yearly-expenses", {{"categoryId", straw}, {"amount", 70}, {"year", 2026}}).body;
        auto debt = owner.post("/finance/debts", {{"name", "Borç"}, {"openingBalance", 10}}).body;
        auto tx =
            owner.post("/finance/debts/" + idOf(debt) + "/transactions", {{"amount", 5}, {"txDate", "2026-06-01"}})
                .body;
        // The same name in both lists is allowed, because names are unique within a kind and not
        // across the two.
        const std::string ownCategory = idOf(owner.post("/finance/expense-categories", {{"name", "Kira"}}).body);
        const std::string ownYearly = idOf(owner.post("/finance/yearly-expense-categories", {{"name", "Kira"}}).body);
        // Joins the raw answers of all six lists, so a change of any listed value is noticed, also
        // a side effect on another kind of record. June and 2026 are asked for because the owner's
        // records are dated there.
        auto snapshot = [&] {
            return owner.get("/finance/expense-categories").raw + owner.get("/finance/yearly-expense-categories").raw +
                owner.get("/finance/milk-yield", {{"year", "2026"}, {"month", "6"}}).raw +
                owner.get("/finance/expenses", {{"year", "2026"}, {"month", "6"}}).raw +
                owner.get("/finance/yearly-expenses", {{"year", "2026"}}).raw + owner.get("/finance/debts").raw;
        };
        // Taken after the last of the owner's records and before the other farm's request, so a
        // difference can only come from that request.
        const std::string before = snapshot();

        const std::string t = target.toStdString();
        json b = json::parse(body.toStdString());
        std::string path;
        if (t == "milk") path = "/finance/milk-yield/" + idOf(milk);
        if (t == "expense") path = "/finance/expenses/" + idOf(expense);
        if (t == "yearly") path = "/finance/yearly-expenses/" + idOf(yearly);
        if (t == "debt") path = "/finance/debts/" + idOf(debt);
        if (t == "transaction") path = "/finance/debts/transactions/" + idOf(tx);
        if (t == "ownCategory") path = "/finance/expense-categories/" + ownCategory;
        if (t == "ownYearlyCategory") path = "/finance/yearly-expense-categories/" + ownYearly;
        // Here the path is a plain collection that the other farm may use, and the foreign
        // category id in the body is what must be refused.
        if (t == "category") {
            path = "/finance/expenses";
            b["categoryId"] = feed;
        }
        if (t == "debtCategory") {
            path = "/finance/debts";
            b["categoryId"] = feed;
        }
        if (t == "yearlyCategory") {
            path = "/finance/yearly-expenses";
            b["categoryId"] = straw;
        }
        // Added last, so that "/transactions" or "/payments" follows the debt's id; for the other
        // rows it is empty.
        path += suffix.toStdString();
        Reply r;
        if (method == "DELETE") r = other.del(path);
        if (method == "PATCH") r = other.patch(path, b);
        if (method == "POST") r = other.post(path, b);
        // The same answer as for an id that does not exist, so it does not reveal that another
        // farm has such a record.
        EXPECT_ERROR(r, 404, "");
        QCOMPARE(QString::fromStdString(snapshot()), QString::fromStdString(before));
        // The intruder's own lists stay empty.
        QVERIFY(other.get("/finance/debts").body.empty());
        // The total of zero shows that the refused expense was not filed under the other farm
        // either.
        QCOMPARE(other.get("/finance/expenses", {{"year", "2026"}, {"month", "6"}}).body["total"].get<std::string>(),
                 std::string("0.00"));
    }

    // Deleting the account removes every finance row of its farm and nothing of another farm.
    void accountDeletionRemovesFinance()
    {
        // Puts at least one row into each of the seven tables checked below. The debt has to be
        // linked before the expense is entered, and the expense dated today, so that the service
        // also writes an automatic movement.
        auto fill = [&](Api& api) {
            const std::string feed = categoryId(api, "Yem");
            addMilk(api, "2026-06-01", 100, 20, 5);
            api.post("/finance/expense-categories", {{"name", "Kira"}});
            api.post("/finance/yearly-expense-categories", {{"name", "Arı"}});
            auto debt = api.post("/finance/debts", {{"name", "Yem"}, {"categoryId", feed}}).body;
            api.post("/finance/debts/" + idOf(debt) + "/transactions", {{"amount", 5}, {"txDate", "2026-06-01"}});
            addExpense(api, feed, 50, kToday);  // also an automatic movement
            api.post("/finance/yearly-expenses",
                     {{"categoryId", categoryId(api, "Saman", "/finance/yearly-expense-categories")},
                      {"amount", 70},
                      {"year", 2026}});
        };
        Api gone(_svc.port()), kept(_svc.port());
        // Registers directly instead of through _newFarm, because the email and the password of
        // the account are needed later on.
        Account acc = registerFarm(gone, "leaving");
        gone.token = acc.accessToken;
        Account stay = registerFarm(kept, "staying");
        kept.token = stay.accessToken;
        fill(gone);
        fill(kept);

        // Opens the service's own database file. Once the account is deleted its farm can no
        // longer be asked through the API, so rows left behind could only be seen here.
        koravel::db::Connection db(_svc.database().toStdString());
        auto farmOf = [&](const std::string& email) {
            auto st = db.prepare("SELECT farm_id FROM users WHERE email = :email");
            st.bind("email", email);
            return st.step() ? st.text(0) : std::string();
        };
        // The farm ids must be read while both accounts exist, because the lookup goes through the
        // users table. An empty id would match no rows and make the final zero counts meaningless.
        const std::string goneFarm = farmOf(acc.email), keptFarm = farmOf(stay.email);
        QVERIFY(!goneFarm.empty() && !keptFarm.empty());
        // The list is kept by hand; a new finance table is covered only once it is added here and
        // fill() puts a row into it.
        const char* const tables[] = {
            "milk_yields", "expense_categories", "expenses", "yearly_expense_categories", "yearly_expenses",
            "debts",       "debt_transactions"};
        // A table name cannot be a bound parameter, so it is joined into the text from the fixed
        // list above, while the farm id is bound. A count gives one row even for an empty table,
        // so the result of step() is not needed.
        auto count = [&](const char* table, const std::string& farm) {
            std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE farm_id = :farm_id";
            auto st = db.prepare(sql.c_str());
            st.bind("farm_id", farm);
            st.step();
            return st.integer(0);
        };
        std::map<std::string, std::int64_t> keptBefore;
        for (const char* t : tables) {
            // Each table must have rows before the deletion, or finding none afterwards would
            // prove nothing. The other farm's counts are kept for the comparison at the end.
            QVERIFY2(count(t, goneFarm) > 0, t);
            keptBefore[t] = count(t, keptFarm);
        }
        QCOMPARE(count("debt_transactions", goneFarm), std::int64_t(2));  // the purchase and the automatic one

        // Deleting the account asks for the password in addition to the sign-in.
        auto del = gone.del("/auth/me", {{"password", acc.password}});
        EXPECT_STATUS(del, 204);
        for (const char* t : tables) {
            // Both halves are needed: a delete that misses a table fails the first check, and one
            // that does not limit itself to the farm fails the second.
            QVERIFY2(count(t, goneFarm) == 0, t);
            QVERIFY2(count(t, keptFarm) == keptBefore[t], t);
        }
    }
};

// Supplies a main() that needs no display. The moc output is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestFinance)
#include "test_finance.moc"
