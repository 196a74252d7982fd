// Fertility against the real service, whose day is fixed: a cow inseminated 20 days before that day
// is on the "Kızgınlık Takibi" list of the screen with the day and the days since, the other lists
// say nobody is due, and the year's chart counts her insemination in its month. Her heat check, due
// the next day, reaches the desktop's notification service once and opens her detail when clicked.
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "api_client_probe.h"
#include "core/api/api_client.h"
#include "core/prefs.h"
#include "desktop_bus/dbus_system_notifier.h"
#include "local_service.h"
#include "notification_desk.h"
#include "notifications/notifications_hub.h"
#include "notifications/reminder_announcer.h"
#include "screens/fertility/fertility_screen.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/shell/home_shell.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

constexpr const char* kToday = "2026-06-15";

QProcessEnvironment serviceDay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORAVEL_TODAY"), QString::fromLatin1(kToday));
    return environment;
}

struct Tokens {
    QString access, refresh;
};

QCoro::Task<Tokens> registerFarm(ApiClient* api)
{
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/auth/register");
    const nlohmann::ordered_json body{{"username", "Fatma"},
                                      {"farmName", "Ova Çiftliği"},
                                      {"email", "fatma@example.com"},
                                      {"password", "parola123"},
                                      {"rememberMe", true}};
    const HttpResponse answer = co_await ApiClientProbe::callPublic(*api, method, path, body);
    const nlohmann::json parsed = decodeJsonBody(answer.body);
    co_return Tokens{QString::fromStdString(parsed.value("accessToken", "")),
                     QString::fromStdString(parsed.value("refreshToken", ""))};
}

}  // namespace

class FertilityEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aCowInseminatedTwentyDaysAgoIsWatchedForHeat();
    void theDueCheckReachesTheDesktopAndOpensTheCow();

private:
    LocalService _service{{}, serviceDay()};
    std::unique_ptr<ApiClient> _api;
    QString _cowId;
};

void FertilityEndToEndTest::initTestCase()
{
    applyAppTheme(*qApp);
    QVERIFY2(_service.start(), qPrintable(_service.failure()));
    const QString origin = _service.origin();
    ApiClient anonymous(origin);
    const auto tokens = runTask(registerFarm(&anonymous));
    QVERIFY2(tokens.finished && !tokens.failed() && !tokens.value->access.isEmpty(), qPrintable(tokens.errorText()));
    _api = std::make_unique<ApiClient>(origin, tokens.value->access, tokens.value->refresh);

    AnimalInput cow;
    cow.animalNo = QStringLiteral("301");
    cow.earTagNo = QStringLiteral("TR 34 301");
    cow.birthDate = QStringLiteral("2021-03-01");
    cow.gender = QStringLiteral("FEMALE");
    cow.status = QStringLiteral("ALIVE");
    const auto created = runTask(_api->animals().createAnimal(cow));
    QVERIFY2(created.finished && !created.failed(), qPrintable(created.errorText()));
    _cowId = created.value->id;
    // Twenty days before the service's day, no result yet.
    const auto served = runTask(_api->reproduction().createReproductiveEvent(_cowId, QStringLiteral("INSEMINATION"),
                                                                             QStringLiteral("2026-05-26")));
    QVERIFY2(served.finished && !served.failed(), qPrintable(served.errorText()));
}

void FertilityEndToEndTest::aCowInseminatedTwentyDaysAgoIsWatchedForHeat()
{
    PageStack stack;
    stack.resize(1100, 800);
    FertilityScreen::Options options;
    options.currentYear = 2026;
    auto* screen = new FertilityScreen(*_api, options);
    stack.setFirstPage(screen);
    stack.show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->actions() && screen->summary(), 15000);

    QCOMPARE(textOf(screen, QStringLiteral("fertilityDate")), QStringLiteral("15.06.2026"));
    QWidget* row = findNamed<QWidget>(screen, QStringLiteral("fertilityRow_heatWatch_") + _cowId);
    QVERIFY(row && row->isVisible());
    QCOMPARE(textOf(row, QStringLiteral("fertilityAnimalNo")), QStringLiteral("Hayvan No: 301"));
    QCOMPARE(textOf(row, QStringLiteral("fertilityReason")), QStringLiteral("Tohumlama: 26.05.2026 · 20 gün önce"));
    QCOMPARE(row->accessibleName(), QStringLiteral("Hayvan No: 301, Küpe No: TR 34 301"));
    QCOMPARE(findNamed<SectionHeader>(screen, QStringLiteral("fertilitySection_heatWatch"))->shownCount(),
             QStringLiteral("1"));
    for (const char* list : {"pregnancyCheck", "dryOff", "calving", "notInseminated", "repeatBreeder"})
        QCOMPARE(textOf(screen, QStringLiteral("fertilityEmpty_") + QLatin1String(list)),
                 QStringLiteral("Bugün kimse yok."));

    // No result recorded and no calving: the year's figures have nothing to say yet.
    QCOMPARE(textOf(findNamed<QWidget>(screen, QStringLiteral("figure_conceptionRate")), QStringLiteral("figureValue")),
             QStringLiteral("Yeterli kayıt yok"));
    auto* chart = findNamed<QChartView>(screen, QStringLiteral("fertilityMonthsChart"));
    QVERIFY(chart);
    const auto* series = static_cast<QBarSeries*>(chart->chart()->series().first());
    const QBarSet* inseminations = series->barSets().first();
    for (int m = 1; m <= 12; ++m) QCOMPARE(inseminations->at(m - 1), m == 5 ? 1.0 : 0.0);
}

// The cow's heat check is due tomorrow: the service raises it, the running app shows it once on the
// desktop's notification service, and the farmer's click on it opens her detail in the window.
void FertilityEndToEndTest::theDueCheckReachesTheDesktopAndOpensTheCow()
{
    NotificationDesk desk;
    QString why;
    if (!desk.start(why)) {
        if (why.startsWith(QLatin1String("no dbus-daemon"))) QSKIP(qPrintable(why));
        QFAIL(qPrintable(why));
    }
    const QDBusConnection app = QDBusConnection::connectToBus(desk.address(), QStringLiteral("app"));
    QVERIFY(app.isConnected());
    QTemporaryDir prefs;

    QWidget window;
    window.resize(1100, 800);
    auto* stack = new PageStack(&window);
    stack->resize(1100, 800);
    new TransientMessages(&window);
    ShellOptions options;
    options.openUrl = [](const QUrl&) { return true; };
    options.systemNotifier = [app]() -> std::unique_ptr<SystemNotifier> {
        return std::make_unique<DbusSystemNotifier>(app);
    };
    options.preferences = [path = prefs.filePath(QStringLiteral("prefs.ini"))] {
        return std::make_unique<PreferencesStore>(path);
    };
    auto* shell = new HomeShell(*_api, [] {}, std::move(options));
    stack->setFirstPage(shell);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(shell->reminderAnnouncer());

    shell->reminderAnnouncer()->pollNow();
    QTRY_COMPARE_WITH_TIMEOUT(desk.calls.size(), 1, 15000);
    const DeskNotify shown = desk.calls.first();
    QCOMPARE(shown.summary, QStringLiteral("Kızgınlık kontrolü — Hayvan 301"));
    QVERIFY2(shown.body.startsWith(QStringLiteral("Hayvan No: 301")), qPrintable(shown.body));
    QVERIFY2(shown.body.contains(QStringLiteral("26.05.2026")), qPrintable(shown.body));
    QCOMPARE(shown.actions, QStringList({"default", "Aç"}));

    // Asked again, the same reminder is not shown twice.
    QSignalSpy answered(&shell->notifications(), &NotificationsHub::changed);
    shell->reminderAnnouncer()->pollNow();
    QTRY_VERIFY(!answered.isEmpty() && !shell->notifications().loading());
    QCOMPARE(desk.calls.size(), 1);

    // The farmer clicks it on the desktop: the cow's detail comes over the shell.
    QVERIFY(desk.invoke(shown.id, QStringLiteral("default")));
    QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 2, 10000);
    auto* detail = qobject_cast<AnimalDetailScreen*>(stack->top());
    QVERIFY(detail);
    QCOMPARE(detail->animalId(), _cowId);
}

QTEST_MAIN(FertilityEndToEndTest)
#include "test_fertility_e2e.moc"
