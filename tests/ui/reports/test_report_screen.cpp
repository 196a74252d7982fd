// The report screen: pages of 50 as the list nears its end and the stop at the total, the search
// sent as typed, the list's states (busy, error with retry, empty), a later page that fails, the
// newest load winning, the export menu and the export flow's messages, and an animal opened over it.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/reports/report_list_state.h"
#include "screens/reports/report_screen.h"
#include "task_runner.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/error_state.h"
#include "ui_kit/section_header.h"
#include "screens/reports/report_anchors.h"
#include "ui_kit/transient_messages.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// The id, number and ear tag all derive from `number`: 3 gives "a3", "3" and "TR-3", so a test can
// name the card it expects. Age and gender are passed as json rather than as int and string, which
// lets a row carry null for either.
json reportRow(int number, json age = 4, json gender = "FEMALE", int calvings = 2)
{
    const std::string n = std::to_string(number);
    return {{"id", "a" + n},
            {"animalNo", n},
            {"earTagNo", "TR-" + n},
            {"ageInYears", age},
            {"gender", gender},
            {"calvingCount", calvings},
            {"reproductiveHistory", json::array()},
            {"vaccineHistory", json::array()}};
}

// Page `page` (50 a page) of `total` animals numbered 1..total.
json reportPage(int total, int page)
{
    // Starts as an array, since a default json value is null: a page without rows has to go out as
    // "data":[] and not as "data":null.
    json data = json::array();
    // Page 3 of 120 runs from 101 to min(120, 150) and so holds 20 rows. A page past the end, or a
    // total of 0, leaves the loop unentered.
    for (int i = (page - 1) * 50 + 1; i <= std::min(total, page * 50); ++i) data.push_back(reportRow(i));
    return {{"data", data}, {"total", total}, {"page", page}, {"limit", 50}};
}

// toInt yields 0 when the parameter is missing or is not a number, which no real page uses.
int pageOf(const StubRequest& r) { return r.query().queryItemValue(QStringLiteral("page")).toInt(); }

// Holds what one test's screen needs. Member order matters: `api` is built from the stub's origin,
// so the stub comes first, and destruction runs backwards, so the host goes before the client and
// the stub. The handler and the options capture `this`, so a Fixture has to stay where it was
// built.
struct Fixture {
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    QTemporaryDir home;
    QStringList revealed;
    ScreenHost host;
    ReportScreen* screen = nullptr;
    int total = 120;
    // Returning nullopt falls through to the usual page of `total` animals, so a test can override
    // some requests and leave the rest alone.
    std::function<std::optional<StubResponse>(const StubRequest&)> pages;  // overrides the herd
    // Read anew at each export request, so a test may replace it or change it after the screen is
    // open.
    StubResponse exportAnswer = StubResponse::text(200, "%PDF-1.4 rapor", "application/pdf");

    // With `open` false the handler is in place but `screen` stays null, which lets a test set
    // `total` or `pages` before the first request goes out. Such a test calls start() itself.
    explicit Fixture(bool open = true)
    {
        // The order of the checks matters: the export path also begins with "/reports/animals/",
        // so it has to be matched before the prefix test further down, which would answer it with
        // 404.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == "/reports/animals/export") return exportAnswer;
            if (r.path == "/reports/animals") {
                if (pages)
                    if (auto answer = pages(r)) return answer;
                return StubResponse::json(200, reportPage(total, pageOf(r)));
            }
            // A detail page opened from a card finds no animal. The tests look at which page
            // opened and for which id, not at what it loads.
            if (r.path.startsWith("/reports/animals/") || r.path.startsWith("/animals/"))
                return StubResponse::json(404, {{"message", "Hayvan bulunamadı."}});
            // Whatever else the screens ask gets an empty object, so a side request does not end
            // in an error.
            return StubResponse::json(200, json::object());
        });
        if (open) start();
    }
    // Runs once for a fixture, from the constructor or from the test, after the answers are set.
    // It returns when the window is exposed, because the tests go on to check isVisible() and to
    // move the scroll bar, and both need a shown window.
    void start()
    {
        ReportScreen::Options options;
        // Both folders lie in the temporary directory, so exports never reach the user's own
        // folders and vanish with the fixture.
        options.folders =
            ExportFolders{home.filePath(QStringLiteral("Downloads")), home.filePath(QStringLiteral("Documents"))};
        // Records the folder instead of opening a file manager, so that the test can compare it.
        options.reveal = [this](const QString& folder) { revealed << folder; };
        // The factory decides what a card opens; aCardOpensTheAnimal casts the top page to this
        // type and reads its id.
        options.animalDetail = [this](QString id, std::function<void()> onChanged) -> QWidget* {
            return new AnimalDetailScreen(api, id, std::move(onChanged));
        };
        screen = host.open(new ReportScreen(api, options));
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    // Says only that no page is in flight. A failed load is idle as well, so tests pair it with a
    // card count or a check of the view they expect.
    bool idle() const { return !screen->state().loading && !screen->state().loadingMore; }
    QList<StubRequest> lists() const { return stub.requests("GET", QStringLiteral("/reports/animals")); }
    // Keeps order and repeats: a page asked twice shows up as {1, 2, 2}, which a set or a plain
    // count would not tell apart from a correct run.
    QList<int> requestedPages() const
    {
        QList<int> pages;
        for (const StubRequest& r : lists()) pages << pageOf(r);
        return pages;
    }
    void scrollToEnd() const
    {
        // The maximum is read at the time of the call, so cards not yet laid out are not part of
        // it and one scroll may stop short of the new end. If everything fits the viewport the
        // maximum is 0 and nothing moves.
        QScrollBar* bar = screen->listArea()->verticalScrollBar();
        bar->setValue(0);  // from the top, so a list already at its end scrolls there again
        bar->setValue(bar->maximum());
    }
    // Empty when no message is showing, so the text of one that has gone cannot satisfy a
    // comparison.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    // Polls for up to five seconds, since the sheet need not be up when the click returns. Hidden
    // sheets are passed over: one dismissed earlier may still be a child of the screen. The result
    // is null on timeout, so callers verify it first.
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
    // Counts the cards that belong to the current list. isHidden() is also true for a child that
    // was created but not yet shown; the explicit show/hide attribute tells such a new card, which
    // counts, from one that was hidden on purpose, which does not.
    int cards() const
    {
        int n = 0;
        for (QWidget* w : screen->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("reportCard_")) &&
                !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                ++n;  // not one removed by a new first page
        return n;
    }
    // A missing header and a hidden one both give an empty string, so comparing with QString()
    // means that no count can be seen, which is not the same as a count of "0".
    QString headerCount() const
    {
        auto* header = findNamed<SectionHeader>(screen, QStringLiteral("reportHeader"));
        return header && header->isVisible() ? header->shownCount() : QString();
    }
};

}  // namespace

// QtTest runs the private slots in the order declared here, and a slot ending in _data fills the
// table for its namesake, which then runs once per row. Each test builds its own objects, so none
// depends on what an earlier one left behind.
class ReportScreenTest : public QObject {
    Q_OBJECT

private slots:
    void pageDecoding_data();
    void pageDecoding();
    void cardLine_data();
    void cardLine();
    void pagesUpTo120AndStops();
    void emptyPagesAndTheTotal();
    void searchIsSentAsTyped_data();
    void searchIsSentAsTyped();
    void typingAloneDoesNotSearchAndClearLoadsAll();
    void scrollingWhileTheFirstPageLoadsSendsNothing();
    void theNewestLoadWins();
    void listStates();
    void aFailedLaterPageSaysSoAndRetries();
    void exportSavesWithTheSearch_data();
    void exportSavesWithTheSearch();
    void exportFailureAndDismissal();
    void aCardOpensTheAnimal();
};

// From "no data" to "limit as text" each row drops or mistypes a single field of the complete
// body, so a row that fails points at the check for that field.
void ReportScreenTest::pageDecoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::newRow("complete") << QByteArray(R"({"data":[],"total":0,"page":1,"limit":50})") << true;
    QTest::newRow("no data") << QByteArray(R"({"total":0,"page":1,"limit":50})") << false;
    QTest::newRow("data not a list") << QByteArray(R"({"data":{},"total":0,"page":1,"limit":50})") << false;
    QTest::newRow("no total") << QByteArray(R"({"data":[],"page":1,"limit":50})") << false;
    QTest::newRow("total as text") << QByteArray(R"({"data":[],"total":"3","page":1,"limit":50})") << false;
    QTest::newRow("no page") << QByteArray(R"({"data":[],"total":0,"limit":50})") << false;
    // 1.5 is a valid JSON number, so a check for "is a number" alone would let it pass; the page
    // has to be a whole number.
    QTest::newRow("page with a fraction") << QByteArray(R"({"data":[],"total":0,"page":1.5,"limit":50})") << false;
    QTest::newRow("no limit") << QByteArray(R"({"data":[],"total":0,"page":1})") << false;
    QTest::newRow("limit as text") << QByteArray(R"({"data":[],"total":0,"page":1,"limit":"50"})") << false;
    // The outer fields are complete here, so the refusal has to come from the row: one bad report
    // fails the whole page instead of being skipped.
    QTest::newRow("a report without its number")
        << QByteArray(R"({"data":[{"id":"a1"}],"total":1,"page":1,"limit":50})") << false;
    QTest::newRow("top level a list") << QByteArray(R"([])") << false;
}

// Sends each body through the real client, so the decoding is tested together with the way its
// failure reaches the caller.
void ReportScreenTest::pageDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    HttpStub stub;
    stub.on("GET", "/reports/animals", StubResponse::text(200, body, "application/json"));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto page = runTask(api.reports().listAnimalReports(1, QString()));
    QVERIFY(page.finished);
    QCOMPARE(!page.failed(), valid);
    // A connection that broke would count as failed too and satisfy the line above; asking for
    // DecodeError makes sure that the body was the reason.
    if (!valid) QVERIFY2(page.failedWith<DecodeError>(), qPrintable(page.errorText()));
}

// The rows are written as JSON so that null can be told from 0. Their short keys are not those of
// the service: cardLine() hands the values to reportRow, which puts them under the real names.
void ReportScreenTest::cardLine_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("line");
    QTest::newRow("female with an age") << R"({"age":4,"gender":"FEMALE","calvings":2})"
                                        << "4 yaş • Dişi • 2 buzağı";
    QTest::newRow("male") << R"({"age":1,"gender":"MALE","calvings":0})"
                          << "1 yaş • Erkek • 0 buzağı";
    QTest::newRow("no age") << R"({"age":null,"gender":"FEMALE","calvings":3})"
                            << "Yaş bilinmiyor • Dişi • 3 buzağı";
    // Covers two cases: an age of 0 is a known age and reads "0 yaş", unlike null, and a gender
    // that is neither FEMALE nor MALE becomes "-", just as a null one does in the next row.
    QTest::newRow("unknown sex") << R"({"age":0,"gender":"OTHER","calvings":1})"
                                 << "0 yaş • - • 1 buzağı";
    QTest::newRow("no sex") << R"({"age":7,"gender":null,"calvings":5})"
                            << "7 yaş • - • 5 buzağı";
}

// Checks the text twice, first from the static function on a decoded report and then on a card in
// an open screen, so that a card wired to something else would show.
void ReportScreenTest::cardLine()
{
    QFETCH(QString, row);
    QFETCH(QString, line);
    const json given = json::parse(row.toStdString());
    const AnimalReport report =
        AnimalReport::fromJson(reportRow(1, given["age"], given["gender"], given["calvings"].get<int>()));
    QCOMPARE(ReportScreen::cardLine(report), line);

    // The card shows it under "Hayvan No: …".
    Fixture f(false);
    f.total = 1;
    // Captures `given` by reference, which holds because `given` is declared before the fixture
    // and so outlives its stub.
    f.pages = [&given](const StubRequest&) -> std::optional<StubResponse> {
        return StubResponse::json(
            200,
            {{"data", json::array({reportRow(1, given["age"], given["gender"], given["calvings"].get<int>())})},
             {"total", 1},
             {"page", 1},
             {"limit", 50}});
    };
    f.start();
    QTRY_COMPARE(f.cards(), 1);
    QWidget* card = findNamed<QWidget>(f.screen, QStringLiteral("reportCard_a1"));
    QCOMPARE(textOf(card, QStringLiteral("reportAnimalNo")), QStringLiteral("Hayvan No: 1"));
    QCOMPARE(textOf(card, QStringLiteral("reportLine")), line);
    // The name read out by assistive tools identifies the animal by number and ear tag and leaves
    // out the age line.
    QCOMPARE(card->accessibleName(), QStringLiteral("Hayvan No: 1, Küpe No: TR-1"));
}

// Walks 120 animals through three pages: 50 cards, then 100, then 120, the last page bringing only
// 20.
void ReportScreenTest::pagesUpTo120AndStops()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.cards() == 50);
    // An empty search field adds no parameter at all, not an empty "search=".
    QCOMPARE(f.lists().first().rawQuery, QByteArray("page=1&limit=50"));
    QTRY_COMPARE(f.headerCount(), QStringLiteral("120"));
    QTRY_VERIFY(findNamed<QWidget>(f.screen, QStringLiteral("reportMoreRow"))->isVisible());
    // The view lays out the new cards a moment after they arrive; scroll again until it has.
    QTRY_VERIFY((f.scrollToEnd(), f.idle() && f.cards() >= 100));
    // The comma expression scrolls before each check, and QTRY_VERIFY evaluates it again on each
    // poll. The step before accepts 100 or more, because a repeated scroll may already have
    // brought page 3. Here the count is exact, since nothing follows 120.
    QTRY_VERIFY((f.scrollToEnd(), f.idle() && f.cards() == 120));
    // The polling above may scroll many times, yet each page is asked for once: a load in flight
    // has to block the next one.
    QCOMPARE(f.requestedPages(), (QList<int>{1, 2, 3}));
    QCOMPARE(f.lists().at(2).rawQuery, QByteArray("page=3&limit=50"));
    QVERIFY(!f.screen->state().hasMore);
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("reportMoreRow"))->isVisible());
    f.scrollToEnd();
    // Gives an unwanted request time to reach the stub; compared at once, the list would look
    // right even if one were on its way.
    QTest::qWait(100);
    QCOMPARE(f.requestedPages(), (QList<int>{1, 2, 3}));  // at the total, scrolling asks no more
}

// Drives the list state directly, without a screen, a stub or an event loop. Each load is a pair
// of calls: begin marks it as running, finish takes in its page.
void ReportScreenTest::emptyPagesAndTheTotal()
{
    // An empty first page of a larger total keeps paging open; an empty later page ends it.
    ReportListState state;
    state.beginFirstPage();
    AnimalReportPage empty;
    empty.total = 120;
    empty.page = 1;
    state.finishFirstPage(empty);
    // 0 of 120 animals are held, so there is more to come, although the page itself brought
    // nothing.
    QVERIFY(state.hasMore);
    QVERIFY(state.canLoadMore());
    AnimalReportPage some = AnimalReportPage::fromJson(reportPage(120, 1));
    state.beginNextPage();
    // While a page is in flight canLoadMore() is false whatever the total says; this is what keeps
    // several scroll events from asking for the same page.
    QVERIFY(!state.canLoadMore());
    state.finishNextPage(some);
    QVERIFY(state.hasMore);
    // Only 50 of 120 are held at this point, so the total alone would keep paging open, and a
    // service that returns nothing would be asked without end. The empty later page overrules it.
    empty.page = 3;
    state.beginNextPage();
    state.finishNextPage(empty);
    QVERIFY(!state.hasMore);
    // The empty page ends paging but changes neither the 50 items held nor the total of 120.
    QCOMPARE(state.items.size(), 50);
    QCOMPARE(state.total, 120);
    // A new first load starts over.
    state.beginFirstPage();
    // hasMore is true again although the empty page had just cleared it; otherwise a new search
    // after a finished list could not load its second page.
    QVERIFY(state.items.isEmpty() && state.hasMore && state.loading && state.page == 1);
}

// The expected queries are the raw bytes on the wire, so encoding and parameter order are checked
// too: a blank goes out as "+", and "ü" as its UTF-8 bytes, %C3%BC.
void ReportScreenTest::searchIsSentAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("a number") << "12" << QByteArray("search=12&page=1&limit=50");
    QTest::newRow("a leading blank") << " 12" << QByteArray("search=+12&page=1&limit=50");
    // Blanks are not trimmed away, so two of them still make a search, while an empty field sends
    // no search parameter.
    QTest::newRow("only blanks") << "  " << QByteArray("search=++&page=1&limit=50");
    QTest::newRow("Turkish letters") << "Küpe" << QByteArray("search=K%C3%BCpe&page=1&limit=50");
    // The typed "&" and "=" are escaped, so "page=9" stays part of the search text and the real
    // page parameter is still 1.
    QTest::newRow("an ampersand") << "a&page=9" << QByteArray("search=a%26page%3D9&page=1&limit=50");
}

void ReportScreenTest::searchIsSentAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, query);
    Fixture f;
    // Waits for the opening load to finish, so that the count taken next is steady and the
    // increase comes from the Return key.
    QTRY_VERIFY(f.idle() && f.lists().size() >= 1);
    const int before = int(f.lists().size());
    replaceText(f.screen, QStringLiteral("reportSearch"), typed);
    QTest::keyClick(findNamed<QWidget>(f.screen, QStringLiteral("reportSearch")), Qt::Key_Return);
    QTRY_COMPARE(int(f.lists().size()), before + 1);
    QCOMPARE(f.lists().last().rawQuery, query);
}

void ReportScreenTest::typingAloneDoesNotSearchAndClearLoadsAll()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.cards() == 50);
    typeInto(f.screen, QStringLiteral("reportSearch"), QStringLiteral("7"));
    // Time for a request to arrive, had the typing alone started one.
    QTest::qWait(100);
    QCOMPARE(f.lists().size(), 1);
    // The keypad's Enter starts the search here; the other tests press Return, which Qt reports as
    // a different key.
    QTest::keyClick(findNamed<QWidget>(f.screen, QStringLiteral("reportSearch")), Qt::Key_Enter);
    QTRY_COMPARE(f.lists().size(), 2);
    QCOMPARE(f.lists().last().rawQuery, QByteArray("search=7&page=1&limit=50"));
    QTRY_VERIFY(f.idle());
    // Clearing does two things in one click: it empties the field and loads the whole list again,
    // with no key press in between.
    clickNamed(f.screen, QStringLiteral("reportSearchClear"));
    QCOMPARE(textOf(f.screen, QStringLiteral("reportSearch")), QString());
    QTRY_COMPARE(f.lists().size(), 3);
    QCOMPARE(f.lists().last().rawQuery, QByteArray("page=1&limit=50"));
    QTRY_VERIFY(f.idle() && f.cards() == 50);
    QCOMPARE(findNamed<QToolButton>(f.screen, QStringLiteral("reportSearchClear"))->accessibleName(),
             QStringLiteral("Temizle"));
}

void ReportScreenTest::scrollingWhileTheFirstPageLoadsSendsNothing()
{
    Fixture f(false);
    f.pages = [](const StubRequest& r) -> std::optional<StubResponse> {
        // The delay keeps the first page in flight while the test looks at the loading view and
        // moves the scroll bar.
        return StubResponse::json(200, reportPage(120, pageOf(r))).delayed(300);
    };
    f.start();
    QTRY_COMPARE(f.lists().size(), 1);
    QVERIFY(findNamed<QWidget>(f.screen, QStringLiteral("reportLoading"))->isVisible());
    // Goes to the end and back to the top during the load; neither move may ask for page 2 or for
    // page 1 again.
    f.scrollToEnd();
    f.screen->listArea()->verticalScrollBar()->setValue(0);
    QTRY_VERIFY(f.idle() && f.cards() == 50);
    QCOMPARE(f.requestedPages(), QList<int>{1});
}

void ReportScreenTest::theNewestLoadWins()
{
    Fixture f(false);
    // The first (unsearched) answer is slow; the search that follows it is quick.
    f.pages = [](const StubRequest& r) -> std::optional<StubResponse> {
        // The answers come back in the opposite order to the requests: the search, sent second, is
        // answered at once with the single animal 7.
        if (r.query().hasQueryItem(QStringLiteral("search")))
            return StubResponse::json(
                200, {{"data", json::array({reportRow(7)})}, {"total", 1}, {"page", 1}, {"limit", 50}});
        // This delay has to stay below the 600 ms the test waits later, or the checks would run
        // before the old answer arrives.
        return StubResponse::json(200, reportPage(120, pageOf(r))).delayed(400);
    };
    f.start();
    // The slow request must have reached the stub before the search is sent; otherwise there would
    // be no older load to overtake.
    QTRY_COMPARE(f.lists().size(), 1);
    replaceText(f.screen, QStringLiteral("reportSearch"), QStringLiteral("7"));
    QTest::keyClick(findNamed<QWidget>(f.screen, QStringLiteral("reportSearch")), Qt::Key_Return);
    QTRY_VERIFY(f.idle() && f.cards() == 1);
    QTest::qWait(600);  // the slow answer arrives and is dropped
    // Checks the places a late answer could change: the cards, the items in the state and the
    // count in the header, which would turn from 1 into 120.
    QCOMPARE(f.cards(), 1);
    QCOMPARE(f.screen->state().items.size(), 1);
    QCOMPARE(f.headerCount(), QStringLiteral("1"));
}

// One screen goes from error to empty. The handler reads `failing` by reference, so clearing it
// changes the next answer, and nullopt then leads to the fixture's own page, which has no rows
// because the total is 0.
void ReportScreenTest::listStates()
{
    Fixture f(false);
    bool failing = true;
    f.total = 0;
    f.pages = [&failing](const StubRequest&) -> std::optional<StubResponse> {
        if (failing) return StubResponse::json(500, {{"message", "Rapor okunamadı"}});
        return std::nullopt;
    };
    f.start();
    QTRY_VERIFY(f.idle());
    auto* error = findNamed<ErrorState>(f.screen, QStringLiteral("reportError"));
    QVERIFY(error && error->isVisible());
    QCOMPARE(error->message(), ErrorState::messageFor(QStringLiteral("Exception: Rapor okunamadı")));
    // After a failure the total is not known, so no count is shown at all.
    QCOMPARE(f.headerCount(), QString());
    // The retry loads the first page again: no animal, so the empty view and no header.
    failing = false;
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(f.idle() && findNamed<EmptyState>(f.screen, QStringLiteral("reportEmpty")));
    auto* empty = findNamed<EmptyState>(f.screen, QStringLiteral("reportEmpty"));
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->title(), QStringLiteral("Kayıt bulunamadı"));
    QCOMPARE(empty->message(), QStringLiteral("Arama ölçütünü değiştirip tekrar deneyin."));
    QCOMPARE(f.headerCount(), QString());
    // The retry repeats page 1; asking for page 2 after a failed first page would skip the first
    // 50 animals.
    QCOMPARE(f.requestedPages(), (QList<int>{1, 1}));
}

void ReportScreenTest::aFailedLaterPageSaysSoAndRetries()
{
    Fixture f(false);
    bool failing = true;
    f.pages = [&failing](const StubRequest& r) -> std::optional<StubResponse> {
        // Only page 2 fails, and only until the flag is cleared, so the first 50 cards are there
        // to be kept.
        if (pageOf(r) == 2 && failing) return StubResponse::json(503, {{"message", "Meşgul"}});
        return std::nullopt;
    };
    f.start();
    QTRY_VERIFY(f.idle() && f.cards() == 50);
    f.scrollToEnd();  // once: each scroll near the end asks again
    QTRY_COMPARE(f.message(), QStringLiteral("Daha fazla kayıt yüklenemedi, tekrar deneyin."));
    QCOMPARE(f.requestedPages(), (QList<int>{1, 2}));
    QCOMPARE(f.host.messages->currentDuration(), std::chrono::milliseconds(4000));
    QTRY_VERIFY(f.idle());
    // The failure leaves the loaded cards in place and paging open, so that the next scroll can
    // try again.
    QCOMPARE(f.cards(), 50);
    QVERIFY(f.screen->state().hasMore);
    failing = false;
    QTRY_VERIFY((f.scrollToEnd(), f.idle() && f.cards() >= 100));
    // The page number did not move on with the failure, so 2 comes twice. Just the first three are
    // compared, because the repeated scrolls may have asked for page 3 already.
    QCOMPARE(f.requestedPages().mid(0, 3), (QList<int>{1, 2, 2}));
}

// `entry` is the position in the sheet, 0 for PDF and 1 for Excel. An empty disposition means that
// the answer names no file, and the expected name is then the screen's own with the ending of the
// chosen format.
void ReportScreenTest::exportSavesWithTheSearch_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("savedName");
    QTest::newRow("pdf, whole herd") << 0 << "" << QByteArray() << QByteArray("format=pdf") << "anac-hayvan-raporu.pdf";
    QTest::newRow("excel, searched as typed")
        << 1 << " 12" << QByteArray() << QByteArray("format=xlsx&search=+12") << "anac-hayvan-raporu.xlsx";
    // Only the last part of the name sent by the service is used: "../rapor-2026.pdf" is saved as
    // "rapor-2026.pdf" inside Downloads, not in the folder above it.
    QTest::newRow("named by the service") << 0 << "" << QByteArray("attachment; filename=\"../rapor-2026.pdf\"")
                                          << QByteArray("format=pdf") << "rapor-2026.pdf";
}

void ReportScreenTest::exportSavesWithTheSearch()
{
    QFETCH(int, entry);
    QFETCH(QString, search);
    QFETCH(QByteArray, disposition);
    QFETCH(QByteArray, query);
    QFETCH(QString, savedName);
    Fixture f;
    QTRY_VERIFY(f.idle());
    auto* button = findNamed<QToolButton>(f.screen, QStringLiteral("exportButton"));
    // The tour anchor has to refer to this very button, not merely to one that looks the same.
    QCOMPARE(TourAnchors::of(ReportAnchors::reportExport), static_cast<QWidget*>(button));
    QCOMPARE(button->accessibleName(), QStringLiteral("Dışa Aktar"));
    QCOMPARE(button->toolTip(), QStringLiteral("Dışa Aktar"));
    if (!disposition.isEmpty()) f.exportAnswer.withHeader("Content-Disposition", disposition);
    // Keeps the export running long enough for the busy state to be seen below.
    f.exportAnswer.delayed(300);
    // Edited without a search: the export still takes the field's text.
    replaceText(f.screen, QStringLiteral("reportSearch"), search);

    clickNamed(f.screen, QStringLiteral("exportButton"));
    BottomSheet* sheet = f.sheet();
    QVERIFY(sheet);
    QCOMPARE(textOf(sheet, QStringLiteral("sheetHeading")), QStringLiteral("Raporu Dışa Aktar"));
    QCOMPARE(textOf(sheet, QStringLiteral("exportPdf")), QStringLiteral("PDF İndir / Paylaş"));
    QCOMPARE(textOf(sheet, QStringLiteral("exportXlsx")), QStringLiteral("Excel İndir / Paylaş"));
    QTest::mouseClick(sheet->entryButton(entry), Qt::LeftButton);
    QTRY_VERIFY(f.screen->isExporting());
    // The busy sign takes the button's place, so no second export can be started from it
    // meanwhile.
    QVERIFY(!button->isVisible());
    QVERIFY(findNamed<QWidget>(f.screen, QStringLiteral("exportBusy"))->isVisible());
    const QString folder = f.home.filePath(QStringLiteral("Downloads"));
    const QString path = QDir(folder).filePath(savedName);
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedildi: ") + QDir::toNativeSeparators(path));
    QCOMPARE(f.host.messages->currentDuration(), std::chrono::milliseconds(8000));
    const QList<StubRequest> exports = f.stub.requests("GET", QStringLiteral("/reports/animals/export"));
    QCOMPARE(exports.size(), 1);
    QCOMPARE(exports.first().rawQuery, query);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The bytes are written as received. The Excel row gets the same PDF text, so the content is
    // not checked against the format.
    QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 rapor"));
    QVERIFY(!f.screen->isExporting());
    QVERIFY(button->isVisible());
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("exportBusy"))->isVisible());
    // The message's action passes on the folder, not the path of the saved file.
    clickNamed(f.host.messages, QStringLiteral("transientMessageAction"));
    QCOMPARE(f.revealed, QStringList{QDir::toNativeSeparators(folder)});
    QCOMPARE(f.lists().size(), 1);  // neither the edit nor the export reloaded the list
}

// Shows the two ways an export ends without a file: the sheet is dismissed, or the service
// refuses.
void ReportScreenTest::exportFailureAndDismissal()
{
    Fixture f;
    QTRY_VERIFY(f.idle());
    // Dismissed: nothing is asked.
    clickNamed(f.screen, QStringLiteral("exportButton"));
    // Dismissing may delete the sheet, and a QPointer then reads as null instead of dangling; the
    // wait below accepts either a deleted or a hidden sheet.
    QPointer<BottomSheet> sheet = f.sheet();
    QVERIFY(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet || !sheet->isVisible());
    QTest::qWait(50);
    QVERIFY(f.stub.requests("GET", QStringLiteral("/reports/animals/export")).isEmpty());
    QVERIFY(!f.screen->isExporting());

    f.exportAnswer = StubResponse::json(500, {{"message", "PDF oluşturulamadı"}});
    clickNamed(f.screen, QStringLiteral("exportButton"));
    sheet = f.sheet();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->entryButton(1), Qt::LeftButton);
    // The service's text is shown unaltered after the prefix, so it speaks of PDF although entry
    // 1, Excel, was chosen.
    QTRY_COMPARE(f.message(), QStringLiteral("Rapor indirilemedi: Exception: PDF oluşturulamadı"));
    QVERIFY(!f.screen->isExporting());
    QVERIFY(findNamed<QToolButton>(f.screen, QStringLiteral("exportButton"))->isVisible());
    // The folder may be missing or present, but a failed export must leave no file in it.
    QVERIFY(!QDir(f.home.filePath(QStringLiteral("Downloads"))).exists() ||
            QDir(f.home.filePath(QStringLiteral("Downloads"))).entryList(QDir::Files).isEmpty());
}

void ReportScreenTest::aCardOpensTheAnimal()
{
    Fixture f;
    QTRY_VERIFY(f.idle() && f.cards() == 50);
    QWidget* card = findNamed<QWidget>(f.screen, QStringLiteral("reportCard_a3"));
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton);
    // Depth 2 means the report screen with the detail page above it; popping returns to the same
    // screen, whose cards are then used again.
    QTRY_COMPARE(f.host.stack->depth(), 2);
    auto* detail = qobject_cast<AnimalDetailScreen*>(f.host.stack->top());
    QVERIFY(detail);
    QCOMPARE(detail->animalId(), QStringLiteral("a3"));
    f.host.stack->pop();
    QTRY_COMPARE(f.host.stack->depth(), 1);
    // From the keyboard as well.
    card = findNamed<QWidget>(f.screen, QStringLiteral("reportCard_a5"));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    QTRY_COMPARE(f.host.stack->depth(), 2);
    QCOMPARE(qobject_cast<AnimalDetailScreen*>(f.host.stack->top())->animalId(), QStringLiteral("a5"));
    f.host.stack->pop();
    QTest::qWait(50);
    QCOMPARE(f.lists().size(), 1);  // closed without a change: the list stays as it was
}

// Supplies main() with an application object and runs the test class. The moc output is included
// after it because a class with Q_OBJECT that is defined in a .cpp file needs its generated code
// in the same unit.
QTEST_MAIN(ReportScreenTest)
#include "test_report_screen.moc"
