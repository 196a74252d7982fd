// `--demo`: a demo farm created once, whose every answer decodes with the client's records.
#include "checks.h"

#include "core/models/animal.h"
#include "core/models/animal_report_page.h"
#include "core/models/auth_result.h"
#include "core/models/care.h"
#include "core/models/finance_debts.h"
#include "core/models/finance_expenses.h"
#include "core/models/finance_milk.h"
#include "core/models/finance_summary.h"
#include "core/models/user_notification.h"

#include <QDate>

using namespace koravel;
using namespace koravel::test;

// Starts the service with a demo farm, logs in over HTTP and reads the herd, care, notification
// and finance answers through the client's own record types. The checks are mostly lower bounds,
// so the generated data may vary in size without breaking them. The steps form one chain: the
// login gives the token for the later requests, and the animal count gathered while paging is
// compared again after a restart. A change to the demo data or to a record's JSON can therefore
// fail here.
class TestDemo : public QObject {
    Q_OBJECT

private slots:
    void demoFarmIsCreatedOnceAndDecodes()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet", "--demo"}));
        // The login details must appear in the output even with --quiet, since they are what the
        // login below uses.
        QVERIFY(svc.output().contains("demo@koravel.local"));
        QVERIFY(svc.output().contains("koravel-demo"));
        Api api(svc.port());
        auto login = api.post("/auth/login",
                              {{"email", "demo@koravel.local"}, {"password", "koravel-demo"}, {"rememberMe", true}});
        EXPECT_STATUS(login, 200);
        READ_RECORD(session, AuthResult::fromJson, login.body);
        // The token has to be set before the farm's data is requested below.
        api.token = session.token.toStdString();

        auto stats = api.get("/animals/stats");
        READ_RECORD(herd, AnimalStats::fromJson, stats.body);
        QVERIFY2(herd.total >= 200 && herd.total <= 600, stats.raw.c_str());
        QVERIFY(herd.breedingCow > 50);
        QVERIFY(herd.heifer > 10);
        QVERIFY(herd.calfTotal > 5);
        QVERIFY(herd.fattening > 10);
        QVERIFY(herd.dryPeriod > 0);

        qint64 pages = 0, seen = 0;
        // Paging has no known end: it goes on until a page comes back empty, so a page past the
        // last one must decode as an empty list. With 50 animals to a page, 201 animals are enough
        // for the five pages required below.
        for (int page = 1;; ++page) {
            auto r = api.get("/animals", {{"page", std::to_string(page)}, {"limit", "50"}});
            READ_RECORD(animals, AnimalPage::fromJson, r.body);
            if (animals.data.isEmpty()) break;
            seen += animals.data.size();
            ++pages;
        }
        QVERIFY(pages >= 5);
        auto reports = api.get("/reports/animals", {{"page", "1"}, {"limit", "50"}});
        READ_RECORD(reportPage, AnimalReportPage::fromJson, reports.body);
        bool history = false;
        // One animal on this first page must have both histories; two animals with one each would
        // not do.
        for (const auto& r : reportPage.data)
            history |= !r.reproductiveHistory.isEmpty() && !r.vaccineHistory.isEmpty();
        QVERIFY(history);
        READ_RECORD(vaccines, CareType::listFromJson, api.get("/vaccine-types").body);
        QVERIFY(!vaccines.isEmpty());
        READ_RECORD(vitamins, CareType::listFromJson, api.get("/vitamin-types").body);
        QVERIFY(!vitamins.isEmpty());
        auto notes = api.get("/notifications", {{"limit", "100"}});
        READ_RECORD(noteList, NotificationList::fromJson, notes.body);
        QVERIFY(noteList.unreadCount > 0);

        // Every finance screen has something real to show: last month (complete), this year, the debts.
        const QDate last = QDate::currentDate().addMonths(-1);
        // Year and month both come from the shifted date, so in January 2025 the requests ask for
        // year 2024, month 12. The month is sent without a leading zero.
        const std::string y = std::to_string(last.year()), m = std::to_string(last.month());
        auto milk = api.get("/finance/milk-yield", {{"year", y}, {"month", m}});
        READ_RECORD(days, MilkYield::listFromJson, milk.body);
        QVERIFY(days.size() >= 20);
        auto milkTotal = api.get("/finance/milk-yield/monthly-total", {{"year", y}, {"month", m}});
        READ_RECORD(monthMilk, MonthlyMilkTotal::fromJson, milkTotal.body);
        QVERIFY(monthMilk.economics && monthMilk.economics->bestDay);
        auto month = api.get("/finance/summary/monthly", {{"year", y}, {"month", m}});
        READ_RECORD(monthSummary, MonthlySummary::fromJson, month.body);
        QVERIFY(monthSummary.expenseBreakdown.size() >= 4);
        QVERIFY(monthSummary.latestDailyMilk);
        auto expenses = api.get("/finance/expenses", {{"year", y}, {"month", m}});
        READ_RECORD(monthExpenses, MonthlyExpenses::fromJson, expenses.body);
        QVERIFY(!monthExpenses.categories.isEmpty());
        // The yearly requests use today's year, which in January differs from the year used for
        // the monthly ones.
        const std::string thisYear = std::to_string(QDate::currentDate().year());
        auto year = api.get("/finance/summary/yearly", {{"year", thisYear}});
        READ_RECORD(yearSummary, YearlySummary::fromJson, year.body);
        // The record reads an absent figure as "0.00" too: the figure itself is in the body.
        QVERIFY(year.body.contains("totalYearlyExpense"));
        QVERIFY(yearSummary.totalYearlyExpense != "0.00");
        auto yearly = api.get("/finance/yearly-expenses", {{"year", thisYear}});
        READ_RECORD(yearlyExpenses, YearlyExpenses::fromJson, yearly.body);
        QVERIFY(yearlyExpenses.categories.size() >= 3);
        auto debts = api.get("/finance/debts");
        READ_RECORD(debtList, Debt::listFromJson, debts.body);
        // QCOMPARE needs both sides to have the same type, hence the qsizetype around the 2.
        QCOMPARE(debtList.size(), qsizetype(2));
        int linked = 0, automatic = 0;
        for (const auto& d : debtList) {
            // Exactly one of the two debts may carry a category name, while the automatic
            // transactions are summed over both debts and must reach eight.
            linked += d.categoryName ? 1 : 0;
            for (const auto& t : d.transactions) automatic += t.isAuto ? 1 : 0;
        }
        QCOMPARE(linked, 1);
        QVERIFY(automatic >= 8);

        // A second start keeps the same farm.
        QVERIFY(svc.restart());
        // A new client is built because the port is read again after the restart, and it starts
        // without a token, so the login is repeated.
        Api again(svc.port());
        auto relogin = again.post(
            "/auth/login", {{"email", "demo@koravel.local"}, {"password", "koravel-demo"}, {"rememberMe", true}});
        READ_RECORD(resumed, AuthResult::fromJson, relogin.body);
        again.token = resumed.token.toStdString();
        READ_RECORD(firstPage, AnimalPage::fromJson, again.get("/animals", {{"page", "1"}, {"limit", "50"}}).body);
        // The total reported now must equal the animals counted page by page before the restart. A
        // herd of 300 filled in a second time would give 600 here against 300 in seen.
        QCOMPARE(firstPage.total, seen);
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "test_demo.moc"
