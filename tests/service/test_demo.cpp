// `--demo`: a demo farm created once, whose every answer decodes with the client's records.
#include "checks.h"

#include <QDate>

using namespace koravel::test;

class TestDemo : public QObject {
    Q_OBJECT

private slots:
    void demoFarmIsCreatedOnceAndDecodes()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet", "--demo"}));
        QVERIFY(svc.output().contains("demo@koravel.local"));
        QVERIFY(svc.output().contains("koravel-demo"));
        Api api(svc.port());
        auto login = api.post("/auth/login",
                              {{"email", "demo@koravel.local"}, {"password", "koravel-demo"}, {"rememberMe", true}});
        EXPECT_STATUS(login, 200);
        api.token = login.body["accessToken"];

        auto stats = api.get("/animals/stats");
        EXPECT_DECODES(animalStats, stats.body);
        const int total = stats.body["total"];
        QVERIFY2(total >= 200 && total <= 600, stats.raw.c_str());
        QVERIFY(stats.body["breedingCow"].get<int>() > 50);
        QVERIFY(stats.body["heifer"].get<int>() > 10);
        QVERIFY(stats.body["calf"]["total"].get<int>() > 5);
        QVERIFY(stats.body["fattening"].get<int>() > 10);
        QVERIFY(stats.body["dryPeriod"].get<int>() > 0);

        int pages = 0, seen = 0;
        for (int page = 1;; ++page) {
            auto r = api.get("/animals", {{"page", std::to_string(page)}, {"limit", "50"}});
            EXPECT_DECODES(animalPage, r.body);
            if (r.body["data"].empty()) break;
            seen += static_cast<int>(r.body["data"].size());
            ++pages;
        }
        QVERIFY(pages >= 5);
        auto reports = api.get("/reports/animals", {{"page", "1"}, {"limit", "50"}});
        EXPECT_DECODES(animalReportPage, reports.body);
        bool history = false;
        for (const auto& r : reports.body["data"])
            history |= !r["reproductiveHistory"].empty() && !r["vaccineHistory"].empty();
        QVERIFY(history);
        EXPECT_DECODES(careTypeList, api.get("/vaccine-types").body);
        EXPECT_DECODES(careTypeList, api.get("/vitamin-types").body);
        auto notes = api.get("/notifications", {{"limit", "100"}});
        EXPECT_DECODES(notifications, notes.body);
        QVERIFY(notes.body["unreadCount"].get<int>() > 0);

        // Every finance screen has something real to show: last month (complete), this year, the debts.
        const QDate last = QDate::currentDate().addMonths(-1);
        const std::string y = std::to_string(last.year()), m = std::to_string(last.month());
        auto milk = api.get("/finance/milk-yield", {{"year", y}, {"month", m}});
        EXPECT_DECODES(milkYieldList, milk.body);
        QVERIFY(milk.body.size() >= 20);
        auto milkTotal = api.get("/finance/milk-yield/monthly-total", {{"year", y}, {"month", m}});
        EXPECT_DECODES(monthlyMilkTotal, milkTotal.body);
        QVERIFY(milkTotal.body["economics"].contains("bestDay"));
        auto month = api.get("/finance/summary/monthly", {{"year", y}, {"month", m}});
        EXPECT_DECODES(monthlySummary, month.body);
        QVERIFY(month.body["expenseBreakdown"].size() >= 4);
        QVERIFY(month.body.contains("latestDailyMilk"));
        auto expenses = api.get("/finance/expenses", {{"year", y}, {"month", m}});
        EXPECT_DECODES(monthlyExpenses, expenses.body);
        const std::string thisYear = std::to_string(QDate::currentDate().year());
        auto year = api.get("/finance/summary/yearly", {{"year", thisYear}});
        EXPECT_DECODES(yearlySummary, year.body);
        QVERIFY(year.body["totalYearlyExpense"].get<std::string>() != "0.00");
        auto yearly = api.get("/finance/yearly-expenses", {{"year", thisYear}});
        EXPECT_DECODES(yearlyExpenses, yearly.body);
        QVERIFY(yearly.body["categories"].size() >= 3);
        auto debts = api.get("/finance/debts");
        EXPECT_DECODES(debtList, debts.body);
        QCOMPARE(debts.body.size(), size_t(2));
        int linked = 0, automatic = 0;
        for (const auto& d : debts.body) {
            linked += d.contains("categoryName") ? 1 : 0;
            for (const auto& t : d["transactions"]) automatic += t.value("isAuto", false) ? 1 : 0;
        }
        QCOMPARE(linked, 1);
        QVERIFY(automatic >= 8);

        // A second start keeps the same farm.
        QVERIFY(svc.restart());
        Api again(svc.port());
        auto relogin = again.post(
            "/auth/login", {{"email", "demo@koravel.local"}, {"password", "koravel-demo"}, {"rememberMe", true}});
        again.token = relogin.body["accessToken"];
        QCOMPARE(again.get("/animals", {{"page", "1"}, {"limit", "50"}}).body["total"].get<int>(), seen);
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "test_demo.moc"
