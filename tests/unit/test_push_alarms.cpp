// Push messages and reminder alarms as they behave on the desktop, and opening a notification
// through the push binding.
#include <QCoro/QCoroTimer>
#include <QTest>

#include "calendar/reminder_alarm_service.h"
#include "core/api/api_client.h"
#include "http_stub.h"
#include "notifications/notifications_hub.h"
#include "notifications/push_service.h"
#include "notifications/push_ui_binding.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using namespace std::chrono_literals;
using nlohmann::json;

// Registers json with Qt's meta-type system, so that open_data can keep a whole notification list
// in a column and QFETCH can read it back.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

// Shared between a test and its fake. The service takes ownership of the fake, so the test sets
// the answers and reads the counters through this record instead. It is held by shared_ptr because
// a pending query may still use it after the test's own objects are gone.
struct AlarmCounts {
    int timezones = 0;
    int initialisations = 0;
    int launchQueries = 0;
    QList<bool> readiness;             // what each initialisation answers, in turn (then true)
    std::optional<QString> launchedBy;  // none: the query fails, as on the desktop
};

// Answers from the event loop, as the platform would.
class FakeLocalNotifications : public LocalNotifications {
public:
    explicit FakeLocalNotifications(std::shared_ptr<AlarmCounts> counts) : _c(std::move(counts)) { }
    // Only locals after the pause: a query may outlive the service of a finished test.
    QCoro::Task<bool> initialize() override
    {
        const std::shared_ptr<AlarmCounts> c = _c;
        // Counted before the pause, so a test sees the call as soon as it is made, whether or not
        // it has been answered.
        ++c->initialisations;
        // Long enough for a second init() to arrive while the first is still unanswered, which
        // initSharedAndRetried depends on.
        co_await QCoro::sleepFor(20ms);
        // The answer is taken from the list after the pause. With readiness {false} the first call
        // yields false and empties the list, and later calls yield true.
        co_return c->readiness.isEmpty() ? true : c->readiness.takeFirst();
    }
    QCoro::Task<std::optional<QString>> launchNotificationId() override
    {
        const std::shared_ptr<AlarmCounts> c = _c;
        ++c->launchQueries;
        // Even a zero pause goes through the event loop, so the caller has to cope with an answer
        // that comes after its own call has returned.
        co_await QCoro::sleepFor(0ms);
        if (!c->launchedBy) throw LocalNotificationsUnavailable("no launching alarm here");
        co_return c->launchedBy;
    }

private:
    std::shared_ptr<AlarmCounts> _c;
};

// Passed to the service as its timezone step. The counter is taken by value, so the coroutine
// frame keeps it alive, and it is raised as soon as the step is called because nothing is awaited
// before it.
QCoro::Task<> countedTimezones(std::shared_ptr<AlarmCounts> counts)
{
    ++counts->timezones;
    co_return;
}


// Records the navigation the binding asks for, in order, as plain text: "animal:a9" for an
// animal's page, "list" for the notification list. Comparing the whole list also catches a page
// opened twice.
struct Pages : NotificationPages {
    QStringList opened;
    void openAnimal(const QString& animalId) override { opened << QStringLiteral("animal:") + animalId; }
    void openNotifications() override { opened << QStringLiteral("list"); }
};

// Builds one entry of the GET /notifications answer. Read or unread is expressed only through
// readAt, which holds a time or null.
json notification(const QString& id, bool read, std::optional<QString> animalId)
{
    json n{{"id", id.toStdString()},
           {"type", "VACCINE_DUE"},
           {"title", "Aşı zamanı"},
           {"body", ""},
           {"createdAt", "2026-05-01T08:00:00Z"},
           {"readAt", read ? json("2026-05-02T08:00:00Z") : json(nullptr)}};
    // The key is present in both cases, with null for a notification without an animal. Both
    // branches are wrapped in json because the conditional operator needs one common type.
    n["animalId"] = animalId ? json(animalId->toStdString()) : json(nullptr);
    return n;
}

// Takes the place of the binding's upkeep and only counts its runs. It completes without
// suspending, so a run is counted the moment the binding calls it.
QCoro::Task<> noSync(std::shared_ptr<int> runs)
{
    ++*runs;
    co_return;
}

}  // namespace

// Each test builds its own objects and declares the binding after everything it is given,
// including the pages its lambda refers to. The binding is therefore destroyed first. Keep that
// order when adding a test.
class PushAlarmsTest : public QObject {
    Q_OBJECT
private slots:
    void stopCompletesAtOnce_data();
    void stopCompletesAtOnce();
    void initSharedAndRetried();
    void launchIdFailsOnTheDesktop();
    void attachOnTheDesktop();
    void launchingAlarmOpensItsNotification();
    void detachSilencesTheCallbacks();
    void open_data();
    void open();
    void foregroundMessageRunsUpkeepThenRefresh();
};

void PushAlarmsTest::stopCompletesAtOnce_data()
{
    // Handed to stop() unchanged. Both values must finish at once, since neither a sign-out nor an
    // expired session may wait on push here.
    QTest::addColumn<bool>("unregister");
    QTest::newRow("after a sign-out") << true;
    QTest::newRow("after an expired session") << false;
}

void PushAlarmsTest::stopCompletesAtOnce()
{
    QFETCH(bool, unregister);
    PushService push;
    // The task is only inspected, not awaited. Being ready straight after the call means that
    // start() ran to its end without the event loop.
    QCoro::Task<> started = push.start();
    QVERIFY(started.isReady());
    QVERIFY(!push.started());  // never started on the desktop
    QCoro::Task<> stopped = push.stop(unregister);
    QVERIFY(stopped.isReady());  // no event loop turn needed
    // The process-wide instance has to behave like the fresh one above, although this test never
    // started it.
    QCoro::Task<> shared = PushService::shared().stop(unregister);
    QVERIFY(shared.isReady());
}

// Follows init() through failure and success. Two overlapping calls share one attempt and its
// failure, two more share a second attempt that succeeds, and a fifth finds the work done.
void PushAlarmsTest::initSharedAndRetried()
{
    auto counts = std::make_shared<AlarmCounts>();
    counts->readiness = {false};  // the first initialisation fails
    ReminderAlarmService alarms(std::make_unique<FakeLocalNotifications>(counts),
                                [counts] { return countedTimezones(counts); });
    const auto first = startTask(alarms.init());
    // Started before the event loop runs, so it meets the first call inside the fake's 20 ms pause
    // and has to join it rather than start another attempt.
    const auto second = startTask(alarms.init());
    QVERIFY(waitUntil([&] { return first->finished && second->finished; }));
    QCOMPARE(counts->initialisations, 1);  // shared
    QVERIFY(first->failed() && second->failed());
    QVERIFY(!alarms.initialised());

    // The failure was forgotten: the next call tries again, and one that succeeded is not repeated.
    const auto third = startTask(alarms.init());
    const auto fourth = startTask(alarms.init());
    QVERIFY(waitUntil([&] { return third->finished && fourth->finished; }));
    QVERIFY(!third->failed() && !fourth->failed());
    QCOMPARE(counts->initialisations, 2);
    // The timezone step belongs to each attempt: one run for the failed initialisation and one for
    // the retry.
    QCOMPARE(counts->timezones, 2);
    QVERIFY(alarms.initialised());
    // After a success init() still completes, but the count below stays at 2 because the platform
    // is not asked again.
    QVERIFY(runTask(alarms.init()).finished);
    QCOMPARE(counts->initialisations, 2);
}

// Uses the real desktop implementation instead of the fake. Nobody calls init() first: the launch
// query initialises the service itself, and that succeeds before the query throws.
void PushAlarmsTest::launchIdFailsOnTheDesktop()
{
    int zones = 0;
    ReminderAlarmService alarms(std::make_unique<DesktopLocalNotifications>(), [&zones]() -> QCoro::Task<> {
        ++zones;
        // The outer lambda is not a coroutine, so it touches zones during the call itself. The
        // inner coroutine captures nothing, so no frame can outlive what it refers to.
        return []() -> QCoro::Task<> { co_return; }();
    });
    const auto launch = runTask(alarms.launchPushNotificationId());
    QVERIFY(launch.failedWith<LocalNotificationsUnavailable>());
    QVERIFY(alarms.initialised());  // initialised through the query, as on the desktop
    QCOMPARE(zones, 1);
}

// Attaching must install the callbacks and ask once for a launching alarm, and the failure of that
// query must stay without effect: no page, no upkeep, no request and no started push service.
void PushAlarmsTest::attachOnTheDesktop()
{
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("access"), QStringLiteral("refresh"));
    NotificationsHub hub(api);
    auto counts = std::make_shared<AlarmCounts>();  // the launch query fails, as on the desktop
    ReminderAlarmService alarms(std::make_unique<FakeLocalNotifications>(counts),
                                [counts] { return countedTimezones(counts); });
    PushService push;
    Pages pages;
    auto syncs = std::make_shared<int>(0);
    PushUiBinding binding(api, hub, [&pages]() -> NotificationPages* { return &pages; }, push, alarms,
                          [syncs](ApiClient&, std::optional<std::chrono::milliseconds>) { return noSync(syncs); });
    binding.attach();
    // Checked before the event loop turns, so attach() has to set all three callbacks itself and
    // not after the initialisation.
    QVERIFY(push.onForegroundMessage && push.onMessageOpened && alarms.onAlarmTapped);
    QVERIFY(waitUntil([&] { return alarms.initialised() && counts->launchQueries == 1; }));
    // The query is counted before it fails. This pause lets the failure reach the binding and
    // gives a wrongly repeated query or an opened page time to show up.
    QTest::qWait(50);
    QCOMPARE(counts->launchQueries, 1);
    QCOMPARE(counts->initialisations, 1);
    QVERIFY(pages.opened.isEmpty());
    QCOMPARE(*syncs, 0);
    QVERIFY(stub.requests().isEmpty());
    QVERIFY(!push.started());
}

// The whole path from a cold start: the launch query answers "n1", the binding finds that entry in
// the fetched list, marks it read because readAt is null, and opens the page of animal "a9".
void PushAlarmsTest::launchingAlarmOpensItsNotification()
{
    HttpStub stub;
    stub.on("GET", "/notifications",
            StubResponse::json(200, {{"notifications", json::array({notification("n1", false, "a9")})},
                                     {"unreadCount", 1}}));
    stub.on("POST", "/notifications/n1/read", StubResponse::json(200, json::object()));
    ApiClient api(stub.origin(), QStringLiteral("access"), QStringLiteral("refresh"));
    NotificationsHub hub(api);
    auto counts = std::make_shared<AlarmCounts>();
    counts->launchedBy = QStringLiteral("n1");
    ReminderAlarmService alarms(std::make_unique<FakeLocalNotifications>(counts),
                                [counts] { return countedTimezones(counts); });
    PushService push;
    Pages pages;
    auto syncs = std::make_shared<int>(0);
    PushUiBinding binding(api, hub, [&pages]() -> NotificationPages* { return &pages; }, push, alarms,
                          [syncs](ApiClient&, std::optional<std::chrono::milliseconds>) { return noSync(syncs); });
    binding.attach();
    QVERIFY(waitUntil([&] { return !pages.opened.isEmpty(); }));
    QCOMPARE(pages.opened, QStringList{"animal:a9"});
    // Checked once the page is open, so the request must have reached the stub by then, and only
    // once.
    QCOMPARE(stub.requests("POST", "/notifications/n1/read").size(), 1);
}

// Covers two endings of a binding: an explicit detach while its launch query is still pending, and
// the destruction of a binding that has already been replaced.
void PushAlarmsTest::detachSilencesTheCallbacks()
{
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("access"), QStringLiteral("refresh"));
    NotificationsHub hub(api);
    auto counts = std::make_shared<AlarmCounts>();
    ReminderAlarmService alarms(std::make_unique<FakeLocalNotifications>(counts),
                                [counts] { return countedTimezones(counts); });
    PushService push;
    Pages pages;
    auto older = std::make_unique<PushUiBinding>(
        api, hub, [&pages]() -> NotificationPages* { return &pages; }, push, alarms);
    older->attach();
    older->detach();
    QVERIFY(!push.onForegroundMessage && !push.onMessageOpened && !alarms.onAlarmTapped);
    // Detaching does not cancel the query that attach() began, so it is waited for here before the
    // test looks for side effects.
    QVERIFY(waitUntil([&] { return counts->launchQueries == 1; }));
    // A tapped alarm after the detach: the service has no one to tell.
    if (alarms.onAlarmTapped) alarms.onAlarmTapped(QStringLiteral("n1"));
    QTest::qWait(30);
    QVERIFY(pages.opened.isEmpty());
    QVERIFY(stub.requests().isEmpty());

    // A shell replaced by the next: the older binding closing late leaves the newer one attached.
    older->attach();
    PushUiBinding newer(api, hub, [&pages]() -> NotificationPages* { return &pages; }, push, alarms);
    newer.attach();
    // The callbacks now belong to the newer binding. If the older one cleared them unconditionally
    // when destroyed, messages and alarm taps would reach nobody.
    older.reset();
    QVERIFY(push.onForegroundMessage && alarms.onAlarmTapped);
    newer.detach();
    QVERIFY(!push.onForegroundMessage && !alarms.onAlarmTapped);
    // Two attaches of the older binding and one of the newer make three. The older binding's
    // second query is made although the binding itself is gone.
    QVERIFY(waitUntil([&] { return counts->launchQueries == 3; }));  // one per attach
    // The count rises before the fake's last pause, so this lets the final query finish while the
    // objects are still alive.
    QTest::qWait(10);
}

void PushAlarmsTest::open_data()
{
    QTest::addColumn<json>("listed");
    QTest::addColumn<int>("listStatus");
    QTest::addColumn<int>("markStatus");
    QTest::addColumn<bool>("withPages");
    QTest::addColumn<int>("markRequests");
    QTest::addColumn<QStringList>("opened");
    // The wanted "n1" stands second, behind an entry without an animal, so a lookup by position
    // instead of by id would open the wrong page.
    const json unreadWithAnimal = json::array({notification("n0", false, std::nullopt), notification("n1", false, "a9")});
    QTest::newRow("unread, with an animal") << unreadWithAnimal << 200 << 200 << true << 1 << QStringList{"animal:a9"};
    QTest::newRow("unread, without an animal")
        << json::array({notification("n1", false, std::nullopt)}) << 200 << 200 << true << 1 << QStringList{"list"};
    // An entry with a readAt time is opened without another request to mark it.
    QTest::newRow("already read, with an animal")
        << json::array({notification("n1", true, "a9")}) << 200 << 200 << true << 0 << QStringList{"animal:a9"};
    // When the id is not in the fetched list there is nothing to mark and no animal to go to, so
    // the list page opens instead.
    QTest::newRow("not among the latest 50")
        << json::array({notification("n0", false, "a1")}) << 200 << 200 << true << 0 << QStringList{"list"};
    QTest::newRow("list not fetched") << json::array() << 500 << 200 << true << 0 << QStringList{"list"};
    // A failed marking must not keep the user from the page: the request is sent once, answered
    // with 500, and the animal still opens.
    QTest::newRow("mark read refused") << unreadWithAnimal << 200 << 500 << true << 1 << QStringList{"animal:a9"};
    // Without pages the notification is still marked read; only the navigation is dropped.
    QTest::newRow("no page stack") << unreadWithAnimal << 200 << 200 << false << 1 << QStringList();
}

// Calls open() directly, without attach(), so the only query and upkeep involved are those of
// opening a notification.
void PushAlarmsTest::open()
{
    QFETCH(json, listed);
    QFETCH(int, listStatus);
    QFETCH(int, markStatus);
    QFETCH(bool, withPages);
    HttpStub stub;
    stub.on("GET", "/notifications",
            listStatus == 200 ? StubResponse::json(200, {{"notifications", listed}, {"unreadCount", 2}})
                              : StubResponse::json(listStatus, {{"message", "Sunucu hatası"}}));
    stub.on("POST", "/notifications/n1/read",
            StubResponse::json(markStatus, markStatus == 200 ? json::object() : json{{"message", "Hata"}}));
    ApiClient api(stub.origin(), QStringLiteral("access"), QStringLiteral("refresh"));
    NotificationsHub hub(api);
    auto counts = std::make_shared<AlarmCounts>();
    ReminderAlarmService alarms(std::make_unique<FakeLocalNotifications>(counts));
    PushService push;
    Pages pages;
    auto syncs = std::make_shared<int>(0);
    PushUiBinding binding(
        api, hub, [&pages, withPages]() -> NotificationPages* { return withPages ? &pages : nullptr; }, push, alarms,
        [syncs](ApiClient&, std::optional<std::chrono::milliseconds> interval) {
            // QVERIFY returns from its function without a value, which does not compile in a
            // lambda that returns a task, so a wrong call aborts the run instead.
            if (interval) qFatal("the binding's upkeep runs without an interval");
            return noSync(syncs);
        });
    const auto opened = runTask(binding.open(QStringLiteral("n1")));
    QVERIFY(opened.finished && !opened.failed());
    // Holds for every row: the upkeep runs exactly once even when the list cannot be fetched.
    QCOMPARE(*syncs, 1);
    const auto lists = stub.requests("GET", "/notifications");
    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists.first().query().queryItemValue("limit"), QStringLiteral("50"));
    // QTEST compares with the column of that name without a QFETCH. The cast is needed because the
    // column holds an int and size() returns a wider type.
    QTEST(int(stub.requests("POST", "/notifications/n1/read").size()), "markRequests");
    QTEST(pages.opened, "opened");
}

void PushAlarmsTest::foregroundMessageRunsUpkeepThenRefresh()
{
    HttpStub stub;
    stub.on("GET", "/notifications",
            StubResponse::json(200, {{"notifications", json::array({notification("n1", false, "a9")})},
                                     {"unreadCount", 1}}));
    ApiClient api(stub.origin(), QStringLiteral("access"), QStringLiteral("refresh"));
    NotificationsHub hub(api);
    auto counts = std::make_shared<AlarmCounts>();
    ReminderAlarmService alarms(std::make_unique<FakeLocalNotifications>(counts));
    PushService push;
    Pages pages;
    auto syncs = std::make_shared<int>(0);
    PushUiBinding binding(api, hub, [&pages]() -> NotificationPages* { return &pages; }, push, alarms,
                          [syncs](ApiClient&, std::optional<std::chrono::milliseconds>) { return noSync(syncs); });
    binding.attach();
    // Calls the installed callback by hand, as an arriving message would.
    push.onForegroundMessage(PushMessage{});
    // The hub can only know the count 1 from the stub's answer, so this proves that the message
    // led to a refresh. The upkeep must have been counted by then.
    QVERIFY(waitUntil([&] { return hub.unreadCount() == 1; }));
    QCOMPARE(*syncs, 1);
    QVERIFY(pages.opened.isEmpty());  // presenting the message is not a desktop thing
    QVERIFY(waitUntil([&] { return counts->launchQueries == 1; }));
    QTest::qWait(10);
}

// Runs with a QCoreApplication and no GUI. The application object is still needed, because the
// timers and the HTTP traffic depend on an event loop.
QTEST_GUILESS_MAIN(PushAlarmsTest)
#include "test_push_alarms.moc"
