// The push paths at the root and the shell, as they run on the desktop: the push service stopped
// at the end of a session, the binding attached while the shell is open, a tapped alarm opening
// its notification over the current page.
#include <QTemporaryDir>
#include <QTest>

#include "app_root.h"
#include "calendar/reminder_alarm_service.h"
#include "core/api/api_client.h"
#include "core/auth/session_store.h"
#include "core/prefs.h"
#include "http_stub.h"
#include "memory_secure_store.h"
#include "notifications/push_service.h"
#include "screens/shell/home_shell.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// QTest holds the cells of a data column by metatype; this declares the optional string as one,
// for the animalId column further down.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds a blank page that can be told apart by its object name alone. It is returned without a
// parent, so whoever receives it has to take it over.
QWidget* named(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

json notificationList(std::optional<QString> animalId)
{
    // The id has to stay "n1": the tap test passes the same id to the alarm callback and stubs the
    // read mark at /notifications/n1/read. Without an animal the animalId key is left out
    // altogether, not sent as null.
    json n{{"id", "n1"}, {"type", "VACCINE_DUE"}, {"title", "Aşı zamanı"}, {"createdAt", "2026-05-01T08:00:00Z"}};
    if (animalId) n["animalId"] = animalId->toStdString();
    return {{"notifications", json::array({n})}, {"unreadCount", 1}};
}

}  // namespace

// Both services under test are process-wide singletons, so a callback set by one test's shell
// would still be seen by the next test. Each shell is therefore built under a window local to its
// test, and goes with it.
class ShellPushTest : public QObject {
    Q_OBJECT
private slots:
    void endOfSessionStopsPushAtOnce_data();
    void endOfSessionStopsPushAtOnce();
    void shellAttachesWhileOpen();
    void tappedAlarmOpensItsNotification_data();
    void tappedAlarmOpensItsNotification();
};

void ShellPushTest::endOfSessionStopsPushAtOnce_data()
{
    // "expired" is what endSession() is given, "unregister" what the stop hook must then receive.
    // They are opposites: a sign-out (false) stops push with true, an expired session (true) stops
    // it with false.
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("unregister");
    QTest::newRow("sign-out") << false << true;
    QTest::newRow("expired session") << true << false;
}

void ShellPushTest::endOfSessionStopsPushAtOnce()
{
    QFETCH(bool, expired);
    QFETCH(bool, unregister);
    HttpStub stub;
    stub.on("POST", "/auth/logout", StubResponse::json(200, json::object()));
    ApiClient api(stub.origin(), QStringLiteral("access"), QStringLiteral("refresh"));
    QTemporaryDir dir;
    MemorySecureStore secure;
    PreferencesStore preferences(dir.filePath(QStringLiteral("prefs.ini")));
    SessionStore store(secure, preferences);
    QList<bool> stops;
    bool completedAtOnce = true;
    PlatformHooks hooks;
    // Wraps the real stop so that the test sees its argument and whether the task was already
    // finished when it was handed back. The lambda captures by reference, so the two variables are
    // declared before the hooks and the root.
    hooks.stopPush = [&](bool signedOut) {
        stops << signedOut;
        QCoro::Task<> stopping = PushService::shared().stop(signedOut);  // the desktop's own
        // The && keeps an earlier false, so a single stop that was still pending is enough to fail
        // the check below.
        completedAtOnce = completedAtOnce && stopping.isReady();
        return stopping;
    };
    KoravelApp root(api, store, true, {[](KoravelApp&) { return named("signedOut"); },
                                       [](KoravelApp&) { return named("signedIn"); }},
                    hooks);
    const auto ended = runTask(root.endSession(expired));
    QVERIFY(ended.finished && !ended.failed());
    // Comparing the whole list checks the argument and also that push was stopped exactly once.
    QCOMPARE(stops, QList<bool>{unregister});
    QVERIFY(completedAtOnce);
    QVERIFY(!root.loggedIn());
    // A sign-out tells the server; an expired session ends without a logout request. This is
    // counted before the second root below, which uses the same client and stub.
    QCOMPARE(stub.requests("POST", "/auth/logout").size(), expired ? 0 : 1);

    // Without hooks of its own the root stops the process's push service, which does not hold it up.
    KoravelApp plain(api, store, true, {[](KoravelApp&) { return named("signedOut"); },
                                        [](KoravelApp&) { return named("signedIn"); }});
    QVERIFY(runTask(plain.endSession(expired)).finished);
    QVERIFY(!plain.loggedIn());
    QVERIFY(!PushService::shared().started());
}

void ShellPushTest::shellAttachesWhileOpen()
{
    HttpStub stub;
    stub.on("GET", "/notifications", StubResponse::json(200, {{"notifications", json::array()}, {"unreadCount", 0}}));
    ApiClient api(stub.origin(), QStringLiteral("access"));
    QWidget window;
    window.resize(1100, 800);
    auto* stack = new PageStack(&window);
    stack->resize(1100, 800);
    auto* shell = new HomeShell(api, [] {});
    stack->setFirstPage(shell);
    window.show();
    // There is no wait before these two checks, so the shell has to attach its callbacks while it
    // is being built or shown.
    QVERIFY(PushService::shared().onForegroundMessage);
    QVERIFY(ReminderAlarmService::shared().onAlarmTapped);
    // The one effect on the desktop: the query for a launching alarm, which fails quietly.
    QVERIFY(waitUntil([] { return ReminderAlarmService::shared().initialised(); }));
    // Gives an unwanted request time to reach the stub; without the pause the checks for missing
    // requests could pass simply by being too early.
    QTest::qWait(50);
    // Only the shell's own loads: no look-up of a notification to open, no read mark.
    for (const StubRequest& request : stub.requests("GET", "/notifications"))
        QCOMPARE(request.query().queryItemValue(QStringLiteral("limit")), QStringLiteral("5"));
    for (const StubRequest& request : stub.requests())
        QVERIFY2(!request.path.endsWith(QStringLiteral("/read")), qPrintable(request.path));
    QCOMPARE(stack->depth(), 1);

    stack->setFirstPage(named("signedOut"));  // the shell closes with the session
    // The replaced page is removed by a deferred delete, which processEvents() alone does not
    // carry out. Each poll therefore sends those events itself, until the shell's end shows in the
    // cleared alarm callback.
    QVERIFY(waitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old first page goes
        return !ReminderAlarmService::shared().onAlarmTapped;
    }));
    // These are not waited for: once the alarm callback is gone, the push callbacks must be gone
    // too.
    QVERIFY(!PushService::shared().onForegroundMessage);
    QVERIFY(!PushService::shared().onMessageOpened);
}

void ShellPushTest::tappedAlarmOpensItsNotification_data()
{
    // The animal decides the page: "a9" leads to the animal's detail, no animal leads to the list
    // of notifications.
    QTest::addColumn<std::optional<QString>>("animalId");
    QTest::addColumn<QString>("page");
    QTest::newRow("with an animal") << std::optional<QString>(QStringLiteral("a9")) << "animalDetailScreen";
    QTest::newRow("without an animal") << std::optional<QString>() << "notificationsScreen";
}

void ShellPushTest::tappedAlarmOpensItsNotification()
{
    QFETCH(std::optional<QString>, animalId);
    QFETCH(QString, page);
    HttpStub stub;
    // The tap carries nothing but the id, and the animal is named only in this list, so the right
    // page can be found only by looking the notification up.
    stub.on("GET", "/notifications", StubResponse::json(200, notificationList(animalId)));
    stub.on("POST", "/notifications/n1/read", StubResponse::json(200, json::object()));
    ApiClient api(stub.origin(), QStringLiteral("access"));
    QWidget window;
    window.resize(1100, 800);
    auto* stack = new PageStack(&window);
    stack->resize(1100, 800);
    new TransientMessages(&window);
    stack->setFirstPage(new HomeShell(api, [] {}));
    window.show();
    QVERIFY(ReminderAlarmService::shared().onAlarmTapped);
    // Calls the callback directly, in place of a real alarm, with the id from notificationList().
    ReminderAlarmService::shared().onAlarmTapped(QStringLiteral("n1"));
    // Depth 2 is the shell with one page above it, so the current page was kept and not replaced.
    QVERIFY(waitUntil([&] { return stack->depth() == 2; }));
    QCOMPARE(stack->top()->objectName(), page);
    // Counted without a further wait, so the read mark must have reached the stub by the time the
    // page is open.
    QCOMPARE(stub.requests("POST", "/notifications/n1/read").size(), 1);
}

QTEST_MAIN(ShellPushTest)
#include "test_shell_push.moc"
