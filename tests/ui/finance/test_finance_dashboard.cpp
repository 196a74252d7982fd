// The finance dashboard: both summaries loaded together, the net card and yearly card rules, the
// entry cards (opened over it, reload after closing), the chart inputs, the two-sheet export menu
// and the export flow's messages, and a layout that never elides the largest figures.
#include <algorithm>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPieSeries>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QtTest>

#include "core/api/api_client.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/finance/finance_charts.h"
#include "screens/finance/finance_dashboard_screen.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/milk_entry_screen.h"
#include "task_runner.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/section_header.h"
#include "ui_kit/transient_messages.h"
#include "screens/finance/finance_anchors.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// One month's summary as the service sends it, with amounts as decimal strings. The averages and
// the latest day are left out on purpose, so their cards have nothing to show. isProfitable stays
// true even when a caller passes a negative net, so a test that expects a loss proves the screen
// goes by the net figure and not by this flag.
json monthly(int month, const std::string& net, json breakdown = json::array())
{
    return {{"year", 2026},           {"month", month},       {"totalMilkLiters", "0"},
            {"totalMilkIncome", "0"}, {"totalExpense", "0"},  {"netProfitLoss", net},
            {"isProfitable", true},   {"isFinalized", false}, {"expenseBreakdown", breakdown}};
}

// The year's summary around the given months. worstMonth 13 lies outside the calendar, to show how
// a month without a name is displayed, and 250.5 has one decimal, to show the padding to two.
json yearly(json months, const std::string& net = "0")
{
    return {{"year", 2026},         {"months", months}, {"totalIncome", "1000"}, {"totalExpense", "250.5"},
            {"netProfitLoss", net}, {"bestMonth", 3},   {"worstMonth", 13}};
}

// Builds `count` expense categories with equal amounts. With count 2 and the default stem, the
// names are "Gider 1" and "Gider 2" and the ids c0 and c1.
json categories(int count, const char* amount = "100.00", const std::string& stem = "Gider")
{
    json list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"categoryId", "c" + std::to_string(i)},
                        {"categoryName", stem + " " + std::to_string(i + 1)},
                        {"amount", amount}});
    return list;
}

// The stubbed service. Its fields are read when a request arrives, so a test can change an answer
// between two loads of the same screen. The handler holds `this`, so the object must not be copied
// or moved while the stub serves.
struct DashboardService {
    HttpStub stub;
    json month = monthly(3, "0");
    json year = yearly(json::array());
    StubResponse exportAnswer = StubResponse::text(200, "%PDF-1.4 rapor", "application/pdf");
    // When set, this replaces the whole monthly answer, and then neither `month` nor
    // `monthDelayMs` has any effect.
    std::optional<StubResponse> monthAnswer;
    int monthDelayMs = 0;

    DashboardService()
    {
        // Paths other than the three summary ones get an empty object with status 200, so requests
        // made by the entry screens do not end in an HTTP error.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == "/finance/summary/monthly")
                return monthAnswer ? *monthAnswer : StubResponse::json(200, month).delayed(monthDelayMs);
            if (r.path == "/finance/summary/yearly") return StubResponse::json(200, year);
            if (r.path == "/finance/summary/export") return exportAnswer;
            return StubResponse::json(200, json::object());
        });
    }
    // Counts dashboard loads by their monthly requests, as each load asks for the monthly summary
    // once.
    int loads() const { return int(stub.requests("GET", "/finance/summary/monthly").size()); }
};

// One test's whole world. Member order matters: `api` takes its origin from the stub, so `service`
// comes first, and `host` is declared after everything the screen uses, so it is destroyed before
// the service, the client, the folder and the list that the reveal callback appends to.
struct Fixture {
    DashboardService service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    QTemporaryDir home;
    QStringList revealed;
    ScreenHost host;
    FinanceDashboardScreen* screen = nullptr;

    // Pass open = false when the first load must already see changed answers: set them on
    // `service`, then call start().
    explicit Fixture(QSize size = {1100, 800}, bool open = true) : host(size)
    {
        if (open) start();
    }
    // Opens the dashboard with both export folders inside the temporary directory, so no test
    // writes to the user's own folders, and with a callback that records a reveal instead of
    // opening a file manager.
    void start()
    {
        FinanceDashboardScreen::Options options;
        options.folders =
            ExportFolders{home.filePath(QStringLiteral("Downloads")), home.filePath(QStringLiteral("Documents"))};
        options.reveal = [this](const QString& folder) { revealed << folder; };
        screen = host.open(new FinanceDashboardScreen(api, options));
        ready();
    }
    // Waits for a load that has finished and succeeded. A failed load runs into the timeout, so
    // tests of failures must wait on loadFailureText() themselves. It can also hold before a
    // reload has begun, so wait for the new request first where that matters.
    void ready() { QTRY_VERIFY(!screen->isBusy() && screen->loadFailureText().isEmpty()); }
    // Empty once nothing is showing, so the text of an expired message is not mistaken for a
    // current one.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    // Polls for up to five seconds, as a sheet may open a little after the click, and returns null
    // if none becomes visible. Only sheets below `screen` are searched.
    BottomSheet* sheet() const
    {
        BottomSheet* found = nullptr;
        // The one on screen (a closed one may linger until its deferred deletion).
        waitUntil(
            [&] {
                for (BottomSheet* s : screen->findChildren<BottomSheet*>())
                    if (s->isVisible()) found = s;
                return found != nullptr;
            },
            5000);
        return found;
    }
    // Chooses `scope` then `format` (indexes) in the two sheets.
    void exportWith(int scope, int format)
    {
        clickNamed(screen, QStringLiteral("exportButton"));
        // The sheet may be deleted after it closes. The QPointer then turns null, which the wait
        // below accepts as closed.
        QPointer<BottomSheet> first = sheet();
        QTest::mouseClick(first->entryButton(scope), Qt::LeftButton);
        // The first sheet has to be gone before the next lookup, or sheet() could return it again.
        QTRY_VERIFY(!first || !first->isVisible());
        BottomSheet* second = nullptr;
        // The assignment sits inside the macro so that every poll looks the sheet up afresh.
        QTRY_VERIFY((second = sheet()) && second != first);
        QTest::mouseClick(second->entryButton(format), Qt::LeftButton);
    }
    QList<StubRequest> exports() const { return service.stub.requests("GET", "/finance/summary/export"); }
};

// Looks up the card first and the value inside it, because all the cards name their value widget
// "statValue". A card without one gives an empty string, so the caller's comparison fails with a
// readable message.
QString statValue(QWidget* screen, const char* card)
{
    auto* value = findNamed<finance_ui::FittedValue>(findNamed<QWidget>(screen, QLatin1String(card)),
                                                     QStringLiteral("statValue"));
    return value ? value->text() : QString();
}

// Returns the label's full text, even when the card draws it elided. Whether it is drawn in full
// is checked in largestFiguresAreNeverElided().
QString statLabel(QWidget* screen, const char* card)
{
    auto* label = findNamed<ElidedLabel>(findNamed<QWidget>(screen, QLatin1String(card)), QStringLiteral("statLabel"));
    return label ? label->text() : QString();
}

}  // namespace

// Tests that need a screen build their own Fixture, so answers, saved files and recorded reveals
// do not carry over from one test or data row to the next.
class FinanceDashboardTest : public QObject {
    Q_OBJECT

private slots:
    // Label sizes and weights come from the app's style sheet, as in the app.
    void initTestCase() { applyAppTheme(*qApp); }
    void netCard_data();
    void netCard();
    void emptyMonthShowsZerosAndDashes();
    void bothSummariesAreAskedTogether();
    void aFailedSummaryReplacesTheBody();
    void entryCardsOpenOverTheDashboardAndReloadIt();
    void chartInputs();
    void chartsKeepAWholeYearAndWrapColours();
    void chartLabelsReadInFull();
    void exportSendsItsKeysAndSavesTheFile_data();
    void exportSendsItsKeysAndSavesTheFile();
    void exportNeverOverwritesAndReportsFailures();
    void dismissingASheetStartsNoExport();
    void largestFiguresAreNeverElided_data();
    void largestFiguresAreNeverElided();
};

// The rows fix the boundary between profit and loss: zero belongs to profit and takes a plus sign.
void FinanceDashboardTest::netCard_data()
{
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("color");
    // "1234.5" gains a thousands dot, a decimal comma and a second decimal: +1.234,50 ₺.
    QTest::newRow("profit") << "1234.5"
                            << "Net Kâr"
                            << "+1.234,50 ₺" << finance_ui::profitColor;
    QTest::newRow("zero") << "0.00"
                          << "Net Kâr"
                          << "+0,00 ₺" << finance_ui::profitColor;
    QTest::newRow("loss") << "-1234.50"
                          << "Net Zarar"
                          << "-1.234,50 ₺" << finance_ui::lossColor;
    // Rounding to two decimals leaves 0,00, yet the label, the minus sign and the colour still say
    // loss: the sign is taken from the amount before rounding.
    QTest::newRow("tiny loss") << "-0.004"
                               << "Net Zarar"
                               << "-0,00 ₺" << finance_ui::lossColor;
    // Text that is not a number counts as zero and therefore reads as a profit.
    QTest::newRow("unreadable") << "yok"
                                << "Net Kâr"
                                << "+0,00 ₺" << finance_ui::profitColor;
}

void FinanceDashboardTest::netCard()
{
    QFETCH(QString, net);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QColor, color);
    // Not opened yet: both summaries must carry the row's net before the first load.
    Fixture f({1100, 800}, false);
    f.service.month = monthly(3, net.toStdString());
    f.service.year = yearly(json::array(), net.toStdString());
    f.start();
    // The card passes its label through displayTitle, so the expected text goes through it too.
    // This compares the wording without repeating the casing rule here.
    QCOMPARE(statLabel(f.screen, "statNet"), SectionHeader::displayTitle(label));
    QCOMPARE(statValue(f.screen, "statNet"), value);
    QCOMPARE(findNamed<finance_ui::FittedValue>(findNamed<QWidget>(f.screen, QStringLiteral("statNet")),
                                                QStringLiteral("statValue"))
                 ->color(),
             color);
    QCOMPARE(textOf(f.screen, QStringLiteral("yearlyNet")), QStringLiteral("Net: ") + value);
    // The yearly figure is an ordinary QLabel, so its colour is read from the palette, where a
    // style sheet or setPalette call ends up, and not from a color() of its own as on the card.
    QCOMPARE(findNamed<QLabel>(f.screen, QStringLiteral("yearlyNet"))->palette().color(QPalette::WindowText), color);
}

// Two cases on one screen: totals sent as "0" show as zero amounts while absent averages show as
// dashes, and then a reload fills most of those averages in.
void FinanceDashboardTest::emptyMonthShowsZerosAndDashes()
{
    Fixture f;
    QCOMPARE(statValue(f.screen, "statMilk"), QStringLiteral("0,00 L"));
    QCOMPARE(statValue(f.screen, "statIncome"), QStringLiteral("0,00 ₺"));
    QCOMPARE(statValue(f.screen, "statExpense"), QStringLiteral("0,00 ₺"));
    QCOMPARE(statValue(f.screen, "statNet"), QStringLiteral("+0,00 ₺"));
    QCOMPARE(statValue(f.screen, "statQuality"), QStringLiteral("— / —"));
    QCOMPARE(statValue(f.screen, "statPerAnimal"), QStringLiteral("—"));
    QCOMPARE(statValue(f.screen, "statLatestDay"), QStringLiteral("—"));
    QCOMPARE(statLabel(f.screen, "statLatestDay"), QStringLiteral("HAYVAN BAŞINA (SON GÜN)"));
    QCOMPARE(statLabel(f.screen, "statQuality"), QStringLiteral("ORT. YAĞ / PROTEIN"));  // "i" → "I"
    QCOMPARE(textOf(f.screen, QStringLiteral("yearlyTitle")), QStringLiteral("2026 Yıllık Özet"));
    QCOMPARE(textOf(f.screen, QStringLiteral("yearlyIncome")), QStringLiteral("Gelir: 1.000,00 ₺"));
    QCOMPARE(textOf(f.screen, QStringLiteral("yearlyMonthlyExpense")), QStringLiteral("Aylık giderler: 250,50 ₺"));
    // The stubbed year has no yearly expense figure, and a missing amount in this line reads as
    // zero, not as a dash.
    QCOMPARE(textOf(f.screen, QStringLiteral("yearlyYearlyExpense")), QStringLiteral("Yıllık giderler: 0,00 ₺"));
    // Month 3 is shown by name. Month 13 has no name, so its number stands in.
    QCOMPARE(textOf(f.screen, QStringLiteral("yearlyMonths")),
             QStringLiteral("En kârlı ay: Mart  •  En zararlı ay: 13"));
    QCOMPARE(textOf(f.screen, QStringLiteral("ringEmpty")), QStringLiteral("Bu ay için gider yok."));
    // Without categories there is no legend row at all, just the text checked above.
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("legendName")));
    // The tour finds its targets through these anchors, so each must point at the widget that is
    // really on the screen.
    QCOMPARE(TourAnchors::of(FinanceAnchors::financeEntryCards),
             findNamed<QWidget>(f.screen, QStringLiteral("entryCards")));
    QCOMPARE(TourAnchors::of(FinanceAnchors::financeMonth),
             findNamed<QWidget>(f.screen, QStringLiteral("monthYearSelector")));

    // Fat is given and protein is not, which shows that the two halves of the quality card fall
    // back to a dash separately. 21.456 is there to show rounding, to 21,46.
    f.service.month = monthly(3, "0");
    f.service.month["avgFatPct"] = "3.9";
    f.service.month["avgMilkPerAnimal"] = "21.456";
    f.service.month["latestDailyMilk"] = {
        {"date", "2026-03-14"}, {"liters", "600"}, {"milkingAnimalCount", 25}, {"avgPerAnimal", "24"}};
    f.screen->reload();
    f.ready();
    // This comparison polls for the new figures. The plain ones after it rely on the same load
    // having filled the other cards.
    QTRY_COMPARE(statValue(f.screen, "statQuality"), QStringLiteral("%3,9 / —"));
    QCOMPARE(statValue(f.screen, "statPerAnimal"), QStringLiteral("21,46 L/gün"));
    QCOMPARE(statLabel(f.screen, "statLatestDay"), QStringLiteral("HAYVAN BAŞINA (14.03.2026)"));
    QCOMPARE(statValue(f.screen, "statLatestDay"), QStringLiteral("24,00 L"));
}

void FinanceDashboardTest::bothSummariesAreAskedTogether()
{
    Fixture f({1100, 800}, false);
    // The delay is longer than the 400 ms allowed below. A screen that asked for the year only
    // after the month had answered would send that request after 600 ms and fail the check.
    f.service.monthDelayMs = 600;
    // Opened by hand, because start() waits for the load to end and the overlap would be over by
    // then.
    f.screen = f.host.open(new FinanceDashboardScreen(f.api));
    // The yearly summary is asked while the slow monthly one is still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.stub.requests("GET", "/finance/summary/yearly").size(), 1, 400);
    // The monthly answer is still outstanding, so one finished summary must not end the busy
    // state.
    QVERIFY(f.screen->isBusy());
    f.ready();
    const QList<StubRequest> year = f.service.stub.requests("GET", "/finance/summary/yearly");
    // A new dashboard asks for today's year and month, so the expected queries are built from the
    // current date.
    QCOMPARE(year.first().rawQuery, QByteArray("year=") + QByteArray::number(QDate::currentDate().year()));
    QCOMPARE(
        f.service.stub.requests("GET", "/finance/summary/monthly").first().rawQuery,
        QStringLiteral("year=%1&month=%2").arg(QDate::currentDate().year()).arg(QDate::currentDate().month()).toUtf8());
}

void FinanceDashboardTest::aFailedSummaryReplacesTheBody()
{
    Fixture f({1100, 800}, false);
    // Only the monthly summary fails. The yearly one still answers 200, so a single failure is
    // enough to replace the body.
    f.service.monthAnswer = StubResponse::json(500, {{"message", "Özet yok"}});
    FinanceDashboardScreen::Options options;
    // start() is no use here, as its ready() waits for an empty failure text.
    f.screen = f.host.open(new FinanceDashboardScreen(f.api, options));
    QTRY_COMPARE(f.screen->loadFailureText(), QStringLiteral("Hata: Exception: Özet yok"));
    // The cards still exist behind the failure text and are merely hidden, so the lookup finds
    // them.
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("entryCards"))->isVisible());
    QVERIFY(findNamed<QToolButton>(f.screen, QStringLiteral("exportButton"))->isVisible());  // the title bar stays
}

void FinanceDashboardTest::entryCardsOpenOverTheDashboardAndReloadIt()
{
    Fixture f;
    // The two lists are paired by index: the card at position i opens the screen at position i.
    const QStringList cards{"entryMilk", "entryExpenses", "entryYearlyExpenses", "entryDebts"};
    const QStringList screens{"milkEntryScreen", "expensesScreen", "yearlyExpensesScreen", "debtsScreen"};
    for (int i = 0; i < cards.size(); ++i) {
        // Taken before the card opens, so the comparison after closing counts just the reload
        // caused by this round.
        const int loads = f.service.loads();
        auto* card = findNamed<QWidget>(f.screen, cards.at(i));
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);  // the keyboard opens it as a click does
        // Depth 2 is the dashboard with the entry screen on top of it.
        QTRY_COMPARE(f.host.stack->depth(), 2);
        QCOMPARE(f.host.stack->top()->objectName(), screens.at(i));
        f.host.stack->pop();  // closed without a change: the dashboard still reloads
        // Waiting for the extra request comes before ready(), which could otherwise pass on the
        // idle state left by the previous load.
        QTRY_COMPARE(f.service.loads(), loads + 1);
        f.ready();
    }
    QCOMPARE(textOf(findNamed<QWidget>(f.screen, QStringLiteral("entryDebts")), QStringLiteral("entrySubtitle")),
             QStringLiteral("Yem/veteriner borçları ve ödemeler"));
}

// These helpers need no window or service, so they are called directly.
void FinanceDashboardTest::chartInputs()
{
    YearlySummary year;
    for (const auto& [month, net] : QList<std::pair<int, const char*>>{{1, "100.5"}, {4, "abc"}, {9, "-20"}}) {
        MonthlySummary m;
        m.month = month;
        m.netProfitLoss = QLatin1String(net);
        year.months.append(m);
    }
    // x is the month's number, not its place in the list, and months without data get no point: 1,
    // 4 and 9 give three points. The unreadable net "abc" becomes 0 and keeps its place.
    QCOMPARE(finance_charts::trendPoints(year), (QList<QPointF>{{1, 100.5}, {4, 0}, {9, -20}}));
    QCOMPARE(finance_charts::monthAxisLabel(1), QStringLiteral("Oca"));
    QCOMPARE(finance_charts::monthAxisLabel(2), QStringLiteral("Şub"));
    QCOMPARE(finance_charts::monthAxisLabel(8), QStringLiteral("Ağu"));
    QCOMPARE(finance_charts::monthAxisLabel(12), QStringLiteral("Ara"));
    // Numbers outside 1 to 12 give an empty label.
    QCOMPARE(finance_charts::monthAxisLabel(0), QString());
    QCOMPARE(finance_charts::monthAxisLabel(13), QString());
    QCOMPARE(finance_charts::sliceColors().size(), 7);
    QCOMPARE(finance_charts::sliceColor(0), QColor(0x3F, 0xA0, 0x6A));
    QCOMPARE(finance_charts::sliceColor(7), finance_charts::sliceColor(0));  // the eighth takes the first again
    // With seven colours, index 8 wraps to 8 % 7 = 1, the second colour.
    QCOMPARE(finance_charts::sliceColor(8), QColor(0x4A, 0x90, 0xD9));
    MonthlySummary month;
    month.expenseBreakdown = {{QStringLiteral("Yem"), QStringLiteral("10.5")},
                              {QStringLiteral("x"), QStringLiteral("1,5")}};
    // A comma is not accepted as the decimal sign, so "1,5" counts as 0. It keeps its entry in the
    // list, so the values still line up with their categories.
    QCOMPARE(finance_charts::sliceValues(month), (QList<double>{10.5, 0}));
}

void FinanceDashboardTest::chartsKeepAWholeYearAndWrapColours()
{
    Fixture f({1100, 800}, false);
    // Three months are enough to show that the axis covers the whole year whatever data it gets.
    f.service.year = yearly(json::array({monthly(1, "100"), monthly(2, "-50"), monthly(3, "20")}));
    // Eight categories are one more than there are colours, so the last slice has to wrap.
    f.service.month = monthly(3, "0", categories(8));
    f.start();
    auto* trend = findNamed<QChartView>(f.screen, QStringLiteral("netTrendChart"));
    QVERIFY(trend);
    // value(0) gives null on an empty list, where first() would be undefined.
    auto* line = qobject_cast<QLineSeries*>(trend->chart()->series().value(0));
    QCOMPARE(line->count(), 3);
    auto* axis = qobject_cast<QCategoryAxis*>(trend->chart()->axes(Qt::Horizontal).value(0));
    // Each month's band is one unit wide with its point in the middle, so March runs from 2.5 to
    // 3.5 and December ends at 12.5.
    QCOMPARE(axis->min(), 0.5);  // January's band starts half a month before its point
    QCOMPARE(axis->max(), 12.5);
    QCOMPARE(axis->categoriesLabels().first(), QStringLiteral("Oca"));
    QCOMPARE(axis->categoriesLabels().size(), 12);
    QCOMPARE(textOf(f.screen, QStringLiteral("chartTitle")), QStringLiteral("2026 Aylık Kâr/Zarar Trendi"));
    auto* ring = findNamed<QChartView>(f.screen, QStringLiteral("expenseRingChart"));
    auto* pie = qobject_cast<QPieSeries*>(ring->chart()->series().value(0));
    QCOMPARE(pie->count(), 8);
    QCOMPARE(pie->slices().at(7)->color(), pie->slices().at(0)->color());
    // Index 6 is the last colour before the wrap.
    QCOMPARE(pie->slices().at(6)->color(), QColor(0xCF, 0x7A, 0x3A));
    // The slices carry no text of their own; the names are in the legend, one row for each
    // category.
    QVERIFY(!pie->slices().at(0)->isLabelVisible());
    QCOMPARE(f.screen->findChildren<QLabel*>(QStringLiteral("legendName")).size(), 8);
}

void FinanceDashboardTest::chartLabelsReadInFull()
{
    // The month names whole, and the figures grouped the Turkish way, as drawn in the chart.
    Fixture f({1100, 800}, false);
    // The large amounts make the value axis labels wide, and the December point puts data at the
    // far end of the month axis.
    f.service.year = yearly(json::array({monthly(1, "300000"), monthly(2, "-50000"), monthly(12, "120000")}));
    f.start();
    auto* trend = findNamed<QChartView>(f.screen, QStringLiteral("netTrendChart"));
    QVERIFY(trend);
    trend->resize(520, 220);  // the card's width beside the ring on a 1100 px window
    QStringList drawn;
    // Reads the labels from the chart's scene, as the axis may hold a full name and still draw it
    // cut. The list is rebuilt on each poll because the labels change with the layout; "Ara", the
    // last month, shows that it has settled.
    QTRY_VERIFY([&] {
        drawn.clear();
        for (QGraphicsItem* item : trend->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) drawn << text->toPlainText();
        return drawn.contains(QStringLiteral("Ara"));
    }());
    for (int m = 1; m <= 12; ++m)
        QVERIFY2(drawn.contains(finance_charts::monthAxisLabel(m)), qPrintable(drawn.join(QLatin1Char('|'))));
    // The chart chooses its own tick values, so either of two round figures is accepted as proof
    // of the grouping.
    QVERIFY2(drawn.contains(QStringLiteral("300.000")) || drawn.contains(QStringLiteral("200.000")),
             qPrintable(drawn.join(QLatin1Char('|'))));
    for (const QString& label : drawn) QVERIFY2(!label.contains(QStringLiteral("…")), qPrintable(label));
}

// Scope 0 is the month and 1 the year; format 0 is pdf and 1 xlsx. Together the rows cover both
// values of each.
void FinanceDashboardTest::exportSendsItsKeysAndSavesTheFile_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("savedName");
    const int year = QDate::currentDate().year();
    const int month = QDate::currentDate().month();
    // Only a monthly export sends a month. Without a name from the service, the file gets the
    // default name with the format's extension.
    QTest::newRow("monthly pdf, no name")
        << 0 << 0 << QByteArray() << QStringLiteral("scope=monthly&format=pdf&year=%1&month=%2").arg(year).arg(month)
        << "finans-ozeti.pdf";
    QTest::newRow("yearly xlsx, no name")
        << 1 << 1 << QByteArray() << QStringLiteral("scope=yearly&format=xlsx&year=%1").arg(year)
        << "finans-ozeti.xlsx";
    // The path part of the service's name must be dropped: "../kar-zarar-2026.pdf" is saved as
    // kar-zarar-2026.pdf inside the export folder, not one level above it.
    QTest::newRow("named by the service")
        << 1 << 0 << QByteArray("attachment; filename=\"../kar-zarar-2026.pdf\"")
        << QStringLiteral("scope=yearly&format=pdf&year=%1").arg(year) << "kar-zarar-2026.pdf";
}

void FinanceDashboardTest::exportSendsItsKeysAndSavesTheFile()
{
    QFETCH(int, scope);
    QFETCH(int, format);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, query);
    QFETCH(QString, savedName);
    Fixture f;
    if (!disposition.isEmpty()) f.service.exportAnswer.withHeader("Content-Disposition", disposition);
    // Holds the answer back long enough for the busy state to be seen. An immediate answer could
    // end the export before the checks below run.
    f.service.exportAnswer.delayed(300);
    f.exportWith(scope, format);
    QTRY_VERIFY(f.screen->isExporting());
    QVERIFY(!findNamed<QToolButton>(f.screen, QStringLiteral("exportButton"))->isVisible());
    QVERIFY(findNamed<QWidget>(f.screen, QStringLiteral("exportBusy"))->isVisible());
    QTRY_COMPARE(f.exports().size(), 1);
    QCOMPARE(QString::fromUtf8(f.exports().first().rawQuery), query);
    const QString folder = f.home.filePath(QStringLiteral("Downloads"));
    const QString path = QDir(folder).filePath(savedName);
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedildi: ") + QDir::toNativeSeparators(path));
    // The message offers an action, and eight seconds leave time to use it.
    QCOMPARE(f.host.messages->currentDuration(), std::chrono::milliseconds(8000));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The stub sends the same bytes for both formats, so this checks that the body is saved
    // unchanged, not that it is a valid report.
    QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 rapor"));
    QVERIFY(!f.screen->isExporting());
    QVERIFY(findNamed<QToolButton>(f.screen, QStringLiteral("exportButton"))->isVisible());
    // The message's action hands the folder, not the file, to the reveal callback, and does so
    // once.
    clickNamed(f.host.messages, QStringLiteral("transientMessageAction"));
    QCOMPARE(f.revealed, QStringList{QDir::toNativeSeparators(folder)});
    QCOMPARE(f.service.loads(), 1);  // the export does not reload
}

void FinanceDashboardTest::exportNeverOverwritesAndReportsFailures()
{
    Fixture f;
    // The folder has to exist before a file can be planted in it under the default export name.
    QDir().mkpath(f.home.filePath(QStringLiteral("Downloads")));
    QFile existing(f.home.filePath(QStringLiteral("Downloads/finans-ozeti.pdf")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("eski");
    existing.close();
    f.exportWith(0, 0);
    // The number goes before the extension, so the copy keeps its file type.
    QTRY_VERIFY(f.message().endsWith(QStringLiteral("finans-ozeti (2).pdf")));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("eski"));
    existing.close();

    f.service.exportAnswer = StubResponse::json(500, {{"message", "Rapor oluşturulamadı"}});
    f.exportWith(1, 1);
    // Polling lets the earlier "saved" message give way to this one. The text after the prefix
    // comes from the service's own answer.
    QTRY_COMPARE(f.message(), QStringLiteral("Rapor indirilemedi: Exception: Rapor oluşturulamadı"));
    QTRY_VERIFY(!f.screen->isExporting());

    // A folder that cannot be written: the file system's failure is reported.
    f.service.exportAnswer = StubResponse::text(200, "%PDF", "application/pdf");
    // An ordinary file stands where a parent folder is needed, so nothing can be created below it,
    // whatever rights the user running the tests has.
    QFile blocker(f.home.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FinanceDashboardScreen::Options options;
    // Both folders are blocked, so falling back from one to the other cannot rescue the export.
    options.folders = ExportFolders{blocker.fileName() + QStringLiteral("/Downloads"),
                                    blocker.fileName() + QStringLiteral("/Documents")};
    // The folders are handed over at construction, so a second screen is needed to change them.
    auto* second = new FinanceDashboardScreen(f.api, options);
    f.host.stack->setFirstPage(second);
    // The helpers search below `screen`, so it must point at the new page before ready() and
    // exportWith() are used again.
    f.screen = second;
    f.ready();
    f.exportWith(0, 0);
    QTRY_COMPARE(f.message(), QStringLiteral("Rapor indirilemedi: İndirilenler ya da Belgeler klasörü bulunamadı."));
    QTRY_VERIFY(!f.screen->isExporting());
}

// Dismisses the flow at each of its two steps: the scope sheet with Escape, then the format sheet
// with its close button.
void FinanceDashboardTest::dismissingASheetStartsNoExport()
{
    Fixture f;
    clickNamed(f.screen, QStringLiteral("exportButton"));
    QPointer<BottomSheet> first = f.sheet();
    QCOMPARE(first->windowTitle(), QStringLiteral("Finans Raporunu Dışa Aktar"));
    // The entries name the month and year shown on the dashboard, which is what the export would
    // cover.
    QCOMPARE(first->entryButton(0)->text(),
             monthName(f.screen->shownMonth()) + QStringLiteral(" ") + QString::number(f.screen->shownYear()) +
                 QStringLiteral(" Aylık Özet"));
    QCOMPARE(first->entryButton(1)->text(),
             QString::number(f.screen->shownYear()) + QStringLiteral(" Yıllık Kâr/Zarar"));
    QTest::keyClick(first, Qt::Key_Escape);
    QTRY_VERIFY(!first || !first->isVisible());
    // Gives an export started by mistake time to show itself. Without the pause the check could
    // pass too early.
    QTest::qWait(50);
    QVERIFY(!f.screen->isExporting());
    clickNamed(f.screen, QStringLiteral("exportButton"));
    QPointer<BottomSheet> scopes = f.sheet();
    QTest::mouseClick(scopes->entryButton(0), Qt::LeftButton);
    QTRY_VERIFY(!scopes || !scopes->isVisible());
    BottomSheet* second = nullptr;
    QTRY_VERIFY((second = f.sheet()) && second != scopes);
    QCOMPARE(second->windowTitle(),
             monthName(f.screen->shownMonth()) + QStringLiteral(" ") + QString::number(f.screen->shownYear()) +
                 QStringLiteral(" Finans Özeti"));
    QCOMPARE(second->entryButton(0)->text(), QStringLiteral("PDF İndir / Paylaş"));
    QCOMPARE(second->entryButton(1)->text(), QStringLiteral("Excel İndir / Paylaş"));
    clickNamed(second, QStringLiteral("sheetClose"));
    QTest::qWait(100);
    // Checked at the end, so it covers both dismissals: neither sent a request.
    QVERIFY(f.exports().isEmpty());
    QVERIFY(!f.screen->isExporting());
}

void FinanceDashboardTest::largestFiguresAreNeverElided_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("window") << QSize(1100, 800);
    // Leaves 867 px for the screen, the narrower and harder case.
    QTest::newRow("beside the sidebar") << QSize(1100 - 233, 800);
}

void FinanceDashboardTest::largestFiguresAreNeverElided()
{
    QFETCH(QSize, size);
    Fixture f(size, false);
    // Twelve categories with long names and large amounts strain the legend, while the minus sign
    // makes the net one character longer than the other totals.
    json month = monthly(12, "-9999999.99", categories(12, "9999999.99", "Süt sağım makinesi bakım ve yedek parça"));
    month["totalMilkLiters"] = "99999.99";
    month["totalMilkIncome"] = "9999999.99";
    month["totalExpense"] = "9999999.99";
    month["avgFatPct"] = "99.99";
    month["avgProteinPct"] = "99.99";
    month["avgMilkPerAnimal"] = "99999.99";
    month["latestDailyMilk"] = {
        {"date", "2026-12-31"}, {"liters", "1"}, {"milkingAnimalCount", 1}, {"avgPerAnimal", "99999.99"}};
    f.service.month = month;
    // The yearly card gets the same extreme net, which is checked at the end.
    f.service.year = yearly(json::array({month}), "-9999999.99");
    f.start();
    QTest::qWait(50);
    const auto values = f.screen->findChildren<finance_ui::FittedValue*>(QStringLiteral("statValue"));
    // Guards the loop below, which would pass without checking anything if no value were found.
    QCOMPARE(values.size(), 7);
    for (const auto* value : values) {
        // The value may be drawn in a smaller font than the widget's own, so the width is measured
        // with the font really used.
        const QFont font = value->drawnFont();
        QVERIFY2(QFontMetrics(font).horizontalAdvance(value->text()) <= value->width(), qPrintable(value->text()));
        // Shrinking has a floor: a figure that fits only below 18 px fails as well.
        QVERIFY2(font.pixelSize() >= 18, qPrintable(value->text()));  // still a large figure
    }
    for (const auto* label : f.screen->findChildren<ElidedLabel*>(QStringLiteral("statLabel")))
        QVERIFY2(label->displayedText() == label->text(), qPrintable(label->text()));
    for (const auto* amount : f.screen->findChildren<QLabel*>(QStringLiteral("legendAmount")))
        QVERIFY2(amount->fontMetrics().horizontalAdvance(amount->text()) <= amount->width(),
                 qPrintable(amount->text()));
    // A wrapped name takes its height in a later layout pass: wait for it; a clipped one never gets there.
    const auto names = f.screen->findChildren<QLabel*>(QStringLiteral("legendName"));
    QTRY_VERIFY2(std::all_of(names.begin(), names.end(),
                             [](const QLabel* name) { return name->height() >= name->heightForWidth(name->width()); }),
                 "a legend name is cut");
    // Also shows that the legend loops above had all twelve rows to check and none was dropped for
    // lack of room.
    QCOMPARE(f.screen->findChildren<QLabel*>(QStringLiteral("legendAmount")).size(), 12);
    QCOMPARE(textOf(f.screen, QStringLiteral("yearlyNet")), QStringLiteral("Net: -9.999.999,99 ₺"));
}

// The test class is defined in a source file, not a header, so its moc output has to be included
// below it; without that the meta-object code would be missing at link time.
QTEST_MAIN(FinanceDashboardTest)
#include "test_finance_dashboard.moc"
