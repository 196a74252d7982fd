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
#include "ui_kit/tour_anchors.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

class TourAnchorsTest : public QObject {
    Q_OBJECT
private slots:
    void aWidgetCarriesItsAnchorUntilItDies()
    {
        QCOMPARE(TourAnchors::of(TourAnchor::reportExport), nullptr);
        auto older = std::make_unique<QWidget>();
        auto newer = std::make_unique<QWidget>();
        TourAnchors::attach(older.get(), TourAnchor::reportExport);
        QCOMPARE(TourAnchors::of(TourAnchor::reportExport), older.get());
        TourAnchors::attach(newer.get(), TourAnchor::reportExport);
        QCOMPARE(TourAnchors::of(TourAnchor::reportExport), newer.get());  // the newest carrier
        QCOMPARE(TourAnchors::of(TourAnchor::financeMonth), nullptr);      // other anchors untouched
        newer.reset();
        QCOMPARE(TourAnchors::of(TourAnchor::reportExport), older.get());  // the older one carries it again
        older.reset();
        QCOMPARE(TourAnchors::of(TourAnchor::reportExport), nullptr);
        QCOMPARE(TourAnchors::name(TourAnchor::reportExport), QStringLiteral("reportExport"));
    }

    void theShellRegistersItsAnchors()
    {
        HttpStub stub;
        stub.setHandler([](const StubRequest&) -> std::optional<StubResponse> { return StubResponse::silent(); });
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        auto window = std::make_unique<QWidget>();
        auto* stack = new PageStack(window.get());
        stack->resize(1100, 800);
        window->resize(1100, 800);
        auto* shell = new HomeShell(api, [] {});
        stack->setFirstPage(shell);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QList<QPair<TourAnchor, QString>> shown{
            {TourAnchor::navigationBar, "navigationBar"},
            {TourAnchor::tabAnimals, "tabAnimals"},
            {TourAnchor::tabFinance, "tabFinance"},
            {TourAnchor::tabReports, "tabReports"},
            {TourAnchor::tabMore, "tabMore"},
            {TourAnchor::animalAdd, "animalAdd"},
            {TourAnchor::animalSearch, "animalSearch"},
            {TourAnchor::animalFilters, "animalFilters"},
        };
        for (const auto& [anchor, name] : shown) {
            QWidget* carrier = TourAnchors::of(anchor);
            QVERIFY2(carrier, qPrintable(name));
            QCOMPARE(carrier->objectName(), name);
            QVERIFY(shell->isAncestorOf(carrier));
        }
        // The More tab's entries are anchored once the tab is built.
        QCOMPARE(TourAnchors::of(TourAnchor::moreVaccineTypes), nullptr);
        shell->selectDestination(3);
        const QList<QPair<TourAnchor, QString>> entries{{TourAnchor::moreVaccineTypes, "moreVaccineTypes"},
                                                        {TourAnchor::moreNotifications, "moreNotifications"},
                                                        {TourAnchor::moreGuidedTour, "moreGuidedTour"}};
        for (const auto& [anchor, key] : entries)
            QCOMPARE(TourAnchors::of(anchor), static_cast<QWidget*>(shell->moreTab()->tile(key)));

        window.reset();  // the shell and every carrier die
        for (const auto& [anchor, name] : shown) QVERIFY2(!TourAnchors::of(anchor), qPrintable(name));
        QCOMPARE(TourAnchors::of(TourAnchor::moreGuidedTour), nullptr);
    }
};

QTEST_MAIN(TourAnchorsTest)
#include "test_tour_anchors.moc"
