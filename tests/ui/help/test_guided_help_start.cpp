// When help shows by itself: the guided tour at a new user's first start (once, never for a user
// who saw the onboarding pages of an earlier version), and the one-time screen hints (marked only
// when a step was shown; nothing while another tour is on screen).
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/models/animal.h"
#include "core/prefs.h"
#include "herd_fixtures.h"
#include "http_stub.h"
#include "notifications/notifications_hub.h"
#include "screens/app_features.h"
#include "screens/help/automatic_help.h"
#include "screens/help/onboarding_store.h"
#include "screens/help/screen_hints.h"
#include "screens/help/tour/tour_bubble.h"
#include "screens/help/tour/tour_runner.h"
#include "screens/help/tour/tour_view.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/shell/home_shell.h"
#include "screen_host.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using namespace std::chrono_literals;

namespace {

// The signed-in window with the real features; the destinations are plain widgets, so nothing but
// the notifications is asked of the service.
struct ShellWindow {
    // Comes before api, which reads its origin, and outlives the host and the shell, as members
    // are destroyed in reverse order.
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    HomeShell* shell = nullptr;

    ShellWindow()
    {
        // Registered before the shell is built, so that its request for the notifications finds an
        // answer.
        stub.on("GET", "/notifications",
                StubResponse::json(200, {{"notifications", nlohmann::json::array()}, {"unreadCount", 0}}));
        ShellOptions options;
        // Replacing open keeps the rest of each destination as the real features set it up.
        for (const char* key : {"tabAnimals", "tabFinance", "tabReports"})
            options.features.destination(QString::fromLatin1(key))->open = [](ShellContext&) -> QWidget* {
                return new QWidget;
            };
        shell = host.open(new HomeShell(
            api, [] {}, std::move(options)));
        // In a constructor a failed check returns from the constructor alone; the failure is
        // recorded and the test goes on with this window.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    ~ShellWindow()
    {
        // The body of a destructor runs before the members are destroyed, so the stub, the client
        // and the shell are still there while the request for notifications comes to its end.
        waitUntil([this] { return !shell->notifications().loading(); });
    }
    // The tour on screen (one that has ended may still be fading out).
    TourView* tour() const
    {
        // Ended views are passed over, so the result is null as soon as a tour ends, even while
        // its widget still exists.
        for (TourView* view : host.findChildren<TourView*>())
            if (!view->isEnded()) return view;
        return nullptr;
    }
};

// A tour on screen in `window` (one that has ended may still be fading out).
bool tourRunsIn(const QWidget& window)
{
    // The same search as ShellWindow::tour(), for windows without a shell, such as that of
    // HintScreen.
    for (TourView* view : window.findChildren<TourView*>())
        if (!view->isEnded()) return true;
    return false;
}

bool noTourFor(const ShellWindow& w, int ms)
{
    // The whole time is waited out before the one look, because the absence of a tour cannot be
    // polled for.
    QTest::qWait(ms);
    return !w.tour();
}

// A screen with two fields for the hints.
struct HintScreen {
    ScreenHost host;
    // The screen and its fields start without a parent; the layout makes the fields children of
    // the screen in the constructor.
    QWidget* screen = new QWidget;
    QLineEdit* one = new QLineEdit;
    QLineEdit* two = new QLineEdit;
    HintScreen()
    {
        auto* column = new QVBoxLayout(screen);
        column->addWidget(one);
        column->addWidget(two);
        column->addStretch(1);
        host.open(screen);
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    // Makes the steps anew for each call. There are two, and the first points at the upper field.
    std::vector<TourStep> steps() { return ScreenHints::careTypeSteps(one, two); }
};

}  // namespace

// The tests share one store over redirected preferences. init() empties these before each test, so
// each starts as a new user unless it sets a flag itself.
class GuidedHelpStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aNewUserGetsTheTourOnceAndItEndsOnAnimals();
    void aUserOfTheOnboardingPagesIsNotShownTheTour();
    void theGuidedTourEntryDoesNothingWhileATourRuns();
    void aHintIsShownOnceAndMarked();
    void aHintWhoseControlsAreMissingIsTriedAgain();
    void noHintWhileATourRunsOrWhenTheScreenIsHidden();
    void theAnimalFormShowsItsHintOnlyWhenAddingAnAnimal_data();
    void theAnimalFormShowsItsHintOnlyWhenAddingAnAnimal();

private:
    QTemporaryDir _prefs;
    OnboardingStore _store;
};

void GuidedHelpStartTest::initTestCase()
{
    applyAppTheme(*qApp);
    // When initTestCase() fails, Qt Test skips the test functions, so none of them runs without
    // the temporary folder.
    QVERIFY(_prefs.isValid());
    // The preferences of this run only.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _prefs.path());
    // QSettings keeps a path for each format, so both are redirected.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _prefs.path());
}

void GuidedHelpStartTest::init()
{
    // Runs before each test function and each data row, so a mark left by one does not hide the
    // help in the next.
    QSettings(QSettings::UserScope, QStringLiteral("Koravel"), QStringLiteral("Koravel")).clear();
    AutomaticHelp::setEnabled(true);
}

void GuidedHelpStartTest::cleanup()
{
    // Switched off before the wait, so that no automatic help begins while the last views go.
    // Leaving a view active would block the hints of the next test.
    AutomaticHelp::setEnabled(false);
    waitUntil([] { return TourView::activeCount() == 0; });
}

void GuidedHelpStartTest::aNewUserGetsTheTourOnceAndItEndsOnAnimals()
{
    {
        // The inner block destroys the first window before the second opens, which stands for a
        // second start of the app with the same preferences.
        ShellWindow w;
        // tour() is null until the view exists, so it is tested first; the bubble may appear later
        // than the view.
        QVERIFY(waitUntil([&] { return w.tour() && w.tour()->bubbleShown(); }));
        QCOMPARE(w.tour()->bubble()->title(), QStringLiteral("KRVL’ye hoş geldiniz"));
        QCOMPARE(int(w.tour()->steps().size()), 17);
        QVERIFY(!_store.hasSeenTour());  // marked when it ends, not when it starts
        // Leaves the first destination, so that the index 0 checked after the tour is not just a
        // place that was never left.
        w.shell->selectDestination(2);
        // Esc ends the tour at its first step, and that already counts as seen.
        QTest::keyClick(w.tour(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return _store.hasSeenTour(); }));
        // Checked without polling, so the shell has to be back on the animals by the time the mark
        // can be read.
        QCOMPARE(w.shell->index(), 0);
    }
    ShellWindow again;
    QVERIFY(noTourFor(again, 300));
}

void GuidedHelpStartTest::aUserOfTheOnboardingPagesIsNotShownTheTour()
{
    // Written before the window opens, since the decision about the tour is taken at its start.
    PreferencesStore().setBoolean(OnboardingStore::onboardingSeenKey, true);
    ShellWindow w;
    // The tour is marked as seen without having been shown, so later starts leave it out as well.
    QVERIFY(waitUntil([&] { return _store.hasSeenTour(); }));
    QVERIFY(noTourFor(w, 300));
}

void GuidedHelpStartTest::theGuidedTourEntryDoesNothingWhileATourRuns()
{
    // Keeps the automatic tour away, so that the one started below is the first on screen.
    _store.markTourSeen();
    ShellWindow w;
    QVERIFY(noTourFor(w, 100));
    w.shell->selectDestination(4);  // the More tab
    // A hint over the window is a tour too.
    auto hint = startTask(startTour(w.shell, {{.id = "x", .title = "x", .body = "y"}}));
    QVERIFY(waitUntil([&] { return w.tour() && w.tour()->bubbleShown(); }));
    TourView* first = w.tour();
    w.shell->startGuidedTour();
    QTest::qWait(100);
    // Counts ended views too, so a second tour that was made and closed at once would also be
    // found.
    QCOMPARE(w.host.findChildren<TourView*>().size(), 1);
    QCOMPARE(w.tour(), first);
    QCOMPARE(w.shell->index(), 4);
    first->finish();
    // The entry does nothing while a tour runs, so the first one has to be over before the next
    // call.
    QVERIFY(waitUntil([&] { return hint->finished; }));
    // With nothing running it starts.
    w.shell->startGuidedTour();
    QVERIFY(waitUntil([&] { return w.tour() && w.tour()->bubbleShown(); }));
    // Only the address is compared: the first view has ended and may no longer be used.
    QVERIFY(w.tour() != first);
    w.tour()->finish();
    // The end of the tour brings the shell from the More tab, index 4, to index 0.
    QVERIFY(waitUntil([&] { return w.shell->index() == 0; }));
}

void GuidedHelpStartTest::aHintIsShownOnceAndMarked()
{
    HintScreen s;
    // Started without waiting for its result, because the hint ends only after the clicks this
    // test makes below.
    auto first = startTask(maybeShowScreenHint(s.screen, ScreenHints::careType, s.steps(), _store));
    TourView* view = nullptr;
    QVERIFY(waitUntil([&] { return (view = s.host.findChild<TourView*>()) && view->bubbleShown(); }));
    QCOMPARE(view->bubble()->title(), QStringLiteral("Tekrar aralığı"));
    // The field's rectangle is mapped into the host's coordinates, in which the target is given.
    // Containing it is enough, so the target may leave a margin around the field.
    QVERIFY(view->target()->contains(QRectF(QRect(s.one->mapTo(&s.host, QPoint(0, 0)), s.one->size()))));
    // Being on screen is not enough for the mark; it is set when the hint ends.
    QVERIFY(!_store.hasSeenHint(ScreenHints::careType));
    clickNamed(view, QStringLiteral("tourNext"));
    // The index counts from 0, so 1 is the second step. The step must also have found its control
    // before its bubble is read.
    QVERIFY(waitUntil([&] { return view->currentIndex() == 1 && !view->isResolving(); }));
    QCOMPARE(view->bubble()->title(), QStringLiteral("Bildirim aralığı"));
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(waitUntil([&] { return first->finished; }));
    QVERIFY(_store.hasSeenHint(ScreenHints::careType));
    QVERIFY(PreferencesStore().boolean(QStringLiteral("hint_care_type_v1")).value_or(false));

    // Run to its end without a click: that it finishes by itself shows that no step was waiting
    // for the user.
    const TaskResult<void> second = runTask(maybeShowScreenHint(s.screen, ScreenHints::careType, s.steps(), _store));
    QVERIFY(second.finished);
    QVERIFY(!tourRunsIn(s.host));
}

void GuidedHelpStartTest::aHintWhoseControlsAreMissingIsTriedAgain()
{
    HintScreen s;
    // With both fields hidden neither step has a control to point at.
    s.one->hide();
    s.two->hide();
    const TaskResult<void> result =
        runTask(maybeShowScreenHint(s.screen, ScreenHints::careType, s.steps(), _store), 10000);
    QVERIFY(result.finished);
    // Without a mark, the hint gets another chance the next time the screen opens.
    QVERIFY(!_store.hasSeenHint(ScreenHints::careType));
}

void GuidedHelpStartTest::noHintWhileATourRunsOrWhenTheScreenIsHidden()
{
    HintScreen s;
    auto tour = startTask(startTour(s.screen, {{.id = "x", .title = "x", .body = "y"}}));
    QVERIFY(waitUntil([&] { return TourView::activeCount() == 1; }));
    const TaskResult<void> during =
        runTask(maybeShowScreenHint(s.screen, ScreenHints::careType, s.steps(), _store), 1000);
    QVERIFY(during.finished);
    // Still the one view of the running tour; the hint added none.
    QCOMPARE(s.host.findChildren<TourView*>().size(), 1);
    s.host.findChild<TourView*>()->finish();
    // Waits for the task and the view, so that from here on the hidden screen is the only thing
    // holding the hint back.
    QVERIFY(waitUntil([&] { return tour->finished && TourView::activeCount() == 0; }));
    // A hint held back by another tour is not used up.
    QVERIFY(!_store.hasSeenHint(ScreenHints::careType));

    s.screen->hide();
    const TaskResult<void> hidden =
        runTask(maybeShowScreenHint(s.screen, ScreenHints::careType, s.steps(), _store), 1000);
    QVERIFY(hidden.finished);
    QVERIFY(!tourRunsIn(s.host));
    QVERIFY(!_store.hasSeenHint(ScreenHints::careType));
}

void GuidedHelpStartTest::theAnimalFormShowsItsHintOnlyWhenAddingAnAnimal_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("new animal") << false;
    QTest::newRow("editing") << true;
}

void GuidedHelpStartTest::theAnimalFormShowsItsHintOnlyWhenAddingAnAnimal()
{
    QFETCH(bool, edit);
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    ScreenHost host;
    // With an animal the form edits it; with nullopt it adds a new one. That is the single
    // difference between the two rows.
    auto* form = host.open(
        new AnimalFormScreen(api, edit ? std::optional<Animal>(Animal::fromJson(animalJson(1))) : std::nullopt));
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    if (edit) {
        QTest::qWait(300);
        QVERIFY(!host.findChild<TourView*>());
        // Editing leaves the hint unmarked, so it is still shown when the user first adds an
        // animal.
        QVERIFY(!_store.hasSeenHint(ScreenHints::animalForm));
        return;
    }
    TourView* view = nullptr;
    // The test does not ask for the hint: opening the form is enough to start it.
    QVERIFY(waitUntil([&] { return (view = host.findChild<TourView*>()) && view->bubbleShown(); }));
    QCOMPARE(view->bubble()->title(), QStringLiteral("Küpe numarası"));
    auto* earTag = findNamed<QLineEdit>(form, QStringLiteral("animalEarTag"));
    QVERIFY(earTag);
    QVERIFY(view->target()->contains(QRectF(QRect(earTag->mapTo(&host, QPoint(0, 0)), earTag->size()))));
    QTest::keyClick(view, Qt::Key_Escape);
    // Closing the hint with Esc counts as seen, just as going through its steps does.
    QVERIFY(waitUntil([&] { return _store.hasSeenHint(ScreenHints::animalForm); }));
}

QTEST_MAIN(GuidedHelpStartTest)
#include "test_guided_help_start.moc"
