// The fertility screen: each list's rows and their reasons (overdue, due today, a repeat breeder's
// services), the empty lists, the year's tiles against their targets and "Yeterli kayıt yok", the
// chart's months, the year selector's query, the failures with their retries, a row opening its
// animal, "Yenile", and the export of the day and the year.
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/fertility/fertility_screen.h"
#include "task_runner.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/error_state.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// One row as the service sends it. The ear tag is built from the same number, so a test can derive
// a row's whole accessible name from "12" alone. `days` carries a sign: on the dry-off and calving
// lists it counts the days left, so -3 means three days past, while the other lists use it for
// days gone by.
json entry(const std::string& id, const std::string& no, const std::string& since, int days)
{
    return {{"animalId", id}, {"animalNo", no},  {"earTagNo", "TR 34 " + no},
            {"since", since}, {"days", days},    {"eventId", "e-" + id}};
}

// The six arrays share one type, so two swapped arguments still compile. Their order here is that
// of kLists, and the keys are the names the row, header and empty-label lookups use.
json lists(json heatWatch, json pregnancyCheck, json dryOff, json calving, json notInseminated, json repeatBreeder)
{
    return {{"heatWatch", heatWatch},   {"pregnancyCheck", pregnancyCheck}, {"dryOff", dryOff},
            {"calving", calving},       {"notInseminated", notInseminated}, {"repeatBreeder", repeatBreeder}};
}

// Wraps the lists in a fixed day, 2026-12-18. The date label and the export query are checked
// against this day, so the results do not depend on the clock of the machine running the tests.
json actionsAnswer(json byList)
{
    return {{"date", "2026-12-18"},
            {"windows",
             {{"heatWatchFromDays", 18},
              {"heatWatchToDays", 24},
              {"pregnancyCheckFromDays", 35},
              {"dryOffAheadDays", 14},
              {"calvingAheadDays", 14},
              {"waitingPeriodDays", 60},
              {"repeatBreederServices", 3},
              {"overdueDays", 30}}},
            {"lists", byList}};
}

// Something on every list but one: the pregnancy checks are empty.
json busyDay()
{
    // Of the entries here only the repeat breeder carries a count of services, and its reason ends
    // with it: "· 3 tohumlama".
    json repeat = entry("r1", "44", "2026-12-01", 17);
    repeat["inseminations"] = 3;
    // Each `days` value agrees with its date counted from 2026-12-18: 28 November is 20 days back,
    // 24 December is 6 ahead, 15 December gives -3, and 1 September is 108 back. Change a date and
    // its number, and the expected reason, must change with it. The list sizes 2, 0, 2, 2, 1, 1
    // are asserted in listsAndTheirCounts.
    return actionsAnswer(lists(json::array({entry("h1", "12", "2026-11-28", 20), entry("h2", "15", "2026-11-30", 18)}),
                               json::array(),
                               json::array({entry("d1", "21", "2026-12-18", 0), entry("d2", "22", "2026-12-24", 6)}),
                               json::array({entry("c1", "31", "2026-12-24", 6), entry("c2", "32", "2026-12-15", -3)}),
                               json::array({entry("n1", "40", "2026-09-01", 108)}), json::array({repeat})));
}

// The six keys stay in the answer with empty arrays, so this is a day with nothing to do and not a
// malformed answer.
json emptyDay()
{
    const json none = json::array();
    return actionsAnswer(lists(none, none, none, none, none, none));
}

// A null value means the figure is unknown. The number of animals is sent beside it and is shown
// on its own line, whatever the value is.
json figure(json value, int animals) { return {{"value", value}, {"animals", animals}}; }

// A year's figures; by default the days open are null, so a plain page already holds one unknown
// tile beside known ones. A test that needs another value replaces it in the returned JSON.
json summaryAnswer(int year, json calvingInterval = 362.0, json daysOpen = nullptr, json services = 1.67,
                   json conception = 42.9)
{
    json months = json::array();
    // The last digit of the year shifts the inseminations, so two years draw different bars:
    // January is 1 + 6 = 7 in 2026 and 1 + 4 = 5 in 2024. Births are month % 4, which makes April,
    // August and December zero and covers months without a birth.
    for (int m = 1; m <= 12; ++m) months.push_back({{"month", m}, {"inseminations", m + year % 10}, {"births", m % 4}});
    return {{"year", year},
            {"calvingInterval", figure(calvingInterval, 2)},
            {"daysOpen", figure(daysOpen, 0)},
            {"servicesPerConception", figure(services, 3)},
            {"conceptionRate", figure(conception, 7)},
            {"months", months}};
}

// A screen on a stubbed service. The order of the members matters: `api` needs the origin of
// `stub`, so it comes after it, and `host` is destroyed before the lists and callbacks that the
// screen's options write into. The answers are plain fields, so a test steers the service by
// assigning them.
struct Fixture {
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    QTemporaryDir home;
    QStringList revealed;
    QStringList opened;  // the animals whose detail was asked for
    std::function<void()> onChanged;
    ScreenHost host;
    FertilityScreen* screen = nullptr;
    StubResponse actions = StubResponse::json(200, busyDay());
    std::optional<StubResponse> summary;  // else the asked year's figures
    StubResponse exportAnswer = StubResponse::text(200, "%PDF-1.4 verim", "application/pdf");

    // Pass false when the first answers must differ from the defaults: set `actions` or `summary`,
    // then call start(). Once the screen is open its first requests may already be on their way.
    explicit Fixture(bool open = true)
    {
        // The fields are read at the moment of each request, so an assignment in the middle of a
        // test changes the next answer without a new handler. The lambda keeps `this`, which ties
        // it to this one Fixture object.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == "/fertility/actions") return actions;
            if (r.path == "/fertility/summary") {
                if (summary) return *summary;
                // The answer repeats the year found in the query, so summary()->year tells which
                // request the screen is showing. A missing or unreadable year would come back as
                // 0.
                return StubResponse::json(200, summaryAnswer(r.query().queryItemValue("year").toInt()));
            }
            if (r.path == "/fertility/export") return exportAnswer;
            // A path the tests do not expect gets a 404 with a message instead of an empty
            // success.
            return StubResponse::json(404, {{"message", "Bulunamadı."}});
        });
        if (open) start();
    }
    void start()
    {
        FertilityScreen::Options options;
        // Exports land below the temporary directory, which is removed with the fixture, and not
        // in the user's own folders. Neither subfolder is created here.
        options.folders =
            ExportFolders{home.filePath(QStringLiteral("Downloads")), home.filePath(QStringLiteral("Documents"))};
        // Records the folder instead of opening a file manager, so a test can compare what would
        // have been shown.
        options.reveal = [this](const QString& folder) { revealed << folder; };
        // Pinned to the year of the stubbed day. It decides the first summary request,
        // "year=2026", which would otherwise follow the calendar.
        options.currentYear = 2026;
        // A bare widget takes the place of the animal's detail. Its object name carries the id, so
        // the top of the stack shows which row was opened, and the `changed` callback is kept so a
        // test can play an edit made there.
        options.animalDetail = [this](QString id, std::function<void()> changed) -> QWidget* {
            opened << id;
            onChanged = std::move(changed);
            auto* detail = new QWidget;
            detail->setObjectName(QStringLiteral("detail_") + id);
            return detail;
        };
        screen = host.open(new FertilityScreen(api, options));
        // The tests check isVisible() and send mouse and key events, so the window has to be on
        // the screen before they go on.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    // Not loading does not mean loaded: after a failure the screen is idle too, with no actions().
    // For this reason the tests wait for idle() together with the data or the error they expect.
    bool idle() const { return !screen->isLoading(); }
    QList<StubRequest> requests(const char* path) const { return stub.requests("GET", QString::fromLatin1(path)); }
    // Empty while no message is showing, so QTRY_COMPARE can poll it until the expected text
    // appears.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    // The name holds both list and id, so an animal that stands on two lists would still have two
    // distinct rows. The result is null when there is no such row, which refreshReadsBothAgain
    // relies on.
    QWidget* row(const QString& list, const QString& id) const
    {
        return findNamed<QWidget>(screen, QStringLiteral("fertilityRow_") + list + QLatin1Char('_') + id);
    }
    SectionHeader* header(const QString& list) const
    {
        return findNamed<SectionHeader>(screen, QStringLiteral("fertilitySection_") + list);
    }
    QWidget* tile(const QString& figureKey) const
    {
        return findNamed<QWidget>(screen, QStringLiteral("figure_") + figureKey);
    }
    // The sheet opens some time after the click, so this polls for a visible one. Hidden sheets
    // are skipped because one that was closed may still be a child of the screen. Null means none
    // appeared in time, and callers check for it before using the result.
    BottomSheet* sheet() const
    {
        BottomSheet* found = nullptr;
        waitUntil(
            [&] {
                for (BottomSheet* s : screen->findChildren<BottomSheet*>())
                    if (s->isVisible()) found = s;
                return found != nullptr;
            },
            5000);
        return found;
    }
};

// The keys of lists(), in the same order. listsAndTheirCounts pairs them by index with its titles
// and counts, so a key moved here has to be moved there as well.
const QStringList kLists{"heatWatch", "pregnancyCheck", "dryOff", "calving", "notInseminated", "repeatBreeder"};

}  // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data. Each test builds its own Fixture, so request counts start at
// zero and no answer leaks into the next test.
class FertilityScreenTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The tile test compares label colours with the theme's, so the
    // theme must be in place before a screen is built.
    void initTestCase() { applyAppTheme(*qApp); }
    void listsAndTheirCounts();
    void rowsSayWhyInPlainTurkish_data();
    void rowsSayWhyInPlainTurkish();
    void anEmptyDaySaysSoOnEveryList();
    void tilesAgainstTheirTargets_data();
    void tilesAgainstTheirTargets();
    void theChartShowsTheYearsMonths();
    void anotherYearAsksForThatYearOnly();
    void aFailedPageSaysWhyAndRetries();
    void failedFiguresKeepTheListsAndRetry();
    void aRowOpensItsAnimal();
    void refreshReadsBothAgain();
    void exportSendsTheDayAndTheYear_data();
    void exportSendsTheDayAndTheYear();
    void exportFailureSaysWhy();
};

void FertilityScreenTest::listsAndTheirCounts()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->actions());
    // Comes from the date in the answer, 2026-12-18, and not from today's date.
    QCOMPARE(textOf(f.screen, QStringLiteral("fertilityDate")), QStringLiteral("18.12.2026"));
    const QStringList titles{"Kızgınlık Takibi", "Gebelik Kontrolü",   "Kuruya Çıkarılacak",
                             "Doğumu Yaklaşan",  "Tohumlanmamış",      "Tekrar Tohumlanan"};
    const QStringList counts{"2", "0", "2", "2", "1", "1"};
    for (int i = 0; i < kLists.size(); ++i) {
        SectionHeader* header = f.header(kLists.at(i));
        QVERIFY2(header && header->isVisible(), qPrintable(kLists.at(i)));
        // The expected title goes through the header's own displayTitle(), so the test does not
        // have to repeat how a header alters its text.
        QCOMPARE(header->shownTitle(), SectionHeader::displayTitle(titles.at(i)));
        QCOMPARE(header->shownCount(), counts.at(i));
    }
    // The one empty list says so; the others do not.
    for (const QString& list : kLists)
        QCOMPARE(shownNamed(f.screen, QStringLiteral("fertilityEmpty_") + list), list == "pregnancyCheck");
    QCOMPARE(textOf(f.screen, QStringLiteral("fertilityEmpty_pregnancyCheck")), QStringLiteral("Bugün kimse yok."));
    // Rows in the service's order.
    QWidget* first = f.row(QStringLiteral("heatWatch"), QStringLiteral("h1"));
    QWidget* second = f.row(QStringLiteral("heatWatch"), QStringLiteral("h2"));
    QVERIFY(first && second);
    // Both positions are mapped into the screen's coordinates, so the comparison holds whatever
    // widgets the rows sit in. The smaller y is the higher row.
    QVERIFY(first->mapTo(f.screen, QPoint()).y() < second->mapTo(f.screen, QPoint()).y());
}

// The ids are those of busyDay(). Lists that look ahead word the sign of `days`: 6 gives "6 gün
// kaldı", 0 gives "bugün" and -3 gives "3 gün geçti" without the minus. Lists that look back say
// "20 gün önce". The pregnancy checks have no case because that list is empty on the busy day.
void FertilityScreenTest::rowsSayWhyInPlainTurkish_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("reason");
    QTest::newRow("heat watch") << "heatWatch" << "h1" << "12" << "Tohumlama: 28.11.2026 · 20 gün önce";
    QTest::newRow("dry-off today") << "dryOff" << "d1" << "21" << "Kuruya çıkış: 18.12.2026 · bugün";
    QTest::newRow("dry-off ahead") << "dryOff" << "d2" << "22" << "Kuruya çıkış: 24.12.2026 · 6 gün kaldı";
    QTest::newRow("calving ahead") << "calving" << "c1" << "31" << "Beklenen doğum: 24.12.2026 · 6 gün kaldı";
    QTest::newRow("calving overdue") << "calving" << "c2" << "32" << "Beklenen doğum: 15.12.2026 · 3 gün geçti";
    QTest::newRow("not inseminated") << "notInseminated" << "n1" << "40" << "Son doğum: 01.09.2026 · 108 gün önce";
    QTest::newRow("repeat breeder") << "repeatBreeder" << "r1" << "44"
                                    << "Son tohumlama: 01.12.2026 · 17 gün önce · 3 tohumlama";
}

void FertilityScreenTest::rowsSayWhyInPlainTurkish()
{
    QFETCH(QString, list);
    QFETCH(QString, id);
    QFETCH(QString, number);
    QFETCH(QString, reason);
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->actions());
    QWidget* row = f.row(list, id);
    QVERIFY(row && row->isVisible());
    QCOMPARE(textOf(row, QStringLiteral("fertilityAnimalNo")), QStringLiteral("Hayvan No: ") + number);
    QCOMPARE(textOf(row, QStringLiteral("fertilityReason")), reason);
    // With plain text, any markup that arrived in the service's data would be shown as characters
    // and not rendered.
    QCOMPARE(findNamed<QLabel>(row, QStringLiteral("fertilityReason"))->textFormat(), Qt::PlainText);
    QCOMPARE(row->accessibleName(), QStringLiteral("Hayvan No: ") + number + QStringLiteral(", Küpe No: TR 34 ") + number);
    // A screen reader gets the same reason as the eye, apart from the name, which only identifies
    // the animal.
    QCOMPARE(row->accessibleDescription(), reason);
    // StrongFocus takes both Tab and click; without the Tab half a row could not be reached from
    // the keyboard, which aRowOpensItsAnimal uses.
    QCOMPARE(row->focusPolicy(), Qt::StrongFocus);
}

void FertilityScreenTest::anEmptyDaySaysSoOnEveryList()
{
    Fixture f(false);
    f.actions = StubResponse::json(200, emptyDay());
    f.start();
    QTRY_VERIFY(f.idle() && f.screen->actions());
    for (const QString& list : kLists) {
        QCOMPARE(f.header(list)->shownCount(), QStringLiteral("0"));
        QVERIFY2(shownNamed(f.screen, QStringLiteral("fertilityEmpty_") + list), qPrintable(list));
        QCOMPARE(textOf(f.screen, QStringLiteral("fertilityEmpty_") + list), QStringLiteral("Bugün kimse yok."));
    }
    int rows = 0;
    // Looks through the whole widget tree by name prefix, so a stray row of any list is found
    // without knowing its id.
    for (QWidget* w : f.screen->findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("fertilityRow_"))) ++rows;
    QCOMPARE(rows, 0);
}

// A value exactly on the line counts as met: 400.0 days and a rate of 40.0 pass, while 120.1 and
// 39.9 miss. The rate runs the other way from the rest, since higher is better. Null is "none",
// neither met nor missed. The texts also fix the number format: a decimal comma, no trailing ".0",
// and the percent sign in front.
void FertilityScreenTest::tilesAgainstTheirTargets_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // JSON
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("target");  // "met", "missed", "none"
    QTest::addColumn<QString>("targetLine");
    QTest::newRow("interval met") << "calvingInterval" << "362.0" << "362 gün" << "met" << "Hedef: ≤ 400 gün";
    QTest::newRow("interval on the line") << "calvingInterval" << "400.0" << "400 gün" << "met" << "Hedef: ≤ 400 gün";
    QTest::newRow("interval missed") << "calvingInterval" << "412.5" << "412,5 gün" << "missed" << "Hedef: ≤ 400 gün";
    QTest::newRow("days open met") << "daysOpen" << "78.0" << "78 gün" << "met" << "Hedef: ≤ 120 gün";
    QTest::newRow("days open missed") << "daysOpen" << "120.1" << "120,1 gün" << "missed" << "Hedef: ≤ 120 gün";
    QTest::newRow("days open unknown") << "daysOpen" << "null" << "Yeterli kayıt yok" << "none" << "Hedef: ≤ 120 gün";
    QTest::newRow("services met") << "servicesPerConception" << "1.67" << "1,67" << "met" << "Hedef: ≤ 2";
    QTest::newRow("services missed") << "servicesPerConception" << "2.01" << "2,01" << "missed" << "Hedef: ≤ 2";
    QTest::newRow("rate met") << "conceptionRate" << "42.9" << "%42,9" << "met" << "Hedef: ≥ %40";
    QTest::newRow("rate on the line") << "conceptionRate" << "40.0" << "%40" << "met" << "Hedef: ≥ %40";
    QTest::newRow("rate missed") << "conceptionRate" << "39.9" << "%39,9" << "missed" << "Hedef: ≥ %40";
    QTest::newRow("rate unknown") << "conceptionRate" << "null" << "Yeterli kayıt yok" << "none" << "Hedef: ≥ %40";
}

void FertilityScreenTest::tilesAgainstTheirTargets()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(QString, target);
    QFETCH(QString, targetLine);
    Fixture f(false);
    json answer = summaryAnswer(2026);
    // Parsed as JSON so that "null" becomes a real null and "400.0" a number; assigned directly,
    // both would be strings. The other figures keep their defaults, so one tile varies in each
    // case.
    answer[key.toStdString()]["value"] = json::parse(value.toStdString());
    f.summary = StubResponse::json(200, answer);
    f.start();
    QTRY_VERIFY(f.idle() && f.screen->summary());
    QWidget* tile = f.tile(key);
    QVERIFY(tile && tile->isVisible());
    auto* valueLabel = findNamed<QLabel>(tile, QStringLiteral("figureValue"));
    QCOMPARE(valueLabel->text(), shown);
    QCOMPARE(tile->property("target").toString(), target);
    QCOMPARE(valueLabel->property("target").toString(), target);
    QCOMPARE(textOf(tile, QStringLiteral("figureTarget")), targetLine);
    // Only the value was replaced, so the count is read back from the answer. The days-open cases
    // therefore expect "0 hayvan" even where a value such as 78 is set.
    QCOMPARE(textOf(tile, QStringLiteral("figureAnimals")),
             QString::number(answer[key.toStdString()]["animals"].get<int>()) + QStringLiteral(" hayvan"));
    // The theme draws the three states apart.
    const QColor expected = target == "met" ? theme::accent : target == "missed" ? theme::amber : theme::mutedText;
    QCOMPARE(valueLabel->palette().color(valueLabel->foregroundRole()), expected);
    // The spoken name ends with the target and whether it is met, so the state does not rest on
    // colour alone. An unknown figure adds nothing after the target.
    const QString spoken = target == "met" ? QStringLiteral(", hedefte")
        : target == "missed"               ? QStringLiteral(", hedefin dışında")
                                           : QString();
    QVERIFY2(tile->accessibleName().endsWith(targetLine + spoken), qPrintable(tile->accessibleName()));
    // The mark stands for a judgement, so it is hidden when there is no value to judge.
    QCOMPARE(shownNamed(tile, QStringLiteral("figureMark")), target != "none");
}

void FertilityScreenTest::theChartShowsTheYearsMonths()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->summary());
    auto* view = findNamed<QChartView>(f.screen, QStringLiteral("fertilityMonthsChart"));
    QVERIFY(view);
    QCOMPARE(textOf(f.screen, QStringLiteral("chartTitle")), QStringLiteral("2026 Aylık Tohumlama ve Doğum"));
    const QList<QAbstractSeries*> series = view->chart()->series();
    // Checked before first() and the cast below: first() needs a non-empty list, and static_cast
    // does not verify that the series is a bar series. Both sets belong to this one series.
    QCOMPARE(series.size(), 1);
    const QList<QBarSet*> sets = static_cast<QBarSeries*>(series.first())->barSets();
    QCOMPARE(sets.size(), 2);
    QCOMPARE(sets.at(0)->label(), QStringLiteral("Tohumlama"));
    QCOMPARE(sets.at(1)->label(), QStringLiteral("Doğum"));
    QCOMPARE(sets.at(0)->count(), 12);
    for (int m = 1; m <= 12; ++m) {
        // June, for example, is 6 + 6 = 12 inseminations, and its births are 6 % 4 = 2. Month m
        // sits at index m - 1.
        QCOMPARE(sets.at(0)->at(m - 1), qreal(m + 6));  // summaryAnswer: month + year % 10
        QCOMPARE(sets.at(1)->at(m - 1), qreal(m % 4));
    }
}

void FertilityScreenTest::anotherYearAsksForThatYearOnly()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->summary());
    QCOMPARE(f.requests("/fertility/summary").size(), 1);
    QCOMPARE(f.requests("/fertility/summary").first().rawQuery, QByteArray("year=2026"));
    auto* years = findNamed<QComboBox>(f.screen, QStringLiteral("yearBox"));
    QVERIFY(years);
    QCOMPARE(years->currentData().toInt(), 2026);
    // Searches by the stored year and not by the text shown. findData gives -1 when nothing
    // matches, and index 0 would be the first entry, so the check below rules out both.
    const int index = years->findData(2024);
    QVERIFY(index > 0);  // earlier years are offered
    years->setCurrentIndex(index);
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice made by the
    // user, so the test emits it to act as one.
    emit years->activated(index);
    // idle() and summary() may still be true for 2026 right after the choice. Only the year in the
    // summary shows that the new answer has arrived.
    QTRY_VERIFY(f.idle() && f.screen->summary() && f.screen->summary()->year == 2024);
    QCOMPARE(f.screen->year(), 2024);
    QCOMPARE(f.requests("/fertility/summary").size(), 2);
    QCOMPARE(f.requests("/fertility/summary").last().rawQuery, QByteArray("year=2024"));
    QCOMPARE(f.requests("/fertility/actions").size(), 1);  // the day's lists stay
    QTRY_COMPARE(textOf(f.screen, QStringLiteral("chartTitle")), QStringLiteral("2024 Aylık Tohumlama ve Doğum"));
    QVERIFY(f.row(QStringLiteral("heatWatch"), QStringLiteral("h1")));
}

void FertilityScreenTest::aFailedPageSaysWhyAndRetries()
{
    Fixture f(false);
    f.actions = StubResponse::json(500, {{"message", "Verimlilik listeleri okunamadı."}});
    f.start();
    QTRY_VERIFY(f.idle() && shownNamed(f.screen, QStringLiteral("fertilityError")));
    auto* error = findNamed<ErrorState>(f.screen, QStringLiteral("fertilityError"));
    QCOMPARE(error->message(), QStringLiteral("Verimlilik listeleri okunamadı."));
    QVERIFY(!f.screen->actions());
    // Set before the click, so the retry already meets a working service.
    f.actions = StubResponse::json(200, busyDay());
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(f.idle() && f.screen->actions() && f.row(QStringLiteral("heatWatch"), QStringLiteral("h1")));
    QTRY_VERIFY(!shownNamed(f.screen, QStringLiteral("fertilityError")));
    // The failed request and the one from the button, with no further attempt in between.
    QCOMPARE(f.requests("/fertility/actions").size(), 2);
}

void FertilityScreenTest::failedFiguresKeepTheListsAndRetry()
{
    Fixture f(false);
    f.summary = StubResponse::json(503, {{"message", "Yıl özeti hazırlanamadı."}});
    f.start();
    QTRY_VERIFY(f.idle() && shownNamed(f.screen, QStringLiteral("figuresError")));
    QVERIFY(f.row(QStringLiteral("heatWatch"), QStringLiteral("h1"))->isVisible());
    auto* error = findNamed<ErrorState>(f.screen, QStringLiteral("figuresError"));
    QCOMPARE(error->message(), QStringLiteral("Yıl özeti hazırlanamadı."));
    // After a failure the tile is not there at all, so no old or blank figure can be taken for a
    // real one.
    QVERIFY(!f.tile(QStringLiteral("calvingInterval")));
    // Back to the default answer by year; the retry would otherwise get the 503 again.
    f.summary.reset();
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(f.idle() && f.tile(QStringLiteral("calvingInterval")) &&
                f.tile(QStringLiteral("calvingInterval"))->isVisible());
    QCOMPARE(f.requests("/fertility/summary").size(), 2);
    // The retry under the figures reads the summary alone; the lists were loaded and are left as
    // they are.
    QCOMPARE(f.requests("/fertility/actions").size(), 1);
}

void FertilityScreenTest::aRowOpensItsAnimal()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->actions());
    QTest::mouseClick(f.row(QStringLiteral("calving"), QStringLiteral("c2")), Qt::LeftButton);
    QTRY_COMPARE(f.host.stack->depth(), 2);
    QCOMPARE(f.host.stack->top()->objectName(), QStringLiteral("detail_c2"));
    f.host.stack->pop();
    QTRY_COMPARE(f.host.stack->depth(), 1);
    // A request that should not happen cannot be waited for, so the event loop runs for a moment
    // before the count is taken.
    QTest::qWait(50);
    QCOMPARE(f.requests("/fertility/actions").size(), 1);  // nothing changed: nothing read again

    // From the keyboard; the animal edited there: the lists are read anew.
    QWidget* row = f.row(QStringLiteral("repeatBreeder"), QStringLiteral("r1"));
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    QTRY_COMPARE(f.host.stack->depth(), 2);
    QCOMPARE(f.opened, (QStringList{"c2", "r1"}));
    // Plays an edit made on the detail page before going back. The count must then reach 2, in
    // contrast to the first visit, which closed without this call and left it at 1.
    f.onChanged();
    f.host.stack->pop();
    QTRY_COMPARE(f.requests("/fertility/actions").size(), 2);
    // The row is looked up again because the new reading may have replaced the widget held in
    // `row`.
    QTRY_VERIFY(f.idle() && f.row(QStringLiteral("repeatBreeder"), QStringLiteral("r1")));
}

void FertilityScreenTest::refreshReadsBothAgain()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->summary());
    auto* refresh = findNamed<QToolButton>(f.screen, QStringLiteral("refreshButton"));
    QVERIFY(refresh);
    QCOMPARE(refresh->accessibleName(), QStringLiteral("Yenile"));
    // A different day for the second reading: the empty label on the heat list can only appear
    // once the new answer is shown.
    f.actions = StubResponse::json(200, emptyDay());
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_VERIFY(f.idle() && shownNamed(f.screen, QStringLiteral("fertilityEmpty_heatWatch")));
    QCOMPARE(f.requests("/fertility/actions").size(), 2);
    QCOMPARE(f.requests("/fertility/summary").size(), 2);
    QTRY_VERIFY(!f.row(QStringLiteral("heatWatch"), QStringLiteral("h1")));  // the old page goes
}

// `entry` is the position in the sheet, 0 for PDF and 1 for Excel. The date in the query is the
// day of the lists and stays 2026-12-18 even when the year chosen is 2025. An empty disposition
// sends no header and expects the screen's own file name; otherwise the name in the header wins.
void FertilityScreenTest::exportSendsTheDayAndTheYear_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("year");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("savedName");
    QTest::newRow("pdf of this year") << 0 << 2026 << QByteArray() << QByteArray("format=pdf&date=2026-12-18&year=2026")
                                      << "verimlilik.pdf";
    QTest::newRow("excel of an earlier year")
        << 1 << 2025 << QByteArray() << QByteArray("format=xlsx&date=2026-12-18&year=2025") << "verimlilik.xlsx";
    QTest::newRow("named by the service")
        << 0 << 2026 << QByteArray("attachment; filename=\"verimlilik-2026-12-18.pdf\"")
        << QByteArray("format=pdf&date=2026-12-18&year=2026") << "verimlilik-2026-12-18.pdf";
}

void FertilityScreenTest::exportSendsTheDayAndTheYear()
{
    QFETCH(int, entry);
    QFETCH(int, year);
    QFETCH(QByteArray, disposition);
    QFETCH(QByteArray, query);
    QFETCH(QString, savedName);
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->summary());
    if (year != f.screen->year()) {
        f.screen->selectYear(year);
        QTRY_VERIFY(f.idle() && f.screen->summary() && f.screen->summary()->year == year);
    }
    if (!disposition.isEmpty()) f.exportAnswer.withHeader("Content-Disposition", disposition);
    // Holds the answer back so that the busy state lasts long enough to be seen by the checks
    // after the click.
    f.exportAnswer.delayed(300);
    auto* button = findNamed<QToolButton>(f.screen, QStringLiteral("exportButton"));
    QCOMPARE(button->accessibleName(), QStringLiteral("Dışa Aktar"));
    clickNamed(f.screen, QStringLiteral("exportButton"));
    BottomSheet* sheet = f.sheet();
    QVERIFY(sheet);
    QCOMPARE(textOf(sheet, QStringLiteral("sheetHeading")), QStringLiteral("Verimliliği Dışa Aktar"));
    QCOMPARE(textOf(sheet, QStringLiteral("exportPdf")), QStringLiteral("PDF İndir / Paylaş"));
    QCOMPARE(textOf(sheet, QStringLiteral("exportXlsx")), QStringLiteral("Excel İndir / Paylaş"));
    QTest::mouseClick(sheet->entryButton(entry), Qt::LeftButton);
    QTRY_VERIFY(f.screen->isExporting());
    QVERIFY(!button->isVisible());
    QVERIFY(findNamed<QWidget>(f.screen, QStringLiteral("exportBusy"))->isVisible());
    const QString folder = f.home.filePath(QStringLiteral("Downloads"));
    const QString path = QDir(folder).filePath(savedName);
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedildi: ") + QDir::toNativeSeparators(path));
    const QList<StubRequest> exports = f.requests("/fertility/export");
    QCOMPARE(exports.size(), 1);
    QCOMPARE(exports.first().rawQuery, query);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The stub sends these same bytes for the Excel case, so this shows that the file is saved as
    // received, not that its format is right.
    QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 verim"));
    // Checked without waiting: by the time the message appears the export must be over and the
    // button back.
    QVERIFY(!f.screen->isExporting());
    QVERIFY(button->isVisible());
    clickNamed(f.host.messages, QStringLiteral("transientMessageAction"));
    // The action on the message shows the folder and not the file itself.
    QCOMPARE(f.revealed, QStringList{QDir::toNativeSeparators(folder)});
}

void FertilityScreenTest::exportFailureSaysWhy()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.screen->summary());
    f.exportAnswer = StubResponse::json(500, {{"message", "PDF oluşturulamadı"}});
    clickNamed(f.screen, QStringLiteral("exportButton"));
    BottomSheet* sheet = f.sheet();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->entryButton(0), Qt::LeftButton);
    // The service's reason is shown in full behind the screen's own prefix, and the word
    // "Exception: " is part of the expected text.
    QTRY_COMPARE(f.message(), QStringLiteral("Rapor indirilemedi: Exception: PDF oluşturulamadı"));
    QVERIFY(!f.screen->isExporting());
    QVERIFY(findNamed<QToolButton>(f.screen, QStringLiteral("exportButton"))->isVisible());
}

// Provides main() with a QApplication. The include after it is needed because a class with
// Q_OBJECT is defined in this .cpp, so its moc output has to be compiled here.
QTEST_MAIN(FertilityScreenTest)
#include "test_fertility_screen.moc"
