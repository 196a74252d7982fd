// The onboarding pages: their content, turning pages, closing, the tour button, where they open
// from; and the onboarding flags in the preferences.
#include <QAccessible>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "core/api/api_client.h"
#include "http_stub.h"
#include "notifications/notifications_hub.h"
#include "screen_host.h"
#include "screens/app_features.h"
#include "screens/help/onboarding_pages.h"
#include "screens/help/onboarding_screen.h"
#include "screens/help/onboarding_store.h"
#include "screens/shell/home_shell.h"
#include "task_runner.h"
#include "ui_kit/icons.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// The onboarding pages over a first page, as the app opens them.
struct Opened {
    ScreenHost host;
    OnboardingScreen* screen;
    int tours = 0;
    // -1 means that the tour has not run; a real depth is at least 1, as the first page stays on
    // the stack.
    int depthWhenTourRan = -1;

    explicit Opened(bool withTour)
    {
        // Gives the stack a first page, so that closing the onboarding pages brings the depth from
        // 2 to 1.
        host.open(new QWidget);
        // Left empty without a tour, and the screen then has no tour button.
        std::function<void()> tour;
        if (withTour)
            tour = [this] {
                ++tours;
                // Read inside the callback, because afterwards the depth would no longer tell
                // which came first, the closing or the tour.
                depthWhenTourRan = host.stack->depth();
            };
        screen = new OnboardingScreen(tour);
        host.stack->push(screen);
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // An inactive window may have no focus widget, and key() sends its keys to that widget
        // first.
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // Handles what is still queued from the showing, before a test clicks or types.
        QCoreApplication::processEvents();
    }

    // The screen while it is open, else null (it is deleted later once closed).
    bool open() const { return host.stack->depth() == 2 && host.stack->top() == screen; }
    QString counter() const { return textOf(screen, QStringLiteral("onboardingCounter")); }
    QString mainButton() const { return textOf(screen, QStringLiteral("onboardingNext")); }
    void press(const QString& name) { clickNamed(screen, name); }
    // Sent to the widget that has the focus, as a real key press would be, so the keys must work
    // from there too. Without one the screen gets them.
    void key(Qt::Key key) { QTest::keyClick(screen->focusWidget() ? screen->focusWidget() : screen, key); }
    // A page turn is animated. Geometry and visibility are final after the slide, while the
    // counter changes at once.
    bool settled() const { return !screen->isSliding(); }
};

// Every key of the user's preferences (redirected to a temporary folder for this test).
QStringList preferenceKeys() { return QSettings(QSettings::UserScope, "Koravel", "Koravel").allKeys(); }

// Reads a property set on the label instead of its text. A label without that property gives an
// empty string, so the comparison fails.
QString plainText(const QWidget* label) { return label->property("plainText").toString(); }

}  // namespace

// The page tests use Opened, those that start from the main window use SignedIn, and the flag
// tests write to ini files of their own. The shared preferences are not emptied between tests, so
// a test that wrote to them would break the checks that nothing is stored.
class OnboardingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesSayWhatEachPartDoes_data();
    void pagesSayWhatEachPartDoes();
    void counterAndMainButtonFollowThePage_data();
    void counterAndMainButtonFollowThePage();
    void backFromTheLastPageMakesItNextAgain();
    void ileriSlidesAndTheFirstAndLastPagesStop();
    void draggingTurnsPages_data();
    void draggingTurnsPages();
    void sidewaysWheelTurnsPages();
    void waysOutCloseThePageAndWriteNothing_data();
    void waysOutCloseThePageAndWriteNothing();
    void tourButtonOnlyWithAnAction();
    void tourButtonClosesThenRunsTheTourOnce();
    void controlsAreNamedAndThePageIsAnnounced();
    void moreMenuOpensThePagesWithTheTour();
    void mainScreensHelpOpensThePagesWithoutTheTour_data();
    void mainScreensHelpOpensThePagesWithoutTheTour();

    void hintKeyNamesTheScreen_data();
    void hintKeyNamesTheScreen();
    void flagsReadWhatIsStored_data();
    void flagsReadWhatIsStored();
    void markingMakesOnlyItsFlagTrue();

private:
    QTemporaryDir _preferences;
};

void OnboardingTest::initTestCase()
{
    QVERIFY(_preferences.isValid());
    // The path is kept for each format, so both are set, and before anything reads the
    // preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _preferences.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _preferences.path());
    // A key found here would mean that the redirection is not in force and the tests are reading
    // other preferences.
    QVERIFY(preferenceKeys().isEmpty());
}

void OnboardingTest::pagesSayWhatEachPartDoes_data()
{
    // Counts from 0, while the row names count from 1: row "7" is index 6. A row gives the first
    // point in full and the number of points; the rest are compared with the page on screen.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("firstPoint");
    QTest::addColumn<int>("points");
    QTest::newRow("1") << 0 << "KRVL’ye Hoş Geldiniz"
                       << "Koravel; hayvanlarınızı, aşılarını, üreme takvimini ve finansı tek yerden yönetmenizi "
                          "sağlar. Burada her bölümün ne işe yaradığı yazılı olarak özetlenir; uygulamayı gezerek "
                          "tanımak isterseniz “Daha → Rehberli Tur”u başlatın."
                       << "Soldaki menüde beş bölüm var: Hayvanlar, Finans, Raporlar, Verimlilik ve Daha." << 2;
    QTest::newRow("2") << 1 << "Hayvanlar"
                       << "“Hayvanlar” bölümünden sürünüzü kaydedin. Listenin sağ altındaki “+” düğmesiyle yeni "
                          "hayvan eklersiniz."
                       << "Hayvan No ve Küpe No ile her hayvanı benzersiz tanımlarsınız." << 5;
    QTest::newRow("3") << 2 << "Üreme Takibi"
                       << "Hayvan detayından tohumlama ve doğum olaylarını girin; sistem önemli tarihleri sizin "
                          "yerinize hesaplar ve hatırlatır."
                       << "Tohumlama tarihi + 283 gün → tahmini buzağılama tarihi." << 3;
    QTest::newRow("4") << 3 << "Aşı ve Vitaminler"
                       << "Önce “Daha” bölümünden aşı/vitamin türlerini (ad + tekrar aralığı) tanımlarsınız. "
                          "Sonra hayvana uyguladığınız tarihi girersiniz."
                       << "İlk uygulama tarihinden itibaren bir sonraki tarih otomatik hesaplanır." << 3;
    QTest::newRow("5") << 4 << "Finans Girişi"
                       << "“Finans” bölümünün üstündeki kartlardan veri girişi yaparsınız; panel gelir-gider ve "
                          "kâr/zararı özetler."
                       << "Süt Girişi: günlük süt miktarı, litre fiyatı, yağ/protein ve sağmal hayvan sayısı." << 4;
    QTest::newRow("6") << 5 << "Hayvan Başı Kazanç"
                       << "Süt Girişi’nde sağmal hayvan sayısını da yazarsanız uygulama bir hayvanın o gün size ne "
                          "kazandırdığını hesaplar. Tek yapmanız gereken aylık giderlerinizi (yem, elektrik, "
                          "işçilik…) “Giderler”e girmek."
                       << "Ayın giderleri (yem dahil) güne ve sağmal hayvana bölünür: günlük maliyet ve Yem payı / "
                          "Diğer giderler payı ayrı ayrı gösterilir."
                       << 8;
    QTest::newRow("7") << 6 << "Bildirimler"
                       << "Yaklaşan aşı, kuru dönem ve buzağılama tarihleri için hatırlatma alırsınız — her "
                          "bildirim “Hayvan No / Küpe No” ile gelir."
                       << "Sağ üstteki zil, okunmamış bildirimlerin sayısını gösterir; tıklayınca son bildirimler açılır." << 5;
}

void OnboardingTest::pagesSayWhatEachPartDoes()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, firstPoint);
    QFETCH(int, points);
    // The counters expected in the other tests end in "/ 7", so adding a page means changing them
    // as well.
    QCOMPARE(int(onboardingPages().size()), 7);
    const OnboardingPageData& data = onboardingPages().at(size_t(index));
    QCOMPARE(data.title, title);
    QCOMPARE(data.text, text);
    // Compared before first() is called, which needs a list that is not empty; a mismatch returns
    // from the test here.
    QCOMPARE(data.points.size(), points);
    QCOMPARE(data.points.first(), firstPoint);
    QVERIFY(hasAppIcon(data.icon));

    // What the page on screen says.
    OnboardingScreen screen;
    // The screen is neither shown nor put on a stack: its pages exist from the constructor on.
    QWidget* page = screen.page(index);
    QVERIFY(page);
    QCOMPARE(textOf(page, QStringLiteral("onboardingTitle")), title);
    QCOMPARE(plainText(findNamed(page, QStringLiteral("onboardingText"))), text);
    QStringList shown;
    // Gathers the points in the order of the page's children, so the comparison covers their
    // wording, number and order.
    for (QLabel* point : page->findChildren<QLabel*>(QStringLiteral("onboardingPoint"))) shown << plainText(point);
    QCOMPARE(shown, data.points);
}

void OnboardingTest::counterAndMainButtonFollowThePage_data()
{
    QTest::addColumn<QList<int>>("keys");  // pressed in order; İleri is Qt::Key_unknown
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("button");
    // No real key is tested under this value, so it can mark a click on the button within a list
    // of keys.
    const int ileri = Qt::Key_unknown;
    QTest::newRow("opened") << QList<int>{} << "1 / 7" << "İleri";
    QTest::newRow("İleri") << QList<int>{ileri} << "2 / 7" << "İleri";
    QTest::newRow("İleri x3") << QList<int>{ileri, ileri, ileri} << "4 / 7" << "İleri";
    // Six clicks lead from page 1 to page 7, where the button changes its text to "Bitir".
    QTest::newRow("İleri to the last") << QList<int>(6, ileri) << "7 / 7" << "Bitir";
    QTest::newRow("right, page down") << QList<int>{Qt::Key_Right, Qt::Key_PageDown} << "3 / 7" << "İleri";
    QTest::newRow("then left") << QList<int>{Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Left} << "2 / 7" << "İleri";
    QTest::newRow("page up at the first") << QList<int>{Qt::Key_PageUp} << "1 / 7" << "İleri";
    // Six of the nine presses reach the last page and the other three do nothing. The arrow key
    // does not close the pages there, unlike a click on the button.
    QTest::newRow("right past the last") << QList<int>(9, Qt::Key_Right) << "7 / 7" << "Bitir";
}

void OnboardingTest::counterAndMainButtonFollowThePage()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, counter);
    QFETCH(QString, button);
    Opened o(false);
    for (int key : keys) {
        // The marker becomes a click on the button; other values are sent as keys.
        if (key == Qt::Key_unknown)
            o.press(QStringLiteral("onboardingNext"));
        else
            o.key(Qt::Key(key));
    }
    // The steps above came without waiting for the slides, so a turn made while a page is still
    // sliding has to count too.
    QCOMPARE(o.counter(), counter);  // at once, while the page slides
    QCOMPARE(o.mainButton(), button);
    QTRY_VERIFY(o.settled());
    QCOMPARE(o.counter(), counter);
    // Takes the number before the first space: "4 / 7" gives 4, which is index 3 plus 1.
    QCOMPARE(o.screen->currentIndex() + 1, counter.section(QLatin1Char(' '), 0, 0).toInt());
    QVERIFY(o.screen->page(o.screen->currentIndex())->isVisible());
    // None of these rows may close the pages, not even the nine presses of the right arrow.
    QVERIFY(o.open());
}

void OnboardingTest::backFromTheLastPageMakesItNextAgain()
{
    Opened o(false);
    // Six clicks from the first page reach the seventh; one more would close the screen.
    for (int i = 0; i < 6; ++i) o.press(QStringLiteral("onboardingNext"));
    QTRY_VERIFY(o.settled());
    QCOMPARE(o.mainButton(), QStringLiteral("Bitir"));
    o.key(Qt::Key_Left);
    // Read at once, without waiting for the slide back to end.
    QCOMPARE(o.counter(), QStringLiteral("6 / 7"));
    QCOMPARE(o.mainButton(), QStringLiteral("İleri"));
    o.press(QStringLiteral("onboardingNext"));  // İleri again, not a close
    QVERIFY(o.open());
    QCOMPARE(o.mainButton(), QStringLiteral("Bitir"));
}

void OnboardingTest::ileriSlidesAndTheFirstAndLastPagesStop()
{
    Opened o(false);
    // Both pages can be had from the start; the one not on screen is hidden, not missing.
    QWidget* first = o.screen->page(0);
    QWidget* second = o.screen->page(1);
    QVERIFY(first->isVisible());
    QVERIFY(!second->isVisible());
    o.press(QStringLiteral("onboardingNext"));
    // Checked straight after the click, while the animation is still running.
    QVERIFY(o.screen->isSliding());
    QTRY_VERIFY(o.settled());
    // The second page fills the pager; the first has left it.
    QCOMPARE(second->geometry(), second->parentWidget()->rect());
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
}

void OnboardingTest::draggingTurnsPages_data()
{
    QTest::addColumn<int>("startPage");  // 0-based
    QTest::addColumn<int>("dx");         // the drag's horizontal distance, on the page's text
    QTest::addColumn<QString>("counter");
    QTest::newRow("to the left: next page") << 0 << -200 << "2 / 7";
    QTest::newRow("to the right: previous page") << 2 << 200 << "2 / 7";
    // A drag of 30 pixels is under the distance that turns a page, so the page goes back to its
    // place.
    QTest::newRow("too short: stays") << 0 << -30 << "1 / 7";
    // There is no page in that direction, so even a long drag leaves the first page where it was;
    // the next row does the same at the other end.
    QTest::newRow("right on the first: stays") << 0 << 200 << "1 / 7";
    QTest::newRow("left on the last: stays") << 6 << -200 << "7 / 7";
}

void OnboardingTest::draggingTurnsPages()
{
    QFETCH(int, startPage);
    QFETCH(int, dx);
    QFETCH(QString, counter);
    Opened o(false);
    for (int i = 0; i < startPage; ++i) o.key(Qt::Key_Right);
    // The text has to be at rest, because its position is used to work out the path of the drag.
    QTRY_VERIFY(o.settled());
    auto* text = findNamed(o.screen->page(startPage), QStringLiteral("onboardingText"));
    QVERIFY(text && text->isVisible());
    // Pressed on the text; the pointer then moves over the pager, which stays put while pages slide.
    auto* pager = findNamed(o.screen, QStringLiteral("onboardingPager"));
    // The centre of the text in the pager's coordinates. The press uses the same point in the
    // text's own coordinates, so the drag begins without a jump.
    const QPoint from = text->mapTo(pager, text->rect().center());
    QTest::mousePress(text, Qt::LeftButton, {}, text->rect().center());
    // Moves in four parts, as a hand would. For -200 the offsets are -50, -100, -150 and -200; for
    // -30 the integer division gives -7, -15, -22 and -30.
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(pager, from + QPoint(dx * step / 4, 0));
    // Released where the last move ended, so the release adds no distance.
    QTest::mouseRelease(pager, Qt::LeftButton, {}, from + QPoint(dx, 0));
    QTRY_VERIFY(o.settled());
    QCOMPARE(o.counter(), counter);
    const int index = counter.section(QLatin1Char(' '), 0, 0).toInt() - 1;
    // Holds for the rows that stay as well: a page dragged a little has to come back and fill the
    // pager exactly.
    QCOMPARE(o.screen->page(index)->geometry(), o.screen->page(index)->parentWidget()->rect());
}

void OnboardingTest::sidewaysWheelTurnsPages()
{
    Opened o(false);
    // Sends one wheel event to the text of the given page. That page must be the one on screen,
    // and a failed check in here returns from the lambda alone.
    const auto wheel = [&o](int page, QPoint delta) {
        auto* text = findNamed(o.screen->page(page), QStringLiteral("onboardingText"));
        QVERIFY(text && text->isVisible());
        const QPointF at = text->rect().center();
        // The pixel delta is left empty and the movement goes into the angle delta, as with an
        // ordinary mouse wheel, where 120 is one notch.
        QWheelEvent event(at, text->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As from the window system: only such a wheel event goes on to the parents of its target.
        QSpontaneKeyEvent::setSpontaneous(&event);
        // Delivered directly and not queued, so the event may live on the stack and the counter
        // can be read on the next line.
        qApp->notify(text, &event);
    };
    wheel(0, {0, -120});  // up and down scroll the page itself
    QCOMPARE(o.counter(), QStringLiteral("1 / 7"));
    // A negative horizontal delta goes to the next page, a positive one to the previous.
    wheel(0, {-120, 0});
    QCOMPARE(o.counter(), QStringLiteral("2 / 7"));
    // The next event goes to the second page's text, which has to be in place first.
    QTRY_VERIFY(o.settled());
    wheel(1, {120, 0});
    QCOMPARE(o.counter(), QStringLiteral("1 / 7"));
}

void OnboardingTest::waysOutCloseThePageAndWriteNothing_data()
{
    // The way out, with "+tour" at its end when the pages are to have a tour button.
    QTest::addColumn<QString>("way");
    QTest::newRow("Kapat") << "Kapat";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Bitir") << "Bitir";
    QTest::newRow("Kapat with a tour") << "Kapat+tour";
}

void OnboardingTest::waysOutCloseThePageAndWriteNothing()
{
    QFETCH(QString, way);
    Opened o(way.endsWith(QStringLiteral("+tour")));
    // Covers both "Kapat" and "Kapat+tour", which differ in how the screen was built and not in
    // how it is closed.
    if (way.startsWith(QStringLiteral("Kapat"))) {
        o.press(QStringLiteral("onboardingClose"));
    } else if (way == QStringLiteral("Esc")) {
        o.key(Qt::Key_Escape);
    } else {
        // Six clicks reach the last page and leave the screen open; the seventh, after the checks,
        // is the one that closes it.
        for (int i = 0; i < 6; ++i) o.press(QStringLiteral("onboardingNext"));
        QCOMPARE(o.mainButton(), QStringLiteral("Bitir"));
        QVERIFY(o.open());
        o.press(QStringLiteral("onboardingNext"));
    }
    // Not polled: the stack has to be back at its first page as soon as the click or key returns.
    QCOMPARE(o.host.stack->depth(), 1);
    // Closing does not start the tour, even where its button was offered.
    QCOMPARE(o.tours, 0);
    QCOMPARE(preferenceKeys(), QStringList());
    // A store made without a path reads the redirected preferences, so both flags are checked
    // where the app would look.
    QVERIFY(!OnboardingStore().hasSeen());
    QVERIFY(!OnboardingStore().hasSeenTour());
}

void OnboardingTest::tourButtonOnlyWithAnAction()
{
    Opened without(false);
    QVERIFY(!findNamed(without.screen, QStringLiteral("onboardingTour")));
    Opened with(true);
    // The cast to a button matters, as the text and the icon are read from it below.
    auto* tour = findNamed<QAbstractButton>(with.screen, QStringLiteral("onboardingTour"));
    QVERIFY(tour);
    QVERIFY(tour->isVisible());
    QCOMPARE(tour->text(), QStringLiteral("Rehberli tur"));
    QVERIFY(!tour->icon().isNull());
}

void OnboardingTest::tourButtonClosesThenRunsTheTourOnce()
{
    Opened o(true);
    o.press(QStringLiteral("onboardingNext"));  // from any page
    o.press(QStringLiteral("onboardingTour"));
    // Checked without waiting, so the tour is started within the click itself.
    QCOMPARE(o.tours, 1);
    QCOMPARE(o.depthWhenTourRan, 1);  // the pages were closed before the tour began
    QCOMPARE(o.host.stack->depth(), 1);
    // Leaves time for a second call that might still be queued, since the action has to run once.
    QTest::qWait(50);
    QCOMPARE(o.tours, 1);
    QCOMPARE(preferenceKeys(), QStringList());
}

void OnboardingTest::controlsAreNamedAndThePageIsAnnounced()
{
    Opened o(true);
    // Goes through the buttons of the whole screen, those on hidden pages included, and names the
    // one that fails.
    for (QAbstractButton* button : o.screen->findChildren<QAbstractButton*>())
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
    // Looked up and read anew at each call, as the description changes with the page.
    const auto described = [&o]() {
        return findNamed(o.screen, QStringLiteral("onboardingNext"))->accessibleDescription();
    };
    // The description joins the position and the page's title; the counter's name below holds the
    // position alone.
    QCOMPARE(described(), QStringLiteral("Sayfa 1 / 7: KRVL’ye Hoş Geldiniz"));
    QCOMPARE(findNamed(o.screen, QStringLiteral("onboardingCounter"))->accessibleName(), QStringLiteral("Sayfa 1 / 7"));
    o.key(Qt::Key_Right);
    QCOMPARE(described(), QStringLiteral("Sayfa 2 / 7: Hayvanlar"));
    // The pager carries the same description as the button, so the two have to be updated
    // together.
    QCOMPARE(findNamed(o.screen, QStringLiteral("onboardingPager"))->accessibleDescription(),
             QStringLiteral("Sayfa 2 / 7: Hayvanlar"));
    QCOMPARE(findNamed(o.screen, QStringLiteral("onboardingCounter"))->accessibleName(), QStringLiteral("Sayfa 2 / 7"));
}

namespace {

// The signed-in window with the app's real features over a stub service that answers nothing of
// interest; the guided tour is counted, never run.
struct SignedIn {
    // Declared first, so that it outlives the client and the window, whose shell still sends
    // requests to it.
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    QWidget window;
    // A child of the window, which deletes it.
    PageStack* stack;
    HomeShell* shell;
    int tours = 0;

    SignedIn()
    {
        // In place before the shell is built, which asks for the notifications.
        stub.on("GET", "/notifications",
                StubResponse::json(200, {{"notifications", nlohmann::json::array()}, {"unreadCount", 0}}));
        window.resize(1100, 800);
        stack = new PageStack(&window);
        // The window has no layout, so the stack gets its size by hand, the same as the window's.
        stack->resize(1100, 800);
        ShellOptions options;
        // Without this hook no tour starts by itself, so one cannot cover the window or disturb
        // the clicks.
        options.features.hooks().maybeStartGuidedTour = nullptr;
        // An ordinary function that returns a task, not a coroutine itself, so the call is counted
        // at once, whether or not the task is awaited.
        options.features.hooks().runGuidedTour = [this](HomeShell&) -> QCoro::Task<bool> {
            ++tours;
            // The inner lambda captures nothing, so its coroutine refers to nothing that could be
            // gone when it is resumed.
            return []() -> QCoro::Task<bool> { co_return true; }();
        };
        // The options are moved into the shell, so the hooks have to be set before this line.
        shell = new HomeShell(api, [] {}, std::move(options));
        stack->setFirstPage(shell);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    // Lets a request for notifications end while the shell, the client and the stub still exist.
    ~SignedIn() { waitUntil([this] { return !shell->notifications().loading(); }); }

    void press(const QString& name)
    {
        // Lets the effects of the last click take place first, such as a new tab or page.
        QCoreApplication::processEvents();
        // Searches the page on top, so once the onboarding pages are open the same call presses
        // their buttons.
        clickNamed(stack->top(), name);
    }
    // Null while another page is on top, which lets the tests check what was opened.
    OnboardingScreen* onboarding() const { return qobject_cast<OnboardingScreen*>(stack->top()); }
};

}  // namespace

void OnboardingTest::moreMenuOpensThePagesWithTheTour()
{
    SignedIn s;
    s.press(QStringLiteral("tabMore"));
    s.press(QStringLiteral("moreHelp"));
    QCOMPARE(s.stack->depth(), 2);
    QVERIFY(s.onboarding());
    // The pages open at the first one, not at a page related to the More menu.
    QCOMPARE(s.onboarding()->currentIndex(), 0);
    s.press(QStringLiteral("onboardingTour"));
    // Polled, as the tour may begin after the click has returned.
    QTRY_COMPARE(s.tours, 1);
    QCOMPARE(s.stack->depth(), 1);
}

void OnboardingTest::mainScreensHelpOpensThePagesWithoutTheTour_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("help");
    // The help buttons of the two screens have different names, hence the second column.
    QTest::newRow("animal list") << "tabAnimals" << "animalHelp";
    QTest::newRow("finance dashboard") << "tabFinance" << "helpButton";
}

void OnboardingTest::mainScreensHelpOpensThePagesWithoutTheTour()
{
    QFETCH(QString, tab);
    QFETCH(QString, help);
    SignedIn s;
    s.press(QStringLiteral("tabMore"));  // away, then to the screen under test
    s.press(tab);
    s.press(help);
    QTRY_COMPARE(s.stack->depth(), 2);
    QVERIFY(s.onboarding());
    // Opened from here the pages get no tour action, so the button is missing, unlike when they
    // are opened from the More menu.
    QVERIFY(!findNamed(s.onboarding(), QStringLiteral("onboardingTour")));
    s.press(QStringLiteral("onboardingClose"));
    QCOMPARE(s.stack->depth(), 1);
    QCOMPARE(s.tours, 0);
}

void OnboardingTest::hintKeyNamesTheScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("key");
    QTest::newRow("animal form") << "animal_form" << "hint_animal_form_v1";
    QTest::newRow("care type") << "care_type" << "hint_care_type_v1";
}

void OnboardingTest::hintKeyNamesTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(QString, key);
    // The key is "hint_", the screen's name and "_v1", so "care_type" gives "hint_care_type_v1".
    // With another form, hints already seen would come up again.
    QCOMPARE(OnboardingStore::hintKey(screen), key);
}

void OnboardingTest::flagsReadWhatIsStored_data()
{
    QTest::addColumn<QString>("stored");  // "key=value", or empty for a new user
    QTest::addColumn<bool>("seen");
    QTest::addColumn<bool>("tourSeen");
    QTest::addColumn<bool>("hintSeen");  // of "animal_form"
    QTest::newRow("nothing stored") << "" << false << false << false;
    // The store reports the flags apart: having seen the pages does not make tourSeen true here.
    QTest::newRow("earlier version saw the pages") << "onboarding_seen_v1=true" << true << false << false;
    // A flag stored as false reads the same as one not stored.
    QTest::newRow("pages flag false") << "onboarding_seen_v1=false" << false << false << false;
    QTest::newRow("tour seen") << "guided_tour_seen_v1=true" << false << true << false;
    QTest::newRow("hint seen") << "hint_animal_form_v1=true" << false << false << true;
    // Hints are marked screen by screen, so the one of the care type says nothing about the animal
    // form.
    QTest::newRow("other screen's hint") << "hint_care_type_v1=true" << false << false << false;
}

void OnboardingTest::flagsReadWhatIsStored()
{
    QFETCH(QString, stored);
    QFETCH(bool, seen);
    QFETCH(bool, tourSeen);
    QFETCH(bool, hintSeen);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
    // For a new user the file is not even created, so the store has to cope with a missing one.
    if (!stored.isEmpty()) {
        // Lives in this block alone, because its destructor writes the value to disk before the
        // store opens the file.
        QSettings file(ini, QSettings::IniFormat);
        // Split at the equals sign: "guided_tour_seen_v1=true" stores the boolean true under
        // guided_tour_seen_v1; a text other than "true" stores false.
        file.setValue(stored.section(QLatin1Char('='), 0, 0), stored.section(QLatin1Char('='), 1) == "true");
    }
    const OnboardingStore store(ini);
    QCOMPARE(store.hasSeen(), seen);
    QCOMPARE(store.hasSeenTour(), tourSeen);
    QCOMPARE(store.hasSeenHint(QStringLiteral("animal_form")), hintSeen);
}

void OnboardingTest::markingMakesOnlyItsFlagTrue()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
    // Marking works on a const store, as the flags are kept in the file and not in the object.
    const OnboardingStore store(ini);
    store.markTourSeen();
    QVERIFY(store.hasSeenTour());
    // Looked at between the two marks, to show that the first did not set the second flag as well.
    QVERIFY(!store.hasSeenHint(QStringLiteral("animal_form")));
    store.markHintSeen(QStringLiteral("animal_form"));
    QVERIFY(store.hasSeenHint(QStringLiteral("animal_form")));
    QVERIFY(!store.hasSeenHint(QStringLiteral("care_type")));
    QVERIFY(!store.hasSeen());  // the pages' flag is never written
    // Kept under the keys the app reads, in a store opened anew.
    QSettings file(ini, QSettings::IniFormat);
    // Exactly the two flags marked above; a third key would mean that marking writes more than its
    // own flag.
    QCOMPARE(file.allKeys().size(), 2);
    QVERIFY(file.value(QStringLiteral("guided_tour_seen_v1")).toBool());
    QVERIFY(file.value(QStringLiteral("hint_animal_form_v1")).toBool());
}

QTEST_MAIN(OnboardingTest)
#include "test_onboarding_screen.moc"
