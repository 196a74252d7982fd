// The tour anchors: a widget carries its anchor from registration until it dies, and the screens
// of the shell register theirs when they build the controls.
#include <QTest>

#include "core/api/api_client.h"
#include "http_stub.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/home_shell.h"
#include "screens/shell/menu_tile.h"
#include "screens/shell/more_tab.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "screens/care/care_anchors.h"
#include "screens/finance/finance_anchors.h"
#include "screens/herd/herd_anchors.h"
#include "screens/notifications/notification_anchors.h"
#include "screens/reports/report_anchors.h"
#include "screens/shell/shell_anchors.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

// The anchors are looked up process-wide, not per window, so a carrier left alive by one test
// would be found by the next. Both tests therefore end with their carriers destroyed and check
// that the lookup is empty again.
class TourAnchorsTest : public QObject {
    Q_OBJECT
private slots:
    void aWidgetCarriesItsAnchorUntilItDies()
    {
        QCOMPARE(TourAnchors::of(ReportAnchors::reportExport), nullptr);
        // Owned by smart pointers so that the test picks the moment each one dies. The newer goes
        // first: only in that order can the lookup be seen falling back to the older carrier.
        auto older = std::make_unique<QWidget>();
        auto newer = std::make_unique<QWidget>();
        TourAnchors::attach(older.get(), ReportAnchors::reportExport);
        QCOMPARE(TourAnchors::of(ReportAnchors::reportExport), older.get());
        TourAnchors::attach(newer.get(), ReportAnchors::reportExport);
        QCOMPARE(TourAnchors::of(ReportAnchors::reportExport), newer.get());  // the newest carrier
        // A key is its name: another declaration of the same name is the same anchor.
        QCOMPARE(TourAnchors::of(TourAnchor("reportExport")), newer.get());
        // One letter more is another anchor: names are compared whole, not by their beginning.
        QCOMPARE(TourAnchors::of(TourAnchor("reportExports")), nullptr);
        QCOMPARE(TourAnchors::of(FinanceAnchors::financeMonth), nullptr);      // other anchors untouched
        newer.reset();
        QCOMPARE(TourAnchors::of(ReportAnchors::reportExport), older.get());  // the older one carries it again
        older.reset();
        QCOMPARE(TourAnchors::of(ReportAnchors::reportExport), nullptr);
        QCOMPARE(TourAnchors::name(ReportAnchors::reportExport), QStringLiteral("reportExport"));
    }

    void theShellRegistersItsAnchors()
    {
        HttpStub stub;
        // No request is given any data, so the anchors must come from building the controls and
        // not from a finished load.
        stub.setHandler([](const StubRequest&) -> std::optional<StubResponse> { return StubResponse::silent(); });
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        // On the heap so that it can be destroyed in the middle of the test, taking the stack and
        // the shell with it as its children.
        auto window = std::make_unique<QWidget>();
        auto* stack = new PageStack(window.get());
        stack->resize(1100, 800);
        window->resize(1100, 800);
        auto* shell = new HomeShell(api, [] {});
        stack->setFirstPage(shell);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Each anchor is paired with the object name its carrier must have. The three animal
        // entries are expected at once, since they are on the page the shell opens with.
        const QList<QPair<TourAnchor, QString>> shown{
            {ShellAnchors::navigationBar, "navigationBar"},
            {HerdAnchors::tabAnimals, "tabAnimals"},
            {FinanceAnchors::tabFinance, "tabFinance"},
            {ReportAnchors::tabReports, "tabReports"},
            {ShellAnchors::tabMore, "tabMore"},
            {HerdAnchors::animalAdd, "animalAdd"},
            {HerdAnchors::animalSearch, "animalSearch"},
            {HerdAnchors::animalFilters, "animalFilters"},
        };
        for (const auto& [anchor, name] : shown) {
            // Finding a carrier is not enough: it must have the right name and sit inside this
            // shell, which rules out a widget from elsewhere.
            QWidget* carrier = TourAnchors::of(anchor);
            QVERIFY2(carrier, qPrintable(name));
            QCOMPARE(carrier->objectName(), name);
            QVERIFY(shell->isAncestorOf(carrier));
        }
        // The More tab's entries are anchored once the tab is built.
        QCOMPARE(TourAnchors::of(CareAnchors::moreVaccineTypes), nullptr);
        // Destinations count from zero, so 4 is the fifth. Selecting it builds the tab, which is
        // why the lookup just above still has to be empty.
        shell->selectDestination(4);  // the More tab
        const QList<QPair<TourAnchor, QString>> entries{{CareAnchors::moreVaccineTypes, "moreVaccineTypes"},
                                                        {NotificationAnchors::moreNotifications, "moreNotifications"},
                                                        {ShellAnchors::moreGuidedTour, "moreGuidedTour"}};
        // The tile is cast because QCOMPARE needs both sides to have the same type, and the lookup
        // returns a plain QWidget pointer.
        for (const auto& [anchor, key] : entries)
            QCOMPARE(TourAnchors::of(anchor), static_cast<QWidget*>(shell->moreTab()->tile(key)));

        window.reset();  // the shell and every carrier die
        // The list holds keys and names, not widgets, so it can still be used after the window is
        // gone.
        for (const auto& [anchor, name] : shown) QVERIFY2(!TourAnchors::of(anchor), qPrintable(name));
        QCOMPARE(TourAnchors::of(ShellAnchors::moreGuidedTour), nullptr);
    }
};

// The tests build widgets, so the main function made here has to create a QApplication. The
// include below it brings in the moc code for a Q_OBJECT class defined in a .cpp.
QTEST_MAIN(TourAnchorsTest)
#include "test_tour_anchors.moc"
