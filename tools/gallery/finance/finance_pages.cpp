// Gallery pages of finance: the dashboard, milk entry, expenses, yearly expenses and debts in their
// main states (empty, full, loss, largest figures, failure), the day sheet, the export sheets, a
// category's sheet and the payment form of a debt.
// Every screen runs against a loopback stub that answers each path with canned records.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QScrollArea>
#include <QVBoxLayout>
#include <map>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "gallery.h"
#include "http_stub.h"
#include "screens/finance/debt_payment_screen.h"
#include "screens/finance/debts_screen.h"
#include "screens/finance/expenses_screen.h"
#include "screens/finance/finance_dashboard_screen.h"
#include "screens/finance/milk_entry_screen.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

using nlohmann::json;
using test::HttpStub;
using test::StubRequest;
using test::StubResponse;

// A window (page stack and transient messages) over a stub that answers by path.
struct FinanceWindow : QObject {
    // Whoever receives `root` from a page function holds the whole window: the constructor makes
    // this object its child, so the stub and the client live as long as `root` does.
    QWidget* root = new QWidget;
    PageStack* stack = new PageStack;
    HttpStub* stub;
    std::unique_ptr<ApiClient> api;
    // Keyed by path alone. The query and the HTTP method play no part, so a screen that asks for
    // another month or year gets the same records.
    std::map<QString, StubResponse> answers;

    FinanceWindow()
    {
        setParent(root);
        stub = new HttpStub(this);
        api = std::make_unique<ApiClient>(stub->origin(), QStringLiteral("tok"));
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        new TransientMessages(root);
        root->resize(pageWidth, pageHeight);
        // The map is searched when a request comes in, not when the handler is set, so answers may
        // be added after construction. They must be in place before open(), though, because that
        // is where the screen gets to load.
        stub->setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            const auto found = answers.find(r.path);
            if (found != answers.end()) return found->second;
            // A path without an entry still succeeds, with an empty object, so a page needs to set
            // only the answers that matter to its picture.
            return StubResponse::json(200, json::object());
        });
    }
    // Covers successful answers only; pages that show a failure write a StubResponse with its
    // status into `answers` themselves. A second answer for the same path replaces the first.
    void answer(const QString& path, const json& body) { answers[path] = StubResponse::json(200, body); }

    // Shows `screen` and lets it load before the picture is taken.
    template <typename Screen>
    Screen* open(Screen* screen)
    {
        // Works with any page widget that has isBusy().
        stack->setFirstPage(screen);
        root->show();
        QElapsedTimer clock;
        clock.start();
        // Runs for at least 100 ms, so that a screen not yet busy at the first look is not taken
        // for loaded, and for at most 3 seconds. After that the screen is returned in whatever
        // state it has reached.
        while (clock.elapsed() < 3000 && (screen->isBusy() || clock.elapsed() < 100)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return screen;
    }
};

// A faint scrim under a sheet drawn into the page (a real sheet is its own window).
class Scrim : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Black at alpha 140 of 255, about 55 percent, so the page below stays visible.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140)); }
};

// Call it after open(), so that the scrim is created last and lies over the finished page. The
// scrim belongs to `root` and the sheet to the scrim, so both go away with the page.
void sheetOver(QWidget* root, BottomSheet* sheet)
{
    auto* scrim = new Scrim(root);
    scrim->setGeometry(0, 0, pageWidth, pageHeight);
    // Qt::Widget replaces the sheet's window flags and makes it a plain child, so it is drawn as
    // part of `root`. The size has to be adjusted before the next lines, which use the height to
    // rest the sheet on the bottom edge: a sheet 300 high starts 300 above it.
    sheet->setParent(scrim, Qt::Widget);
    sheet->adjustSize();
    const int width = BottomSheet::maxWidth;
    sheet->setGeometry((pageWidth - width) / 2, pageHeight - sheet->height(), width, sheet->height());
    // Both calls are needed: a child added to a window already on screen stays hidden until shown,
    // and setParent() hides the sheet.
    scrim->show();
    sheet->show();
}

// --- data ---------------------------------------------------------------------------------------------

json monthly(int month, const char* liters, const char* income, const char* expense, const char* net,
             json breakdown = json::array())
{
    // Amounts travel as decimal strings, not as JSON numbers, so their digits reach the screen's
    // parser unchanged. The averages and the latest daily milk are left out here; fullMonth() and
    // largestMonth() add them, and an empty month goes without.
    return {{"year", 2026},
            {"month", month},
            {"totalMilkLiters", liters},
            {"totalMilkIncome", income},
            {"totalExpense", expense},
            {"netProfitLoss", net},
            {"isProfitable", true},
            {"isFinalized", false},
            {"expenseBreakdown", breakdown}};
}

// Ids follow the position in the list, starting at 0: the five items of fullMonth() become c0 to
// c4.
json breakdown(const QList<std::pair<const char*, const char*>>& items)
{
    json list = json::array();
    int i = 0;
    for (const auto& [name, amount] : items)
        list.push_back({{"categoryId", "c" + std::to_string(i++)}, {"categoryName", name}, {"amount", amount}});
    return list;
}

json fullMonth()
{
    // The figures agree with each other, so keep them so when changing one: 18450.5 liters at
    // 21.50 make 396685.75, the five categories add up to 214300.00, and the difference is
    // 182385.75. Below, 612 liters from 25 animals give 24.48 each.
    json m = monthly(3, "18450.5", "396685.75", "214300.00", "182385.75",
                     breakdown({{"Yem", "142000.00"},
                                {"Veteriner ve ilaç", "18500.00"},
                                {"Elektrik", "9800.00"},
                                {"İşçilik", "36000.00"},
                                {"Bakım onarım", "8000.00"}}));
    m["avgFatPct"] = "3.85";
    m["avgProteinPct"] = "3.30";
    m["avgMilkPerAnimal"] = "24.6";
    m["latestDailyMilk"] = {
        {"date", "2026-03-14"}, {"liters", "612"}, {"milkingAnimalCount", 25}, {"avgPerAnimal", "24.48"}};
    return m;
}

// `net`, `best` and `worst` are not worked out from `months`; the caller has to pass values that
// fit. For threeMonths() the nets 135500, -21300 and 182385.75 add up to 296585.75, with March (3)
// the best month and February (2) the worst.
json year(json months, const char* net, int best, int worst)
{
    return {{"year", 2026},
            {"months", months},
            {"totalIncome", "1154220.40"},
            {"totalExpense", "702410.00"},
            {"totalYearlyExpense", "85000.00"},
            {"netProfitLoss", net},
            {"bestMonth", best},
            {"worstMonth", worst}};
}

json threeMonths()
{
    // February is the one month at a loss, 339700 less 361000, so the year's trend has a value
    // below zero between two above it.
    return json::array({monthly(1, "17000", "365500", "230000", "135500"),
                        monthly(2, "15800", "339700", "361000", "-21300"), fullMonth()});
}

// The largest plausible figures: twelve categories with long names, seven-digit amounts.
json largestMonth()
{
    // The amounts are there for their width and do not add up: each category alone equals the
    // month's total. The net has the minus sign as well, which makes it the longest of them.
    json m = monthly(12, "99999.99", "9999999.99", "9999999.99", "-9999999.99",
                     breakdown({{"Kaba yem (saman, yonca, mısır silajı)", "9999999.99"},
                                {"Kesif yem ve buzağı başlangıç yemi", "9999999.99"},
                                {"Veteriner, ilaç ve suni tohumlama", "9999999.99"},
                                {"Elektrik, su ve doğalgaz faturaları", "9999999.99"},
                                {"İşçilik ve sigorta primleri", "9999999.99"},
                                {"Ahır bakım onarım ve temizlik", "9999999.99"},
                                {"Mazot ve traktör giderleri", "9999999.99"},
                                {"Süt sağım makinesi bakım ve yedek parça", "9999999.99"},
                                {"Kira, arazi ve mera ödemeleri", "9999999.99"},
                                {"Sigorta (hayvan hayat ve yangın)", "9999999.99"},
                                {"Kooperatif ve birlik aidatları", "9999999.99"},
                                {"Diğer çeşitli işletme giderleri", "9999999.99"}}));
    m["avgFatPct"] = "99.99";
    m["avgProteinPct"] = "99.99";
    m["avgMilkPerAnimal"] = "99999.99";
    m["latestDailyMilk"] = {
        {"date", "2026-12-31"}, {"liters", "99999.99"}, {"milkingAnimalCount", 999}, {"avgPerAnimal", "99999.99"}};
    return m;
}

// With `failing`, `month` is ignored and only the monthly summary answers with 500; the yearly one
// still succeeds.
QWidget* dashboard(json month, json yearly, bool failing = false)
{
    auto* w = new FinanceWindow;
    if (failing)
        w->answers[QStringLiteral("/finance/summary/monthly")] =
            StubResponse::json(500, {{"message", "Özet hesaplanamadı: veritabanı meşgul."}});
    else
        w->answer(QStringLiteral("/finance/summary/monthly"), month);
    w->answer(QStringLiteral("/finance/summary/yearly"), yearly);
    w->open(new FinanceDashboardScreen(*w->api));
    return w->root;
}

QWidget* exportSheet(bool formatSheet)
{
    auto* w = new FinanceWindow;
    w->answer(QStringLiteral("/finance/summary/monthly"), fullMonth());
    w->answer(QStringLiteral("/finance/summary/yearly"), year(threeMonths(), "296585.75", 3, 2));
    auto* screen = w->open(new FinanceDashboardScreen(*w->api));
    // The menus are asked of the screen after it has loaded, so they belong to a dashboard with
    // full records. The sheet is made without a parent because sheetOver() gives it one.
    const SheetMenu menu =
        formatSheet ? screen->exportFormatMenu(QStringLiteral("monthly")) : screen->exportScopeMenu();
    sheetOver(w->root, new BottomSheet(menu, nullptr));
    return w->root;
}

// The default figures describe one day of 612 liters at 21.50: income 13158.00, costs 4580.65 +
// 1332.26 = 5912.91, net 7245.09. The break-even price is 5912.91 / 612 = 9.66. `net` comes from
// the caller and changes nothing else.
json economics(const char* net, bool perAnimal)
{
    json e{{"incomeTotal", "13158.00"},
           {"feedShareTotal", "4580.65"},
           {"otherShareTotal", "1332.26"},
           {"overheadTotal", "5912.91"},
           {"netTotal", net},
           {"breakEvenPricePerLiter", "9.66"}};
    if (perAnimal) {
        // The same day divided by 25 animals: 13158.00 / 25 = 526.32 income and 5912.91 / 25 =
        // 236.52 cost leave 289.80. At 21.50 a liter, that cost takes 11.00 liters to cover.
        e["perAnimal"] = {{"liters", "24.48"},    {"income", "526.32"},    {"feedCost", "183.23"},
                          {"otherCost", "53.29"}, {"totalCost", "236.52"}, {"net", "289.80"}};
        e["breakEvenLitersPerAnimal"] = "11.00";
    }
    return e;
}

// Without a count, the record has neither the animal fields nor the per-animal part of its
// economics, since there is nothing to divide by.
json milkRecord(const char* id, const char* date, const char* liters, const char* price, std::optional<int> count,
                const char* note = nullptr, const char* net = "7245.09")
{
    json r{{"id", id},
           {"date", date},
           {"liters", liters},
           {"pricePerLiter", price},
           {"economics", economics(net, count.has_value())}};
    if (count) {
        r["milkingAnimalCount"] = *count;
        r["avgPerAnimal"] = "24.48";
    }
    // The test is needed because a json string cannot be built from a null pointer; a record
    // without a note simply lacks the key.
    if (note) r["note"] = note;
    return r;
}

json milkTotal(bool withEconomics, const char* monthNet = "151204.30")
{
    json t{{"year", 2026},
           {"month", 3},
           {"totalLiters", "18450.50"},
           {"totalIncome", "396685.75"},
           {"avgFatPct", "3.85"},
           {"avgProteinPct", "3.30"},
           {"avgMilkPerAnimal", "24.60"},
           {"lastPricePerLiter", "21.50"}};
    // The total net is 396685.75 - 178260.00 = 218425.75, and 29 entered days out of 31 leave two
    // without a record. `monthNet` is set by the caller, so the same month can also be shown
    // ending in a loss. The worst day is negative to show both signs side by side.
    if (withEconomics)
        t["economics"] = {{"totalIncome", "396685.75"},
                          {"totalOverhead", "178260.00"},
                          {"totalNet", "218425.75"},
                          {"enteredDays", 29},
                          {"daysInMonth", 31},
                          {"unenteredDaysAdjustment", "-12294.48"},
                          {"monthNet", monthNet},
                          {"avgNetPerAnimalDay", "301.28"},
                          {"bestDay", {{"date", "2026-03-09"}, {"netPerAnimal", "341.10"}}},
                          {"worstDay", {{"date", "2026-03-21"}, {"netPerAnimal", "-12.40"}}}};
    return t;
}

// `typed` fills in the form and waits for its preview; `failing` breaks only the monthly total, so
// the list of records still loads.
QWidget* milk(json total, json records, bool typed = false, bool failing = false)
{
    auto* w = new FinanceWindow;
    if (failing)
        w->answers[QStringLiteral("/finance/milk-yield/monthly-total")] =
            StubResponse::json(500, {{"message", "Süt kayıtları okunamadı."}});
    else
        w->answer(QStringLiteral("/finance/milk-yield/monthly-total"), total);
    w->answer(QStringLiteral("/finance/milk-yield"), records);
    // The preview does not depend on what is typed. It fits because the form below gets 612 liters
    // and 25 animals, the day that economics() describes.
    w->answer(QStringLiteral("/finance/milk-yield/economics-preview"), economics("7245.09", true));
    // The full day: three cows under treatment, their milk kept out of the tank.
    if (typed) w->answer(QStringLiteral("/animals/stats"), {{"total", 40}, {"milkWithdrawal", 3}});
    auto* screen = w->open(new MilkEntryScreen(*w->api, nullptr, std::chrono::milliseconds(1)));
    // The factory makes a bare QWidget, so there is no real list of animals behind it.
    if (typed) screen->setWithdrawalList([] { return new QWidget; });
    if (typed) {
        // Both fields must exist under these object names, as the pointers are used directly.
        screen->findChild<QLineEdit*>(QStringLiteral("milkLiters"))->setText(QStringLiteral("612"));
        screen->findChild<QLineEdit*>(QStringLiteral("milkCount"))->setText(QStringLiteral("25"));
        // open() has already finished, so the preview asked for by the typing needs a wait of its
        // own. It ends as soon as preview() holds something, or after 2 seconds without one.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000 && !screen->preview()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return w->root;
}

json fullMilkRecords()
{
    // The order matters: milkDaySheet() takes the first record, the one with a note, and
    // milkEditing() the second. The third has no animal count and a net of -150.00, which shows a
    // losing day without per-animal figures.
    return json::array({milkRecord("m1", "2026-03-14", "612.00", "21.50", 25, "Akşam sağımı az; iki inek kızgınlıkta"),
                        milkRecord("m2", "2026-03-13", "598.50", "21.50", 25),
                        milkRecord("m3", "2026-03-12", "640.00", "21.50", std::nullopt, nullptr, "-150.00")});
}

QWidget* milkEditing()
{
    QWidget* root = milk(milkTotal(true), fullMilkRecords());
    // milk() returns only the root, so the screen is looked up again by its type. The record is
    // parsed from the same data the stub served, so its id, m2, is one that the list holds.
    auto* screen = root->findChild<MilkEntryScreen*>();
    screen->editRecord(MilkYield::fromJson(fullMilkRecords().at(1)));
    return root;
}

QWidget* milkDaySheet()
{
    QWidget* root = milk(milkTotal(true), fullMilkRecords());
    // The record goes straight to the sheet as parsed data; nothing has to be clicked in the list
    // below it.
    sheetOver(root, MilkEntryScreen::daySheet(MilkYield::fromJson(fullMilkRecords().at(0)), nullptr));
    return root;
}

// Within a group the expenses add up to its total: 98000.00 + 44000.00 = 142000.00. The second
// expense has no description, so a row without one is shown too. The month's total and both group
// totals match fullMonth().
json expenseGroups()
{
    return {
        {"year", 2026},
        {"month", 3},
        {"total", "214300.00"},
        {"categories",
         json::array(
             {{{"categoryId", "c1"},
               {"categoryName", "Yem"},
               {"total", "142000.00"},
               {"expenses",
                json::array(
                    {{{"id", "e1"},
                      {"categoryId", "c1"},
                      {"amount", "98000.00"},
                      {"expenseDate", "2026-03-03"},
                      {"description", "Süt yemi 10 ton"}},
                     {{"id", "e2"}, {"categoryId", "c1"}, {"amount", "44000.00"}, {"expenseDate", "2026-03-11"}}})}},
              {{"categoryId", "c2"},
               {"categoryName", "Veteriner ve ilaç"},
               {"total", "18500.00"},
               {"expenses",
                json::array({{{"id", "e3"},
                              {"categoryId", "c2"},
                              {"amount", "18500.00"},
                              {"expenseDate", "2026-03-07"}}})}}})}};
}

json categories()
{
    // The ids must match those used in expenseGroups() and feedDebt(). c3 has no expenses, so it
    // is a category without a group.
    return json::array({{{"id", "c1"}, {"name", "Yem"}},
                        {{"id", "c2"}, {"name", "Veteriner ve ilaç"}},
                        {{"id", "c3"}, {"name", "Elektrik"}}});
}

QWidget* expenses(bool empty)
{
    auto* w = new FinanceWindow;
    w->answer(QStringLiteral("/finance/expense-categories"), categories());
    w->answer(QStringLiteral("/finance/expenses"),
              empty ? json{{"year", 2026}, {"month", 3}, {"total", "0"}, {"categories", json::array()}}
                    : expenseGroups());
    auto* screen = w->open(new ExpensesScreen(*w->api));
    // Emitting the signal stands in for a tap on the header. findChild() returns a single widget,
    // so no more than one group is clicked. An empty month has no group to open.
    if (!empty)
        if (auto* header = screen->findChild<finance_ui::ClickableCard*>(QStringLiteral("expenseGroupHeader")))
            emit header->clicked();
    return w->root;
}

QWidget* yearlyExpenses()
{
    auto* w = new FinanceWindow;
    w->answer(QStringLiteral("/finance/yearly-expense-categories"),
              json::array({{{"id", "y1"}, {"name", "Saman"}}, {{"id", "y2"}, {"name", "Arazi kirası"}}}));
    // The two groups, 60000.00 and 25000.00, make up the 85000.00 that year() also reports as the
    // yearly expense. These entries carry a year in place of a date.
    w->answer(
        QStringLiteral("/finance/yearly-expenses"),
        {{"year", 2026},
         {"total", "85000.00"},
         {"categories",
          json::array(
              {{{"categoryId", "y1"},
                {"categoryName", "Saman"},
                {"total", "60000.00"},
                {"expenses",
                 json::array({{{"id", "x1"},
                               {"categoryId", "y1"},
                               {"amount", "60000.00"},
                               {"year", 2026},
                               {"description", "400 balya buğday samanı"}}})}},
               {{"categoryId", "y2"},
                {"categoryName", "Arazi kirası"},
                {"total", "25000.00"},
                {"expenses",
                 json::array({{{"id", "x2"}, {"categoryId", "y2"}, {"amount", "25000.00"}, {"year", 2026}}})}}})}});
    auto* screen = w->open(new YearlyExpensesScreen(*w->api));
    if (auto* header = screen->findChild<finance_ui::ClickableCard*>(QStringLiteral("expenseGroupHeader")))
        emit header->clicked();
    return w->root;
}

// Lets a page pushed over a screen (or its save) come to rest before the picture is taken.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Unlike open(), this has no condition that ends it early: it spends the full time, so each
    // call adds `ms` to the making of the page.
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

QWidget* categorySheet()
{
    // The filled month is used, so the sheet's category, Yem, is also one of the groups behind it.
    QWidget* root = expenses(false);
    sheetOver(root, new BottomSheet(ExpenseBookScreen::categoryMenu(QStringLiteral("Yem")), nullptr));
    return root;
}

json feedDebt(bool paid)
{
    json movements = json::array();
    if (paid)
        movements.push_back({{"id", "t3"},
                             {"type", "PAYMENT"},
                             {"amount", "5000.00"},
                             {"txDate", "2026-04-02"},
                             {"description", "Havale, Ziraat Bankası"},
                             {"isAuto", false}});
    movements.push_back({{"id", "t1"},
                         {"type", "PURCHASE"},
                         {"amount", "100000.00"},
                         {"txDate", "2026-03-01"},
                         {"description", "Mart yemi geldi"}});
    movements.push_back(
        {{"id", "t2"}, {"type", "EXPENSE"}, {"amount", "142000.00"}, {"txDate", "2026-03-31"}, {"isAuto", true}});
    return {{"id", "d1"},
            {"name", "Yem borcu — Anadolu Yem"},
            {"categoryId", "c1"},
            {"categoryName", "Yem"},
            {"openingBalance", "50000.00"},
            {"balance", paid ? "3000.00" : "8000.00"},
            {"transactions", movements}};
}

// The payment form over the debts, filled in; `refused`: after the service refused the amount.
QWidget* paymentForm(bool refused)
{
    auto* w = new FinanceWindow;
    w->answer(QStringLiteral("/finance/expense-categories"), categories());
    w->answer(QStringLiteral("/finance/debts"), json::array({feedDebt(false)}));
    // The payment path answers with 400 in both variants, but only the refused one presses save.
    // The id in the path has to be that of feedDebt(), and `field` names the input that the
    // message is about.
    w->answers[QStringLiteral("/finance/debts/d1/payments")] = StubResponse::json(
        400, {{"message", "Ödeme, kalan borçtan (8.000,00 ₺) büyük olamaz."}, {"field", "amount"}});
    w->open(new DebtsScreen(*w->api));
    auto* page = new DebtPaymentScreen(*w->api, Debt::fromJson(feedDebt(false)));
    start(page, w->stack->push(page));
    settle(150);
    // 80000 is ten times the 8000.00 owed, so the canned refusal fits what the form shows. The
    // other amount stays below the debt.
    page->findChild<QLineEdit*>(QStringLiteral("paymentAmount"))->setText(refused ? QStringLiteral("80000")
                                                                                  : QStringLiteral("2.500"));
    page->findChild<QLineEdit*>(QStringLiteral("paymentNote"))->setText(QStringLiteral("Elden, nakit"));
    if (refused) {
        // The click only starts the request; the 400 ms after it let the answer come back and the
        // message appear before the picture is taken.
        if (auto* save = page->findChild<QPushButton*>(QStringLiteral("saveButton"))) save->click();
        settle(400);
    }
    return w->root;
}

QWidget* debts(bool empty, bool paid = false)
{
    auto* w = new FinanceWindow;
    w->answer(QStringLiteral("/finance/expense-categories"), categories());
    json list = json::array();
    if (!empty)
        list = json::array({feedDebt(paid),
                            {{"id", "d2"},
                             {"name", "Veteriner"},
                             {"openingBalance", "3500"},
                             {"balance", "3500"},
                             {"transactions", json::array()}}});
    w->answer(QStringLiteral("/finance/debts"), list);
    auto* screen = w->open(new DebtsScreen(*w->api));
    if (!empty)
        if (auto* header = screen->findChild<finance_ui::ClickableCard*>(QStringLiteral("debtHeader_d1")))
            emit header->clicked();
    return w->root;
}

// The lambdas run only when a page is asked for, and each call builds a new window with its own
// stub. The two error pages pass {} for the records, a null json, which is not used for the path
// that fails.
const GalleryRegistration pages({
    {QStringLiteral("finance_dashboard_full"),
     [] { return dashboard(fullMonth(), year(threeMonths(), "296585.75", 3, 2)); }},
    {QStringLiteral("finance_dashboard_trend"),
     [] {
         // The charts themselves: the month names and the grouped figures of the trend's axes.
         QWidget* root = dashboard(fullMonth(), year(threeMonths(), "296585.75", 3, 2));
         auto* card = root->findChild<QWidget*>(QStringLiteral("netTrendCard"));
         // The card may lie inside more than one scroll area, so each one that contains it is
         // scrolled. Without the card, the page stays at the top.
         for (auto* scroll : root->findChildren<QScrollArea*>())
             if (card && scroll->isAncestorOf(card)) scroll->ensureWidgetVisible(card, 0, 0);
         return root;
     }},
    {QStringLiteral("finance_dashboard_empty"),
     [] { return dashboard(monthly(4, "0", "0", "0", "0"), year(json::array(), "0", 1, 1)); }},
    {QStringLiteral("finance_dashboard_largest_loss"),
     [] { return dashboard(largestMonth(), year(json::array({largestMonth()}), "-9999999.99", 12, 12)); }},
    {QStringLiteral("finance_dashboard_error"), [] { return dashboard({}, {}, true); }},
    {QStringLiteral("finance_dashboard_export_scope"), [] { return exportSheet(false); }},
    {QStringLiteral("finance_dashboard_export_format"), [] { return exportSheet(true); }},
    {QStringLiteral("finance_milk_entry_empty"),
     [] {
         // Only the two zero totals are given: averages, last price and economics are absent, as
         // in a month without a single record.
         json total{{"year", 2026}, {"month", 3}, {"totalLiters", "0"}, {"totalIncome", "0"}};
         return milk(total, json::array());
     }},
    {QStringLiteral("finance_milk_entry_full"), [] { return milk(milkTotal(true), fullMilkRecords(), true); }},
    {QStringLiteral("finance_milk_entry_loss_month"),
     [] { return milk(milkTotal(true, "-8450.20"), fullMilkRecords()); }},
    {QStringLiteral("finance_milk_entry_editing"), [] { return milkEditing(); }},
    {QStringLiteral("finance_milk_entry_day_sheet"), [] { return milkDaySheet(); }},
    {QStringLiteral("finance_milk_entry_error"), [] { return milk({}, json::array(), false, true); }},
    {QStringLiteral("finance_expenses_full"), [] { return expenses(false); }},
    {QStringLiteral("finance_expenses_empty"), [] { return expenses(true); }},
    {QStringLiteral("finance_yearly_expenses_full"), [] { return yearlyExpenses(); }},
    {QStringLiteral("finance_debts_full"), [] { return debts(false); }},
    {QStringLiteral("finance_debts_empty"), [] { return debts(true); }},
    {QStringLiteral("finance_debts_payment"), [] { return debts(false, true); }},
    {QStringLiteral("finance_debts_payment_form"), [] { return paymentForm(false); }},
    {QStringLiteral("finance_debts_payment_refused"), [] { return paymentForm(true); }},
    {QStringLiteral("finance_expenses_category_sheet"), [] { return categorySheet(); }},
});

}  // namespace
}  // namespace koravel::gallery
