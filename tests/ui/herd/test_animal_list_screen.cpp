// The animal list: paging as the scroll nears the end, filters, search, states and the detail pane.
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "herd_fixtures.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_list_model.h"
#include "screens/herd/animal_list_screen.h"
#include "screens/herd/herd_summary_card.h"
#include "core/dates.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/error_state.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Serves a herd of `total` animals page by page, and its stats.
void serveHerd(HttpStub& stub, int total)
{
    // total is captured by value because the handler runs long after serveHerd() has returned.
    // Requests outside the two paths get nullopt, which leaves them without an answer from this
    // handler.
    stub.setHandler([total](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.method == "GET" && r.path == QLatin1String("/animals"))
            return StubResponse::json(200, herdPage(total, pageOf(r)));
        if (r.method == "GET" && r.path == QLatin1String("/animals/stats"))
            return StubResponse::json(200, statsJson(total));
        return std::nullopt;
    });
}

// The pages in the order they were asked for, repeats included: a failed second page that is read
// again gives 1, 2, 2. The tests use it to show both which pages were read and that none was read
// too often.
QList<int> requestedPages(const HttpStub& stub)
{
    QList<int> pages;
    for (const StubRequest& r : stub.requests("GET", QStringLiteral("/animals"))) pages << pageOf(r);
    return pages;
}

// The maximum is read at the moment of the call, so rows laid out later move the end further down.
// QScrollBar signals a change of value and not a repeated set, so calling this at the very end
// triggers nothing new.
void scrollToEnd(AnimalListScreen* screen)
{
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// True when neither a first page nor a further page is being read. It does not tell whether a read
// has happened or succeeded, so the tests pair it with a request count or an item count.
bool isIdle(const AnimalListScreen* screen) { return !screen->state().loading && !screen->state().loadingMore; }

}  // namespace

// Each test serves a herd from its own stub and opens the screen in its own host. Stub, client and
// host are declared in that order, so the host is destroyed first, while the client its screens
// refer to still exists.
class AnimalListScreenTest : public QObject {
    Q_OBJECT

private slots:
    // The card paints a running withdrawal beside the number; a screen reader hears the same, and
    // an end already past (a list read before midnight) is not said.
    void aRowSaysItsRunningWithdrawal()
    {
        const QDate today = QDate::currentDate();
        Animal running = Animal::fromJson(animalJson(1));
        // The last day counts as running: an end of today is still spoken. The second animal ended
        // yesterday, which is the nearest date that must be left out.
        running.milkWithdrawalUntil = today;
        running.meatWithdrawalUntil = today.addDays(20);
        Animal ended = Animal::fromJson(animalJson(2));
        ended.milkWithdrawalUntil = today.addDays(-1);
        AnimalListModel model;
        model.replaceAll({running, ended}, false);
        // The expected text goes through the same untilTrDate() helper instead of a fixed string,
        // since the dates move with the clock. The milk part comes before the meat part.
        QCOMPARE(model.data(model.index(0), Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Hayvan No: 1, Süt: ") + untilTrDate(today) + QStringLiteral(", Kesim: ") +
                     untilTrDate(today.addDays(20)));
        QCOMPARE(model.data(model.index(1), Qt::AccessibleTextRole).toString(), QStringLiteral("Hayvan No: 2"));
    }

    // Qt Test runs this before the first test function, wherever it is declared in the class.
    void initTestCase() { applyAppTheme(*qApp); }

    void aMessageLeavesTheAddButtonFree()
    {
        HttpStub stub;
        serveHerd(stub, 3);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        // Positions mean something only after the window has been shown and laid out, so the test
        // waits for that before measuring.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* add = findNamed<QPushButton>(screen, QStringLiteral("animalAdd"));
        QVERIFY(add && add->isVisible());
        // A long text makes the message large, which is the case where it could reach the button.
        TransientMessages::showFor(screen,
                                   QStringLiteral("Hayvan silinemedi: Exception: Sunucu hatası. Lütfen "
                                                  "birazdan tekrar deneyin; sorun sürerse bize yazın."));
        QTRY_VERIFY(host.messages->isVisible());
        // Both rectangles are mapped into the host's coordinates; the two widgets have different
        // parents, so their own positions could not be compared.
        const QRect message(host.messages->mapTo(&host, QPoint(0, 0)), host.messages->size());
        const QRect button(add->mapTo(&host, QPoint(0, 0)), add->size());
        QVERIFY2(!message.intersects(button), "the message covers \"Hayvan Ekle\"");
    }

    // A herd of 120 at 50 a page takes three pages: 50, 50 and 20. The test walks through them and
    // checks the state, the model's extra rows and the requests at each step.
    void pagesLoadAsTheScrollNearsTheEnd()
    {
        HttpStub stub;
        serveHerd(stub, 120);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));

        QTRY_COMPARE(screen->state().items.size(), 50);
        QCOMPARE(stub.requests("GET", "/animals").first().rawQuery, QByteArray("page=1&limit=50"));
        // With 70 animals still to come the model ends in a progress row, which has to disappear
        // once the last page is in.
        QVERIFY(screen->model()->hasProgressRow());
        QCOMPARE(requestedPages(stub), QList<int>{1});  // the first screenful asks for nothing more

        // The view lays out the new rows a moment after they arrive; scroll again until it has.
        QTRY_VERIFY((scrollToEnd(screen), screen->state().items.size() == 100));
        QCOMPARE(stub.requests("GET", "/animals").last().rawQuery, QByteArray("page=2&limit=50"));
        // 100 of 120 animals are loaded, so there is still a page to ask for.
        QVERIFY(screen->state().hasMore);

        // The last page brings 20 animals. The comma expression scrolls again at every try and
        // lets the item count decide, because the end moves as rows are laid out.
        QTRY_VERIFY((scrollToEnd(screen), screen->state().items.size() == 120));
        // The items and the loading flag are separate parts of the state, so the test waits for
        // the flag before it reads the rest.
        QTRY_VERIFY(isIdle(screen));
        QCOMPARE(screen->state().page, 3);
        QVERIFY(!screen->state().hasMore);
        QVERIFY(!screen->model()->hasProgressRow());
        QCOMPARE(screen->model()->rowCount(), 121);  // 120 cards and the free space under them
        // The animals take rows 0 to 119, so row 120 is the first one after them.
        QCOMPARE(screen->model()->kindAt(120), AnimalListModel::RowKind::Footer);

        // At the end of a complete list a further scroll must not ask for page 4. The short wait
        // gives a wrong request time to arrive.
        scrollToEnd(screen);
        QTest::qWait(50);
        QCOMPARE(requestedPages(stub), (QList<int>{1, 2, 3}));
        // Row 119 holding number 120 shows that the pages were appended in order, with nothing
        // repeated or skipped.
        QCOMPARE(screen->model()->animalAt(119)->animalNo, QStringLiteral("120"));
    }

    // An empty page 2 arrives although the total still says 120. Going by the total alone, 50 of
    // 120 would mean more to come and the list would keep asking, so an empty later page has to
    // end the paging.
    void anEmptyPageEndsPagingOnlyAfterTheFirst()
    {
        HttpStub stub;
        stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path != QLatin1String("/animals")) return std::nullopt;
            if (pageOf(r) == 1) return StubResponse::json(200, herdPage(120, 1));
            return StubResponse::json(200,
                                      {{"data", json::array()}, {"total", 120}, {"page", pageOf(r)}, {"limit", 50}});
        });
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        QTRY_COMPARE(screen->state().items.size(), 50);
        scrollToEnd(screen);
        // The request is counted when it reaches the stub, which is before the screen has dealt
        // with the answer; the wait for idle after it closes that gap.
        QTRY_COMPARE(requestedPages(stub).size(), 2);
        QTRY_VERIFY(isIdle(screen));
        QVERIFY(!screen->state().hasMore);
        QVERIFY(!screen->model()->hasProgressRow());
        // A second scroll shows that the end is remembered and that the empty page is not asked
        // for again.
        scrollToEnd(screen);
        QTest::qWait(50);
        QCOMPARE(requestedPages(stub).size(), 2);

        // The first page trusts the total alone.
        HttpStub first;
        // No rows but a total of 7: on page 1, 0 of 7 loaded still counts as more to come.
        first.on("GET", "/animals",
                 StubResponse::json(200, {{"data", json::array()}, {"total", 7}, {"page", 1}, {"limit", 50}}));
        ApiClient firstApi(first.origin(), QStringLiteral("tok"));
        ScreenHost firstHost;
        auto* firstScreen = firstHost.open(new AnimalListScreen(firstApi));
        // The request count keeps the wait from passing on a screen that has not read anything
        // yet.
        QTRY_VERIFY(!firstScreen->state().loading && first.requests("GET", "/animals").size() == 1);
        QVERIFY(firstScreen->state().hasMore);
    }

    void aFailedNextPageSaysSoAndRetriesOnTheNextScroll()
    {
        HttpStub stub;
        // The handler refers to this variable, so the test can let page 2 succeed later without
        // installing a new handler.
        bool failPage2 = true;
        stub.setHandler([&failPage2](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path != QLatin1String("/animals")) return std::nullopt;
            if (pageOf(r) == 2 && failPage2) return serviceError(500, "Sunucu hatası");
            return StubResponse::json(200, herdPage(120, pageOf(r)));
        });
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        QTRY_COMPARE(screen->state().items.size(), 50);
        scrollToEnd(screen);
        // A failed further page is told in a passing message; the cards already loaded stay in
        // place.
        QTRY_VERIFY(host.messages->isShowing());
        QCOMPARE(host.messages->currentText(), QStringLiteral("Daha fazla hayvan yüklenemedi, tekrar deneyin."));
        QCOMPARE(host.messages->currentDuration(), std::chrono::milliseconds(4000));
        // The failure changes nothing in the list: 50 items, more to come, and no error in the
        // state, since that would stand for a failed first page.
        QCOMPARE(screen->state().items.size(), 50);
        QVERIFY(screen->state().hasMore);
        QVERIFY(!screen->state().error);

        failPage2 = false;
        QScrollBar* bar = screen->listView()->verticalScrollBar();
        // One step short of the end. After the failed read the bar may still be at its maximum,
        // where setting the same value again would signal nothing and start no retry.
        bar->setValue(bar->maximum() - 1);
        QTRY_COMPARE(screen->state().items.size(), 100);
        // The retry asks for page 2 again and not for page 3, so the page number moves on only
        // after a page has arrived.
        QCOMPARE(requestedPages(stub), (QList<int>{1, 2, 2}));
    }

    // The query is compared byte for byte, so the order counts too: the filter comes first, then
    // page and limit. Page 1 in every row shows that a chip starts the list again from the top.
    void filterChipsSendTheirQuery_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("Buzağı") << "filter_CALF" << QByteArray("category=CALF&page=1&limit=50");
        QTest::newRow("Düve") << "filter_HEIFER" << QByteArray("category=HEIFER&page=1&limit=50");
        QTest::newRow("Anaç") << "filter_BREEDING_COW" << QByteArray("category=BREEDING_COW&page=1&limit=50");
        QTest::newRow("Kuru Dönem: its own key, no category")
            << "filter_DRY_PERIOD" << QByteArray("dryPeriod=true&page=1&limit=50");
        QTest::newRow("Besi") << "filter_FATTENING" << QByteArray("category=FATTENING&page=1&limit=50");
        QTest::newRow("Arınma Süresinde") << "filter_WITHDRAWAL" << QByteArray("withdrawal=any&page=1&limit=50");
        // The chip for the whole herd sends no filter key at all, which makes its query the same
        // as that of the first load.
        QTest::newRow("Tümü") << "filter_ALL" << QByteArray("page=1&limit=50");
    }
    void filterChipsSendTheirQuery()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, query);
        HttpStub stub;
        serveHerd(stub, 3);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        // Both first reads must have reached the stub before the click; the counts below start
        // from one list request and one stats request.
        QTRY_VERIFY(isIdle(screen) && stub.requests("GET", "/animals/stats").size() == 1);

        clickNamed(screen, chip);
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), 2);
        QCOMPARE(stub.requests("GET", "/animals").last().rawQuery, query);
        QTRY_COMPARE(stub.requests("GET", "/animals/stats").size(), 2);  // a reload reads the summary anew
        QVERIFY(findNamed<QPushButton>(screen, chip)->isChecked());

        // Choosing the selected chip again reloads too, and keeps it selected.
        clickNamed(screen, chip);
        // The third request carries the same query as the second, so a repeated click is a reload
        // and not a switch back to the unfiltered list.
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), 3);
        QCOMPARE(stub.requests("GET", "/animals").last().rawQuery, query);
        QVERIFY(findNamed<QPushButton>(screen, chip)->isChecked());
    }

    void searchRunsOnEnterAndOnClearButNotWhileTyping()
    {
        HttpStub stub;
        serveHerd(stub, 3);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        QTRY_VERIFY(isIdle(screen) && stub.requests("GET", "/animals").size() == 1);

        // The text ends in a blank on purpose, to show below that the search is sent as typed.
        typeInto(screen, QStringLiteral("animalSearch"), QStringLiteral("12 "));
        // Typing must send nothing, which can be checked only by giving a request the time to
        // arrive.
        QTest::qWait(50);
        QCOMPARE(stub.requests("GET", "/animals").size(), 1);

        // Return starts the search. In the query the blank is written as a plus sign, so "12 "
        // becomes "12+".
        QTest::keyClick(findNamed<QLineEdit>(screen, QStringLiteral("animalSearch")), Qt::Key_Return);
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), 2);
        const StubRequest searched = stub.requests("GET", "/animals").last();
        QCOMPARE(searched.rawQuery, QByteArray("search=12+&page=1&limit=50"));  // the trailing blank goes too

        auto* clear = findNamed<QToolButton>(screen, QStringLiteral("animalSearchClear"));
        QVERIFY(clear);
        QCOMPARE(clear->toolTip(), QStringLiteral("Temizle"));
        // The clear button empties the field and reloads at once, with no Return needed; the
        // search key disappears from the query.
        clickNamed(screen, QStringLiteral("animalSearchClear"));
        QCOMPARE(textOf(screen, QStringLiteral("animalSearch")), QString());
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), 3);
        QCOMPARE(stub.requests("GET", "/animals").last().rawQuery, QByteArray("page=1&limit=50"));
    }

    // An empty list has two meanings. Without a filter the farm has no animals and the hint points
    // to the add button; with a chip or a search the hint is to loosen the filter. The last row
    // shows that the chip for the whole herd does not count as a filter.
    void emptyStatesTellFilteredFromEmpty_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("Henüz hayvan kaydı yok");
        const QString noneHint = QStringLiteral("Sağ alttaki + düğmesiyle ilk hayvanı ekleyin.");
        const QString filtered = QStringLiteral("Bu filtreye uyan hayvan yok");
        const QString filteredHint = QStringLiteral("Farklı bir filtre seçin veya aramayı temizleyin.");
        QTest::newRow("nothing at all") << QString() << QString() << none << noneHint;
        QTest::newRow("a search, no chip") << QString() << QStringLiteral("99") << filtered << filteredHint;
        QTest::newRow("a chip") << QStringLiteral("filter_HEIFER") << QString() << filtered << filteredHint;
        QTest::newRow("back to Tümü") << QStringLiteral("filter_ALL") << QString() << none << noneHint;
    }
    void emptyStatesTellFilteredFromEmpty()
    {
        QFETCH(QString, chip);
        QFETCH(QString, search);
        QFETCH(QString, title);
        QFETCH(QString, message);
        HttpStub stub;
        // A herd of 0 makes every query come back empty, so the wording depends on the filter
        // alone.
        serveHerd(stub, 0);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        QTRY_VERIFY(isIdle(screen) && stub.requests("GET", "/animals").size() == 1);
        if (!chip.isEmpty()) clickNamed(screen, chip);
        if (!search.isEmpty()) {
            typeInto(screen, QStringLiteral("animalSearch"), search);
            QTest::keyClick(findNamed<QLineEdit>(screen, QStringLiteral("animalSearch")), Qt::Key_Return);
        }
        // The first load is one request, and a chip or a search adds a second. The row with
        // neither expects 1.
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), chip.isEmpty() && search.isEmpty() ? 1 : 2);
        // The stub has counted the request by now, but the screen may still be waiting for its
        // answer, and the empty state depends on that answer.
        QTRY_VERIFY(isIdle(screen));
        auto* empty = findNamed<EmptyState>(screen, QStringLiteral("animalListEmpty"));
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->title(), title);
        QCOMPARE(empty->message(), message);
    }

    void aFailedFirstPageShowsTheErrorStateWithRetry()
    {
        HttpStub stub;
        // The answers are used in turn: the failure for the first load, the two animals for the
        // retry.
        stub.on("GET", "/animals", serviceError(500, "Sunucuya ulaşılamadı."));
        stub.on("GET", "/animals", StubResponse::json(200, herdPage(2, 1)));
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        ErrorState* error = nullptr;
        // The widget is looked up again at each try, and the pointer is kept from the try that
        // found it visible.
        QTRY_VERIFY((error = findNamed<ErrorState>(screen, QStringLiteral("animalListError"))) && error->isVisible());
        // The state keeps the full error text with its "Exception: " prefix, while the error view
        // shows the sentence without it.
        QCOMPARE(error->message(), QStringLiteral("Sunucuya ulaşılamadı."));
        QCOMPARE(*screen->state().error, QStringLiteral("Exception: Sunucuya ulaşılamadı."));

        // The retry has to clear the error and bring the list view back in place of the error
        // state, as the checks below confirm.
        QTest::mouseClick(error->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->state().items.size(), 2);
        QVERIFY(!screen->state().error);
        QVERIFY(screen->listView()->isVisible());
    }

    void summaryShowsTheHerdOrNothing()
    {
        HttpStub stub;
        serveHerd(stub, 24);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        auto* summary = findNamed<HerdSummaryCard>(screen, QStringLiteral("herdSummary"));
        QTRY_VERIFY(summary->isVisible());
        // The labels hold rich text, and the text is read back with its tags. contains() is used
        // because the caption around the number is not part of the check. The calves are split by
        // sex: 3 in all, 2 female and 1 male.
        QVERIFY(textOf(summary, QStringLiteral("summaryCalf")).contains(QStringLiteral("<b>3 (2♀ 1♂)</b>")));
        // The dry cows are given as a note in brackets beside the 10 breeding cows.
        QVERIFY(textOf(summary, QStringLiteral("summaryBreedingCow")).contains(QStringLiteral("<b>10 (kuru: 2)</b>")));
        QVERIFY(textOf(summary, QStringLiteral("summaryHeifer")).contains(QStringLiteral("<b>4</b>")));
        QVERIFY(textOf(summary, QStringLiteral("summaryFattening")).contains(QStringLiteral("<b>5</b>")));
        QCOMPARE(textOf(summary, QStringLiteral("summaryScope")), QStringLiteral("Yalnızca yaşayan hayvanlar sayılır."));

        // A second screen whose list loads while its stats fail. The summary is an extra: without
        // numbers the card stays hidden, and the failure is not reported as an error of the list.
        HttpStub failing;
        failing.on("GET", "/animals", StubResponse::json(200, herdPage(2, 1)));
        failing.on("GET", "/animals/stats", serviceError(500, "x"));
        ApiClient failingApi(failing.origin(), QStringLiteral("tok"));
        ScreenHost failingHost;
        auto* failingScreen = failingHost.open(new AnimalListScreen(failingApi));
        QTRY_VERIFY(failing.requests("GET", "/animals/stats").size() == 1 && isIdle(failingScreen));
        // The stats request is counted before its failure reaches the screen, so the screen gets a
        // moment to handle it.
        QTest::qWait(30);
        QVERIFY(!findNamed<HerdSummaryCard>(failingScreen, QStringLiteral("herdSummary"))->isVisible());
        QVERIFY(!failingScreen->state().error);  // the list is unaffected
    }

    // F5 and Ctrl+R read the list again and leave the summary alone, unlike a filter chip, which
    // reads both. One stats request for three list requests is the proof.
    void keyboardRefreshReadsTheListButNotTheSummary()
    {
        HttpStub stub;
        serveHerd(stub, 3);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        QTRY_VERIFY(isIdle(screen) && stub.requests("GET", "/animals").size() == 1);
        // Key handling in Qt depends on the active window and the focus, so both are set before
        // the keys are sent to the list view.
        host.activateWindow();
        screen->listView()->setFocus();
        QTest::keyClick(screen->listView(), Qt::Key_F5);
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), 2);
        QTest::keyClick(screen->listView(), Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), 3);
        QCOMPARE(stub.requests("GET", "/animals/stats").size(), 1);
    }

    void aLateAnswerOfAnEarlierQueryIsDropped()
    {
        HttpStub stub;
        stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path != QLatin1String("/animals")) return std::nullopt;
            // The query without a category is the first load. Its answer is held back for 400 ms,
            // so that the filtered one, asked for later, arrives earlier.
            if (!r.query().hasQueryItem(QStringLiteral("category")))
                return StubResponse::json(200, herdPage(3, 1)).delayed(400);
            return StubResponse::json(200, {{"data", {animalJson(77)}}, {"total", 1}, {"page", 1}, {"limit", 50}});
        });
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        // Clicked without waiting for the first load, so that its request is still running when
        // the query changes.
        clickNamed(screen, QStringLiteral("filter_CALF"));
        // The filtered answer holds one animal, number 77, which is not among the three of the
        // unfiltered herd; a mix-up would show in the count or in the number.
        QTRY_COMPARE(screen->state().items.size(), 1);
        QTest::qWait(600);  // the unfiltered answer arrives meanwhile and must not be mixed in
        QCOMPARE(screen->state().items.size(), 1);
        QCOMPARE(screen->state().items.first().animalNo, QStringLiteral("77"));
    }

    void aCardOpensItsDetailAndADeletionEmptiesThePane()
    {
        HttpStub stub;
        stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == QLatin1String("/animals")) return StubResponse::json(200, herdPage(3, 1));
            if (r.path == QLatin1String("/animals/stats")) return StubResponse::json(200, statsJson(3));
            if (r.path == QLatin1String("/reports/animals/a2")) return StubResponse::json(200, reportJson("a2"));
            // The method is checked here because the DELETE below uses the same path. Without the
            // check the deletion would be answered with the animal itself.
            if (r.method == "GET" && r.path == QLatin1String("/animals/a2"))
                return StubResponse::json(200, animalJson(2));
            if (r.method == "DELETE") return StubResponse::text(204, {});
            return std::nullopt;
        });
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        // With nothing selected the detail pane holds an empty state that tells the user what to
        // do.
        auto* empty = qobject_cast<EmptyState*>(screen->detailContent());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Bir hayvan seçin"));
        QCOMPARE(empty->message(), QStringLiteral("Soldaki listeden bir kayda tıklayın; detayı burada açılır."));
        QTRY_COMPARE(screen->state().items.size(), 3);

        QListView* list = screen->listView();
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the list view. Row 1 is the second card, the animal a2.
        const QRect second = list->visualRect(screen->model()->index(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(screen->selectedId(), QStringLiteral("a2"));
        // The model is told about the selection as well, so the card can be painted as selected.
        QVERIFY(screen->model()->index(1).data(AnimalListModel::SelectedRole).toBool());
        auto* detail = qobject_cast<AnimalDetailScreen*>(screen->detailContent());
        QVERIFY(detail);
        QCOMPARE(detail->animalId(), QStringLiteral("a2"));

        // Clicking the same card keeps the same detail; a reload keeps the selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        // The same pointer means that the page was kept and not built again for the same animal.
        QCOMPARE(screen->detailContent(), detail);
        // A reload replaces the items, yet the open detail must survive it.
        screen->reload();
        QTRY_VERIFY(isIdle(screen) && screen->state().items.size() == 3);
        QCOMPARE(screen->detailContent(), detail);

        // The report has to be in before the deletion starts. The counts are taken after that, so
        // the earlier reads and the reload do not disturb the comparison.
        QTRY_COMPARE(detail->reportLoad(), AnimalDetailScreen::Load::Loaded);
        const int listReads = int(stub.requests("GET", "/animals").size());
        const int statsReads = int(stub.requests("GET", "/animals/stats").size());
        detail->findChild<QAction*>(QStringLiteral("animalDelete"))->trigger();
        ConfirmDialog* dialog = nullptr;
        // The dialog is created by the action, so it is searched for until it is there and
        // visible.
        QTRY_VERIFY((dialog = host.findChild<ConfirmDialog*>()) && dialog->isVisible());
        // Confirms the deletion; the DELETE request is expected after this press.
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        QTRY_COMPARE(stub.requests("DELETE", "/animals/a2").size(), 1);
        // The detail of the deleted animal must not stay open: the pane goes back to its empty
        // state and the selection is dropped.
        QTRY_VERIFY(qobject_cast<EmptyState*>(screen->detailContent()));
        QVERIFY(!screen->selectedId());
        // One more read of the list and one of the stats, since a deletion changes both the cards
        // and the numbers in the summary.
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), listReads + 1);
        QTRY_COMPARE(stub.requests("GET", "/animals/stats").size(), statsReads + 1);
    }

    // The list does not ask whether the form saved something: leaving the form is enough to read
    // the list and the summary again.
    void theAddButtonOpensTheFormAndReloadsWhenItCloses()
    {
        HttpStub stub;
        serveHerd(stub, 3);
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalListScreen(api));
        QTRY_VERIFY(isIdle(screen) && stub.requests("GET", "/animals").size() == 1);
        auto* add = findNamed<QPushButton>(screen, QStringLiteral("animalAdd"));
        QCOMPARE(add->text(), QStringLiteral("Hayvan Ekle"));
        QVERIFY(findNamed<QWidget>(screen, QStringLiteral("animalFilters")));
        clickNamed(screen, QStringLiteral("animalAdd"));
        // The form is pushed over the list as a page of its own, so the depth rises from 1 to 2.
        QTRY_COMPARE(host.stack->depth(), 2);
        QCOMPARE(host.stack->top()->objectName(), QStringLiteral("animalFormScreen"));
        host.stack->pop();  // back without saving: the list reloads all the same
        QTRY_COMPARE(stub.requests("GET", "/animals").size(), 2);
        QCOMPARE(stub.requests("GET", "/animals/stats").size(), 2);
    }
};

// Supplies main() with a QApplication. The .moc include has to follow because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_MAIN(AnimalListScreenTest)
#include "test_animal_list_screen.moc"
