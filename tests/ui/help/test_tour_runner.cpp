// The tour runner over a small window: steps whose control is missing are skipped in the direction
// of travel, navigation while a step is looked for is ignored, a late search never moves a newer
// step, a tab switch builds the target before it is looked for, and the keyboard and the
// accessibility actions drive the bubble.
#include <QAccessible>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "screens/help/tour/tour_bubble.h"
#include "screens/help/tour/tour_runner.h"
#include "screens/help/tour/tour_view.h"
#include "screens/reports/report_anchors.h"
#include "task_runner.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using namespace std::chrono_literals;

namespace {

// A window with two "tabs": the first holds two buttons and a long scrolled column with a button
// at its end; the second is built when the host first switches to it.
struct Stage {
    // Owns the widgets behind the raw pointers below through Qt's parent tree, so those stay valid
    // as long as the Stage does and are not deleted by hand.
    QWidget window;
    QStackedWidget* tabs;
    QPushButton* first;
    QPushButton* second;
    QPushButton* deep;
    QScrollArea* scroll;
    // Null until switchTo() builds the page, so it doubles as the "already built" flag there.
    QPointer<QPushButton> later;  // on the second tab, once built
    // Counts every call of the host, also one for a tab that is already current, so a test can
    // prove that a step made no switch.
    int switches = 0;

    Stage()
    {
        // Tests count with this size: a centred bubble is expected at (1100 - 340) / 2 = 380, and
        // a click at (1090, 790) must still hit the dimmed area near the corner.
        window.resize(1100, 800);
        auto* column = new QVBoxLayout(&window);
        tabs = new QStackedWidget(&window);
        column->addWidget(tabs);
        auto* page = new QWidget;
        auto* pageColumn = new QVBoxLayout(page);
        first = new QPushButton(QStringLiteral("Birinci"));
        second = new QPushButton(QStringLiteral("İkinci"));
        pageColumn->addWidget(first);
        pageColumn->addWidget(second);
        scroll = new QScrollArea;
        auto* content = new QWidget;
        auto* contentColumn = new QVBoxLayout(content);
        // Far taller than the 800 high window, so the button after it starts outside the visible
        // part. The spacing counts towards the layout's minimum height, so the content keeps its
        // length although the scroll area may resize it.
        contentColumn->addSpacing(3000);
        deep = new QPushButton(QStringLiteral("Derinde"));
        contentColumn->addWidget(deep);
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        pageColumn->addWidget(scroll, 1);
        tabs->addWidget(page);
        // Keeps index 1 taken, so switchTo() has a widget to replace there.
        tabs->addWidget(new QWidget);  // the second tab's placeholder
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The callable holds a raw pointer to this Stage, which must outlive any tour that uses it.
    // The lambda is not a coroutine itself: it passes the pointer to a static one, whose frame
    // keeps its own copy. A coroutine lambda would read its capture from the closure object, which
    // may be gone after a suspension.
    TourHost host()
    {
        return [this](int tab) -> QCoro::Task<> { return switchTo(this, tab); };
    }

    static QCoro::Task<> switchTo(Stage* stage, int tab)
    {
        ++stage->switches;
        // Built on the first switch only; a later switch to tab 1 finds the button and just
        // changes the page.
        if (tab == 1 && !stage->later) {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            stage->later = new QPushButton(QStringLiteral("Sonra"));
            column->addWidget(stage->later, 0, Qt::AlignRight | Qt::AlignBottom);
            TourAnchors::attach(stage->later, ReportAnchors::reportExport);
            QWidget* placeholder = stage->tabs->widget(1);
            // Inserting at 1 pushes the placeholder to 2, and removing it leaves the new page at
            // 1. removeWidget() does not delete the widget, hence the delete after it.
            stage->tabs->insertWidget(1, page);
            stage->tabs->removeWidget(placeholder);
            delete placeholder;
        }
        stage->tabs->setCurrentIndex(tab);
        // Gives the event loop a turn before the task completes, so the caller really has to wait
        // for the switch.
        co_await QCoro::sleepFor(0ms);
    }
};

// The id is also the title, so a test can tell from the bubble's title which step is shown.
TourStep at(QWidget* control, const QString& id)
{
    return TourStep::at(control, id, id, QStringLiteral("Metin ") + id);
}

// A step that asks for a control which does not exist: the tour passes over it. That differs from
// centred(), which asks for none and is shown.
TourStep missing(const QString& id) { return TourStep::at(nullptr, id, id, QStringLiteral("Metin ") + id); }

// Anchor and tab keep their defaults, so the step has no target and does not call the host.
TourStep centred(const QString& id) { return {.id = id, .title = id, .body = QStringLiteral("Metin ") + id}; }

// Null when no tour is open. Tests call it right after startTask(), so they rely on the view being
// created before the tour first suspends.
TourView* runningView(QWidget& window) { return window.findChild<TourView*>(); }

// Waits until the view shows step `index` and is not looking for another.
bool shows(TourView* view, int index)
{
    // The index alone is not enough: it stays on the old step while the next one is looked for, so
    // a wait for that index would succeed in the middle of a search. A null view makes this fail
    // after 5 seconds instead of crashing.
    return waitUntil(
        [&] { return view && !view->isResolving() && view->bubbleShown() && view->currentIndex() == index; }, 5000);
}

// The rectangle the view is expected to cut out, in window coordinates. With the default margin a
// 100 x 30 control at (10, 20) gives 112 x 42 at (4, 14). The 6 has to match the margin the view
// puts round a target.
QRectF windowRect(QWidget* control, QWidget& window, double margin = 6)
{
    return QRectF(QRect(control->mapTo(&window, QPoint(0, 0)), control->size()))
        .adjusted(-margin, -margin, margin, margin);
}

}  // namespace

// Each test builds its own Stage and declares it before the tour's task, so it is destroyed after
// it. A new test should also close its tour and wait for the task to finish before the Stage goes
// out of scope.
class TourRunnerTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, so each Stage is built with the theme already
    // applied.
    void initTestCase() { applyAppTheme(*qApp); }
    void anEmptyListOpensNothing();
    void missingControlsAreSkippedInTheDirectionOfTravel();
    void backPastAMissingFirstStepEndsTheTour();
    void aTourWithNothingToShowEndsAtOnceWithFalse();
    void aDoubleNextMovesOneStep();
    void aLateSearchNeverMovesANewerStep();
    void aTabSwitchBuildsTheTargetBeforeItIsLookedFor();
    void aControlInAScrolledColumnIsScrolledIntoView();
    void aStepWithoutAControlIsCentredWithoutCutOut();
    void keyboardDrivesTheTour_data();
    void keyboardDrivesTheTour();
    void bubbleButtonsAnswerTheirAccessibleAction();
    void tabStaysOnTheBubble();
    void theLastStepFinishesAndClosesTheView();
    void aLongTextScrollsInsideABubbleThatFitsTheWindow();
};

void TourRunnerTest::anEmptyListOpensNothing()
{
    Stage stage;
    const TaskResult<bool> result = runTask(startTour(&stage.window, {}));
    QVERIFY(result.finished);
    // False means that no step was shown; a tour that showed at least one gives true, however it
    // was closed.
    QCOMPARE(*result.value, false);
    QVERIFY(!runningView(stage.window));
    QCOMPARE(TourView::activeCount(), 0);
}

void TourRunnerTest::missingControlsAreSkippedInTheDirectionOfTravel()
{
    Stage stage;
    // The empty host is enough because no step names a tab. The short time limit keeps the wait
    // for the missing "b" brief, as it is looked for once on the way forward and once on the way
    // back.
    auto result =
        startTask(startTour(&stage.window, {at(stage.first, "a"), missing("b"), at(stage.second, "c")}, {}, 150ms));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    QCOMPARE(TourView::activeCount(), 1);
    QCOMPARE(view->target(), windowRect(stage.first, stage.window));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(1090, 790));  // on the dimmed area: go on
    QVERIFY(shows(view, 2));
    QCOMPARE(view->bubble()->title(), QStringLiteral("c"));
    QCOMPARE(view->target(), windowRect(stage.second, stage.window));
    clickNamed(view, QStringLiteral("tourBack"));
    QVERIFY(shows(view, 0));
    QCOMPARE(view->bubble()->title(), QStringLiteral("a"));
    QVERIFY(!result->finished);
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return result->finished; }));
    QCOMPARE(*result->value, true);
    // The view may outlive the task's result by a few turns of the event loop, so its removal is
    // waited for, not checked at once.
    QVERIFY(waitUntil([&] { return !runningView(stage.window); }));
    QCOMPARE(TourView::activeCount(), 0);
}

void TourRunnerTest::backPastAMissingFirstStepEndsTheTour()
{
    Stage stage;
    auto result = startTask(startTour(&stage.window, {missing("a"), at(stage.first, "b")}, {}, 100ms));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 1));
    // The first step cannot be shown, so "Geri" is offered but leads out of the tour.
    QVERIFY(view->bubble()->backButton()->isVisible());
    // Going back from index 1 looks for "a", does not find it and has no earlier step to try, so
    // the tour ends instead of staying on "b".
    clickNamed(view, QStringLiteral("tourBack"));
    QVERIFY(waitUntil([&] { return result->finished; }));
    QCOMPARE(*result->value, true);
}

void TourRunnerTest::aTourWithNothingToShowEndsAtOnceWithFalse()
{
    Stage stage;
    // This control exists but is not visible, which must count as missing just like a null one.
    auto hidden = new QPushButton(QStringLiteral("Gizli"), &stage.window);
    hidden->hide();
    const TaskResult<bool> result = runTask(startTour(&stage.window, {missing("a"), at(hidden, "b")}, {}, 100ms), 5000);
    QVERIFY(result.finished);
    QCOMPARE(*result.value, false);
    QVERIFY(waitUntil([&] { return TourView::activeCount() == 0; }));
}

void TourRunnerTest::aDoubleNextMovesOneStep()
{
    Stage stage;
    // The third step is there so that a second move would be noticed: if both clicks counted, the
    // index would reach 2.
    auto result =
        startTask(startTour(&stage.window, {at(stage.first, "a"), at(stage.second, "b"), centred("c")}, {}, 500ms));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    QPushButton* next = view->bubble()->nextButton();
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);  // while the second step is looked for: ignored
    QVERIFY(shows(view, 1));
    // Leaves time for a wrongly remembered second click to take effect before the index is checked
    // again.
    QTest::qWait(100);
    QCOMPARE(view->currentIndex(), 1);
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return result->finished; }));
}

void TourRunnerTest::aLateSearchNeverMovesANewerStep()
{
    Stage stage;
    auto* appearsLate = new QPushButton(QStringLiteral("Geç gelen"), &stage.window);
    appearsLate->hide();
    // The limit must be longer than everything below up to the final check, or the search would
    // simply run out and the test would prove nothing.
    auto result = startTask(startTour(&stage.window, {at(stage.first, "a"), at(appearsLate, "b")}, {}, 2000ms));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    // Created after the first step is shown, so that step is not counted and any signal recorded
    // here comes from the search.
    QSignalSpy shown(view, &TourView::stepShown);
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(view->isResolving());
    // While the second control is looked for, "Geri" and "İleri" do nothing; closing still works.
    view->back();
    view->next();
    QCOMPARE(view->currentIndex(), 0);
    view->finish();
    QVERIFY(waitUntil([&] { return result->finished; }));
    appearsLate->show();  // the search that was running would find it now
    QTest::qWait(300);
    // The spy keeps its own record, so it can be read even when the view is already gone.
    QCOMPARE(shown.count(), 0);
}

void TourRunnerTest::aTabSwitchBuildsTheTargetBeforeItIsLookedFor()
{
    Stage stage;
    // Names its control by anchor, because the button does not exist until the host has switched
    // to tab 1.
    TourStep onSecondTab{.id = QStringLiteral("b"),
                         .title = QStringLiteral("b"),
                         .body = QStringLiteral("Metin b"),
                         .anchor = ReportAnchors::reportExport,
                         .tab = 1};
    TourStep backOnFirst = at(stage.first, "c");
    // Without a tab the tour would stay on the second one, where the first button is hidden and
    // would be passed over.
    backOnFirst.tab = 0;
    auto result = startTask(startTour(&stage.window, {centred("a"), onSecondTab, backOnFirst}, stage.host()));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    QCOMPARE(stage.switches, 0);  // a step without a tab stays where it is
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(shows(view, 1));
    QVERIFY(stage.later);
    QCOMPARE(stage.tabs->currentIndex(), 1);
    QCOMPARE(view->target(), windowRect(stage.later, stage.window));
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(shows(view, 2));
    QCOMPARE(stage.tabs->currentIndex(), 0);
    // Polled, because the rectangle may still settle after the step is reported as shown.
    QVERIFY(waitUntil([&] { return view->target() == windowRect(stage.first, stage.window); }));
    // One switch to tab 1 for "b" and one back to tab 0 for "c"; the centred step adds none.
    QCOMPARE(stage.switches, 2);
    view->finish();
    QVERIFY(waitUntil([&] { return result->finished; }));
}

void TourRunnerTest::aControlInAScrolledColumnIsScrolledIntoView()
{
    Stage stage;
    // Confirms the starting point, so that a value above 0 later can only come from the tour's
    // scrolling.
    QCOMPARE(stage.scroll->verticalScrollBar()->value(), 0);
    auto result = startTask(startTour(&stage.window, {at(stage.deep, "a")}));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    QVERIFY(stage.scroll->verticalScrollBar()->value() > 0);
    const QRectF target = *view->target();
    const QRectF viewport(
        QRect(stage.scroll->viewport()->mapTo(&stage.window, QPoint(0, 0)), stage.scroll->viewport()->size()));
    // Only the centre is tested: the target is 6 larger than the button on each side and may reach
    // past the viewport's edge.
    QVERIFY2(viewport.contains(target.center()), "the control was not scrolled into the visible part");
    QCOMPARE(target, windowRect(stage.deep, stage.window));
    view->finish();
    QVERIFY(waitUntil([&] { return result->finished; }));
}

void TourRunnerTest::aStepWithoutAControlIsCentredWithoutCutOut()
{
    Stage stage;
    auto result = startTask(startTour(&stage.window, {centred("a"), centred("b")}));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    QVERIFY(!view->target());
    TourBubble* bubble = view->bubble();
    QCOMPARE(bubble->width(), 340);
    QCOMPARE(bubble->x(), (1100 - 340) / 2);
    QCOMPARE(bubble->side(), TourBubbleSide::below);
    // Half of the bubble's width of 340, the middle of its edge.
    QCOMPARE(bubble->tailDx(), 170.0);
    // The first step has no "Geri"; the progress line shows with more than one step.
    QVERIFY(!bubble->backButton()->isVisible());
    QVERIFY(bubble->findChild<QWidget*>(QStringLiteral("tourProgress"))->isVisible());
    // The whole window is dimmed: a pixel far from the bubble is the dimming colour over the page.
    const QImage shot = stage.window.grab().toImage();
    const QColor corner = shot.pixelColor(5, 5);
    QVERIFY2(corner.lightness() < 40, qPrintable(corner.name()));
    view->finish();
    QVERIFY(waitUntil([&] { return result->finished; }));
}

void TourRunnerTest::keyboardDrivesTheTour_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("index");  // -1: the tour ended
    QTest::newRow("Esc closes") << int(Qt::Key_Escape) << -1;
    QTest::newRow("Enter goes on") << int(Qt::Key_Return) << 2;
    QTest::newRow("right arrow goes on") << int(Qt::Key_Right) << 2;
    QTest::newRow("left arrow goes back") << int(Qt::Key_Left) << 0;
}

void TourRunnerTest::keyboardDrivesTheTour()
{
    QFETCH(int, key);
    QFETCH(int, index);
    Stage stage;
    // The keys are tried from the middle step, so both directions have a step to go to: 2 forward,
    // 0 back.
    auto result = startTask(startTour(&stage.window, {centred("a"), at(stage.first, "b"), at(stage.second, "c")}));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(shows(view, 1));
    QVERIFY(view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
    // Sent to whatever holds the focus, not straight to the view, so the test also covers a key
    // pressed while a button of the bubble has it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // A closed tour has no step left to wait for, and the view may be gone.
    if (index < 0) {
        QVERIFY(waitUntil([&] { return result->finished; }));
        QCOMPARE(*result->value, true);
        return;
    }
    QVERIFY(shows(view, index));
    view->finish();
    QVERIFY(waitUntil([&] { return result->finished; }));
}

void TourRunnerTest::bubbleButtonsAnswerTheirAccessibleAction()
{
    Stage stage;
    auto result = startTask(startTour(&stage.window, {centred("a"), centred("b")}));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    QAccessibleInterface* bubble = QAccessible::queryAccessibleInterface(view->bubble());
    QCOMPARE(bubble->text(QAccessible::Name), QStringLiteral("a"));
    QCOMPARE(bubble->text(QAccessible::Description), QStringLiteral("Metin a"));
    QAccessibleInterface* next = QAccessible::queryAccessibleInterface(view->bubble()->nextButton());
    QCOMPARE(next->text(QAccessible::Name), QStringLiteral("İleri"));
    // Presses the button the way assistive technology does, without mouse or key events, and must
    // move the tour like a click.
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(shows(view, 1));
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(view->bubble()->closeButton());
    QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Kapat"));  // "Geç" until the last step
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(waitUntil([&] { return result->finished; }));
}

void TourRunnerTest::tabStaysOnTheBubble()
{
    Stage stage;
    auto result = startTask(startTour(&stage.window, {centred("a"), centred("b")}));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    // The second step is used because the first has no visible back button, which would leave only
    // two buttons to go round.
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(shows(view, 1));
    // "Kapat", "Geri" and "Bitir", then round again; never a control of the window below.
    QList<QWidget*> visited;
    // Three presses visit each button once and the fourth has to return to the first one visited.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    const QList<QWidget*> expected{view->bubble()->closeButton(), view->bubble()->backButton(),
                                   view->bubble()->nextButton(), view->bubble()->closeButton()};
    // Where the round begins depends on which button had the focus, so the order is checked from
    // there. The repeated close button at the end of the list does not matter, as indexOf() finds
    // the first match and start is 0 to 2.
    const qsizetype start = expected.indexOf(visited.first());
    QVERIFY(start >= 0);
    // With start 2 the visits after the first must be (2 + 1) % 3 = 0, then 1, then 2: close,
    // back, next.
    for (int i = 0; i < 3; ++i) QCOMPARE(visited[i + 1], expected[(start + i + 1) % 3]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // After four presses the focus is on expected[start] again, and one step backwards is the same
    // as two forwards in a round of three.
    QCOMPARE(QApplication::focusWidget(), expected[(start + 2) % 3]);
    view->finish();
    QVERIFY(waitUntil([&] { return result->finished; }));
}

void TourRunnerTest::theLastStepFinishesAndClosesTheView()
{
    Stage stage;
    auto result = startTask(startTour(&stage.window, {at(stage.first, "a"), at(stage.second, "b")}));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    QCOMPARE(view->bubble()->closeButton()->text(), QStringLiteral("Geç"));
    QCOMPARE(view->bubble()->nextButton()->text(), QStringLiteral("İleri"));
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(shows(view, 1));
    QCOMPARE(view->bubble()->nextButton()->text(), QStringLiteral("Bitir"));
    QCOMPARE(view->bubble()->closeButton()->text(), QStringLiteral("Kapat"));
    clickNamed(view, QStringLiteral("tourNext"));
    QVERIFY(waitUntil([&] { return result->finished; }));
    QCOMPARE(*result->value, true);
    QVERIFY(waitUntil([&] { return !runningView(stage.window); }));
    QCOMPARE(TourView::activeCount(), 0);
}

void TourRunnerTest::aLongTextScrollsInsideABubbleThatFitsTheWindow()
{
    Stage stage;
    stage.window.resize(360, 260);
    // Lets the resize and the new layout be handled before the tour measures the window.
    QTest::qWait(50);
    TourStep longStep = centred("a");
    for (int i = 0; i < 6; ++i) longStep.body += QStringLiteral(" Uzun bir açıklama satırı daha, sığmayan.");
    auto result = startTask(startTour(&stage.window, {longStep}));
    TourView* view = runningView(stage.window);
    QVERIFY(shows(view, 0));
    TourBubble* bubble = view->bubble();
    // 16 is kept free on each side, which gives 328 here instead of the usual 340.
    QCOMPARE(bubble->width(), 360 - 32);
    QVERIFY2(bubble->height() <= 260 - 32, qPrintable(QString::number(bubble->height())));
    QVERIFY(bubble->y() >= 16);
    auto* scroll = bubble->findChild<QScrollArea*>(QStringLiteral("tourBodyScroll"));
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);  // the rest of the text is a scroll away
    QVERIFY(bubble->nextButton()->isVisible());
    // A single step: no progress line, and its main button finishes.
    QVERIFY(!bubble->findChild<QWidget*>(QStringLiteral("tourProgress"))->isVisible());
    QCOMPARE(bubble->nextButton()->text(), QStringLiteral("Bitir"));
    view->finish();
    QVERIFY(waitUntil([&] { return result->finished; }));
}

// Unlike a test of pure arithmetic, this one needs a QApplication with widgets, focus and an event
// loop, which this macro sets up.
QTEST_MAIN(TourRunnerTest)
#include "test_tour_runner.moc"
