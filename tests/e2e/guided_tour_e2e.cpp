// The whole guided tour over the real signed-in window, against the local service's demo farm: it
// starts by itself for a new user, every step that points at a control finds it (none is skipped),
// each spotlight is on that control, and the tour ends by itself after the last "İleri", on
// "Hayvanlar", marked as seen. Runs under Xvfb when the machine has it (see CMakeLists.txt).
// KORAVEL_TOUR_SHOTS=<folder> saves a picture of every step.
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api/api_client.h"
#include "local_service.h"
#include "notifications/notifications_hub.h"
#include "screen_host.h"
#include "screens/help/automatic_help.h"
#include "screens/help/onboarding_store.h"
#include "screens/help/tour/tour_bubble.h"
#include "screens/help/tour/tour_view.h"
#include "screens/shell/home_shell.h"
#include "task_runner.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

class GuidedTourEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theWholeTourFindsEveryControlAndEndsByItself();

private:
    QTemporaryDir _prefs;
    LocalService _service{{QStringLiteral("--demo")}};
    std::unique_ptr<ApiClient> _api;
};

void GuidedTourEndToEndTest::initTestCase()
{
    applyAppTheme(*qApp);
    QVERIFY(_prefs.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _prefs.path());
    QVERIFY2(_service.start(60000), qPrintable(_service.failure()));
    ApiClient anonymous(_service.origin());
    const TaskResult<AuthResult> signedIn =
        runTask(anonymous.auth().login(QStringLiteral("demo@koravel.local"), QStringLiteral("koravel-demo"), true));
    QVERIFY2(signedIn.value, qPrintable(signedIn.errorText()));
    _api = std::make_unique<ApiClient>(_service.origin(), signedIn.value->token, signedIn.value->refreshToken);
}

void GuidedTourEndToEndTest::theWholeTourFindsEveryControlAndEndsByItself()
{
    AutomaticHelp::setEnabled(true);
    const OnboardingStore store;
    QVERIFY(!store.hasSeenTour());
    const QString shots = qEnvironmentVariable("KORAVEL_TOUR_SHOTS");
    if (!shots.isEmpty()) QDir().mkpath(shots);

    ScreenHost host;
    host.setWindowTitle(QStringLiteral("Koravel"));
    HomeShell* shell = host.open(new HomeShell(*_api, [] {}));
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    TourView* view = nullptr;
    QVERIFY(waitUntil([&] { return (view = host.findChild<TourView*>()) != nullptr; }, 5000));
    QPointer<TourView> alive(view);
    const int count = int(view->steps().size());
    QCOMPARE(count, 17);
    bool ended = false;
    bool shownAny = false;
    connect(view, &TourView::ended, this, [&](bool any) {
        ended = true;
        shownAny = any;
    });

    QList<int> shown;
    for (int expected = 0; expected < count; ++expected) {
        QVERIFY2(waitUntil([&] { return alive && !view->isResolving() && view->currentIndex() >= expected; }, 10000),
                 qPrintable(QStringLiteral("step %1 never came").arg(expected)));
        shown << view->currentIndex();
        const TourStep& step = view->steps()[size_t(view->currentIndex())];
        QCOMPARE(view->bubble()->title(), step.title);
        if (step.tab) QCOMPARE(shell->index(), *step.tab);
        if (step.anchor) {
            // The spotlight sits on the control that carries the anchor, margin included.
            QWidget* control = TourAnchors::of(*step.anchor);
            QVERIFY2(control, qPrintable(step.id));
            // Let the move of the spotlight end before it is compared.
            QTest::qWait(320);
            const QRectF expectedRect =
                QRectF(QRect(control->mapTo(&host, QPoint(0, 0)), control->size())).adjusted(-6, -6, 6, 6);
            QCOMPARE(*view->target(), expectedRect);
            QVERIFY2(QRectF(host.rect()).intersects(expectedRect), qPrintable(step.id));
        } else {
            QVERIFY(!view->target());
        }
        QTest::qWait(750);  // the pulse has run; also what the pictures show
        if (!shots.isEmpty())
            host.grab().save(
                QStringLiteral("%1/tour_%2_%3.png").arg(shots).arg(expected + 1, 2, 10, QChar('0')).arg(step.id));
        QTest::mouseClick(view->bubble()->nextButton(), Qt::LeftButton);
    }
    QCOMPARE(shown, [count] {
        QList<int> all;
        for (int i = 0; i < count; ++i) all << i;
        return all;
    }());
    QVERIFY(waitUntil([&] { return ended; }));
    QVERIFY(shownAny);
    QVERIFY(waitUntil([&] { return store.hasSeenTour() && shell->index() == 0; }));
    QVERIFY(waitUntil([&] { return !alive; }));
    AutomaticHelp::setEnabled(false);
    waitUntil([&] { return !shell->notifications().loading(); });
}

QTEST_MAIN(GuidedTourEndToEndTest)
#include "guided_tour_e2e.moc"
