// Notification records, the three calls, the hub's shared state, and the announcing of new reminders
// on the desktop.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "core/prefs.h"
#include "notifications/notifications_hub.h"
#include "notifications/reminder_announcer.h"
#include "notifications/system_notifier.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Runs the real API client, hub and announcer against a stub HTTP server, with a recording
// notifier in place of the desktop and preferences in a temporary folder. Small builders make the
// JSON that the stub answers with. The tests begin with decoding and single calls, go on to the
// list, count and flags that the hub holds after a refresh or a mark, and end with the announcer,
// which asks through the hub, remembers announced ids in the preferences and passes new reminders
// to the notifier. Short intervals and clocks passed in by the tests take the place of real
// waiting.
json notification(const std::string& id, bool read = false)
{
    return {{"id", id},
            {"type", "VACCINE_DUE"},
            {"title", "Aşı zamanı"},
            {"body", "Hayvan No: 7"},
            {"referenceId", nullptr},
            {"animalId", "an1"},
            {"readAt", read ? json("2026-03-05T10:00:00Z") : json(nullptr)},
            {"createdAt", "2026-03-05T14:07:00Z"}};
}

// The count is a json value and not an int, so that a test can send something like 3.9.
json listBody(const json& items, const json& unread) { return {{"notifications", items}, {"unreadCount", unread}}; }

// Given to the hub and the announcer as their clock, which lets tests compare a read time exactly.
const QDateTime kNow = QDateTime(QDate(2026, 3, 6), QTime(9, 0));

// The desktop as the announcer sees it: what it was asked to show, in order.
class FakeNotifier : public SystemNotifier {
public:
    struct Shown {
        QString id, title, body;
    };
    QList<Shown> shown;
    QStringList ids() const
    {
        QStringList out;
        for (const Shown& s : shown) out << s.id;
        return out;
    }
    // Appends in call order, so the list shows both what was announced and in which order.
    void show(const QString& id, const QString& title, const QString& body) override { shown.append({id, title, body}); }
};

// The body has the form the desktop title is drawn from: with animalNo "12" it starts "Hayvan No:
// 12 / Küpe No: TR-12", and the announced title ends in "— Hayvan 12".
json reminder(const std::string& id, bool read = false, const std::string& animalNo = "7")
{
    json value = notification(id, read);
    value["title"] = "Aşı zamanı: Şap";
    value["body"] = "Hayvan No: " + animalNo + " / Küpe No: TR-" + animalNo + " — Şap aşısı 09.03.2026 tarihinde yapılmalı.";
    return value;
}

// Preferences of their own, kept over several announcers (a restart).
struct AnnouncerPrefs {
    // Must stay above ini, whose initializer uses it; members are initialized in the order of
    // declaration. The folder is removed together with this object, so the object has to outlive
    // the announcers that use it.
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("prefs.ini"));
    ReminderAnnouncer::Opener opener() const
    {
        // The path is copied into the lambda, so the opener holds no reference to this struct.
        // Each call opens a store of its own on the same file, which is how a second announcer
        // finds what the first one remembered.
        return [path = ini] { return std::make_unique<PreferencesStore>(path); };
    }
};

// Quick enough for a test: asks every 20 ms.
const ReminderAnnouncer::Timing kQuick{std::chrono::milliseconds(20), std::chrono::milliseconds(20)};

}  // namespace

class NotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void decodesANotification();
    void decodingFailures_data();
    void decodingFailures();
    void unreadCount_data();
    void unreadCount();
    void callsGoWhereTheyShould();
    void refreshTakesTheServiceState();
    void concurrentRefreshesSendOneRequest();
    void failedRefreshKeepsWhatWasHeld();
    void markReadLowersTheCount_data();
    void markReadLowersTheCount();
    void failedMarksChangeNothing();
    void markAllReadMarksEveryItem();

    void announcesEachNewUnreadReminderOnce();
    void announcesNothingWhileSwitchedOff();
    void announcesABurstBeyondTheHubsFew_data();
    void announcesABurstBeyondTheHubsFew();
    void keepsAskingAfterAFailedFetch();
    void asksAtOnceAfterTheMachineSlept();
    void remembersTheLatestAnnounced();
    void desktopTitleNamesTheAnimal_data();
    void desktopTitleNamesTheAnimal();
};

void NotificationsTest::decodesANotification()
{
    json value = notification("n1");
    // A missing body is accepted and becomes an empty string, whereas a missing id, title or
    // createdAt fails the decoding.
    value.erase("body");
    const UserNotification n = UserNotification::fromJson(value);
    QCOMPARE(n.id, QStringLiteral("n1"));
    QCOMPARE(n.type, QStringLiteral("VACCINE_DUE"));
    QCOMPARE(n.body, QString());
    QCOMPARE(n.referenceId, std::nullopt);
    QCOMPARE(n.animalId, std::optional<QString>(QStringLiteral("an1")));
    QVERIFY(n.isUnread());
    QCOMPARE(n.createdAt, QDateTime(QDate(2026, 3, 5), QTime(14, 7), Qt::UTC));

    const UserNotification read = UserNotification::fromJson(notification("n2", true));
    QVERIFY(!read.isUnread());
    QCOMPARE(*read.readAt, QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC));
    // markedRead returns a changed copy; the rest of the record, such as the title, is carried
    // over.
    const UserNotification marked = n.markedRead(kNow);
    QCOMPARE(marked.readAt, std::optional(kNow));
    QCOMPARE(marked.title, n.title);
    QVERIFY(n.isUnread());  // the original stays as it was
}

// Each row damages a single key of an otherwise valid item. The body row shows that a field which
// may be absent must still have the right type when it is present, and the readAt row that a month
// 13 is refused rather than read as unread.
void NotificationsTest::decodingFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");  // JSON, or empty to remove the key
    QTest::newRow("id missing") << "id" << QByteArray();
    QTest::newRow("id a number") << "id" << QByteArray("7");
    QTest::newRow("title missing") << "title" << QByteArray();
    QTest::newRow("createdAt missing") << "createdAt" << QByteArray();
    QTest::newRow("createdAt not a date") << "createdAt" << QByteArray(R"("dün")");
    QTest::newRow("readAt not a date") << "readAt" << QByteArray(R"("2026-13-40T00:00:00Z")");
    QTest::newRow("body a number") << "body" << QByteArray("1");
}

void NotificationsTest::decodingFailures()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    json item = notification("n1");
    // Parsing the value as JSON keeps its type: 7 arrives as a number, while "dün" with its quotes
    // arrives as text.
    if (value.isEmpty())
        item.erase(key.toStdString());
    else
        item[key.toStdString()] = json::parse(value.toStdString());
    // One bad item fails the whole answer.
    HttpStub stub;
    // The good item comes first, so a decoder that returned what it had read up to the bad one
    // would be caught.
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({notification("ok"), item}), 1)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    const auto result = runTask(api.notifications().fetchNotifications(5));
    QVERIFY(result.failedWith<DecodeError>());
    // The error has to name the offending field, which makes the key part of the message's
    // contract.
    QVERIFY2(result.errorText().contains(key), qPrintable(result.errorText()));
}

// The count is lenient about numbers and absence but not about type: 3.9 becomes 3, null and
// absent become 0, and the text "3" is refused although it looks like a number.
void NotificationsTest::unreadCount_data()
{
    QTest::addColumn<QByteArray>("value");  // empty: absent
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("valid");
    QTest::newRow("integer") << QByteArray("7") << 7 << true;
    QTest::newRow("fraction truncated") << QByteArray("3.9") << 3 << true;
    QTest::newRow("null") << QByteArray("null") << 0 << true;
    QTest::newRow("absent") << QByteArray() << 0 << true;
    QTest::newRow("text") << QByteArray(R"("3")") << 0 << false;
}

void NotificationsTest::unreadCount()
{
    QFETCH(QByteArray, value);
    QFETCH(int, count);
    QFETCH(bool, valid);
    json body = {{"notifications", json::array()}};
    // For the absent row the key is left out altogether, a different case from sending null.
    if (!value.isEmpty()) body["unreadCount"] = json::parse(value.toStdString());
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(DecodeError, NotificationList::fromJson(body));
        return;
    }
    QCOMPARE(NotificationList::fromJson(body).unreadCount, count);
}

void NotificationsTest::callsGoWhereTheyShould()
{
    HttpStub stub;
    stub.on("GET", "/notifications",
            StubResponse::json(200, listBody(json::array({notification("b"), notification("a")}), 2)));
    // The id contains a space, which cannot stand as it is in an HTTP request line. The client has
    // to encode it, and the stub sees it as a space again.
    stub.on("POST", "/notifications/n 1/read", StubResponse::text(204, ""));
    stub.on("POST", "/notifications/read-all", StubResponse::text(204, ""));
    ApiClient api(stub.origin(), QStringLiteral("tok"));

    const auto list = runTask(api.notifications().fetchNotifications(100));
    QVERIFY2(!list.failed(), qPrintable(list.errorText()));
    QCOMPARE(list.value->items.size(), 2);
    QCOMPARE(list.value->items.at(0).id, QStringLiteral("b"));  // in the order received
    QCOMPARE(stub.requests().last().rawQuery, QByteArray("limit=100"));
    QCOMPARE(stub.requests().last().header("Authorization"), QByteArray("Bearer tok"));

    QVERIFY(!runTask(api.notifications().markNotificationRead(QStringLiteral("n 1"))).failed());
    // Marking sends no body; the id in the path says it all.
    QCOMPARE(stub.requests().last().body, QByteArray());
    QVERIFY(!runTask(api.notifications().markAllNotificationsRead()).failed());
    QCOMPARE(stub.requests().last().path, QStringLiteral("/notifications/read-all"));

    // An id can never reach another path.
    QVERIFY(runTask(api.notifications().markNotificationRead(QStringLiteral("../read-all"))).failed());
    // The slash in the id did not act as a separator and the dots were not resolved, which would
    // have given /read-all/read. The request therefore matches no registered route and fails
    // instead of marking everything read.
    QCOMPARE(stub.requests().last().path, QStringLiteral("/notifications/../read-all/read"));
}

void NotificationsTest::refreshTakesTheServiceState()
{
    HttpStub stub;
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({notification("n1")}), 3.9)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api);
    QSignalSpy changed(&hub, &NotificationsHub::changed);
    // startTask runs the coroutine up to its first wait, so loading() can be checked while the
    // request is still under way.
    auto running = startTask(hub.refresh());
    QVERIFY(hub.loading());
    QVERIFY(waitUntil([&] { return running->finished; }));
    QVERIFY(!hub.loading());
    QVERIFY(!hub.failed());
    // The stub sent 3.9; the hub keeps the truncated value.
    QCOMPARE(hub.unreadCount(), 3);
    QCOMPARE(hub.items().size(), 1);
    QCOMPARE(changed.size(), 2);  // loading, then done
    // The limit is the hub's own few, not the 100 that another caller may ask for.
    QCOMPARE(stub.requests().first().rawQuery, QByteArray("limit=5"));
}

void NotificationsTest::concurrentRefreshesSendOneRequest()
{
    HttpStub stub;
    // The delay of 100 ms keeps the first request open while the second refresh is called. Without
    // it the two might run one after the other and prove nothing.
    stub.on("GET", "/notifications",
            StubResponse::json(200, listBody(json::array({notification("n1")}), 1)).delayed(100));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api);
    auto first = startTask(hub.refresh());
    auto second = startTask(hub.refresh());
    QVERIFY(second->finished);  // returns at once: the running refresh stands for it
    QVERIFY(waitUntil([&] { return first->finished; }));
    QCOMPARE(stub.requests("GET", "/notifications").size(), 1);
    QCOMPARE(hub.unreadCount(), 1);
}

void NotificationsTest::failedRefreshKeepsWhatWasHeld()
{
    HttpStub stub;
    // Answers registered for the same route are given in this order: the first refresh succeeds,
    // the second gets the 500.
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({notification("n1")}), 4)));
    stub.on("GET", "/notifications", StubResponse::json(500, {{"message", "Hata"}}));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api);
    QVERIFY(!runTask(hub.refresh()).failed());
    const auto second = runTask(hub.refresh());
    QVERIFY(second.finished && !second.failed());  // never fails
    // The error does not leave refresh() as an exception; it can be seen only through this flag,
    // while the list and the count stay as the first refresh left them.
    QVERIFY(hub.failed());
    QCOMPARE(hub.unreadCount(), 4);
    QCOMPARE(hub.items().size(), 1);
}

// An id that the hub does not hold still lowers the count, since the count covers more than the
// few items held. In the last row the count is already 0 while the item is unread: the item is
// marked, and the count does not go to -1.
void NotificationsTest::markReadLowersTheCount_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<bool>("heldItemRead");
    QTest::newRow("held id") << 2 << "n1" << 1 << true;
    QTest::newRow("id not held") << 2 << "other" << 1 << false;
    QTest::newRow("count at 0 stays 0") << 0 << "n1" << 0 << true;
}

void NotificationsTest::markReadLowersTheCount()
{
    QFETCH(int, unread);
    QFETCH(QString, id);
    QFETCH(int, expectedCount);
    QFETCH(bool, heldItemRead);
    HttpStub stub;
    stub.on("GET", "/notifications",
            StubResponse::json(200, listBody(json::array({notification("n1"), notification("n2")}), unread)));
    // Answers a POST to any path, so the rows can use different ids without a route for each; the
    // GET falls through to the route above.
    stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.method == "POST") return StubResponse::text(204, "");
        return std::nullopt;
    });
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api, nullptr, [] { return kNow; });
    QVERIFY(!runTask(hub.refresh()).failed());
    // Created after the refresh, so it counts only the signal that comes from marking.
    QSignalSpy changed(&hub, &NotificationsHub::changed);
    const auto marked = runTask(hub.markRead(id));
    QVERIFY2(!marked.failed(), qPrintable(marked.errorText()));
    QCOMPARE(stub.requests().last().path, QStringLiteral("/notifications/%1/read").arg(id));
    QCOMPARE(hub.unreadCount(), expectedCount);
    // The 204 answer carries no data, so the read time comes from the hub's clock.
    QCOMPARE(hub.items().at(0).readAt, heldItemRead ? std::optional(kNow) : std::nullopt);
    QVERIFY(hub.items().at(1).isUnread());
    QCOMPARE(changed.size(), 1);
}

void NotificationsTest::failedMarksChangeNothing()
{
    HttpStub stub;
    stub.on("GET", "/notifications",
            StubResponse::json(200, listBody(json::array({notification("n1"), notification("n2")}), 2)));
    stub.on("POST", "/notifications/n1/read", StubResponse::json(404, {{"message", "Bildirim bulunamadı."}}));
    stub.on("POST", "/notifications/read-all", StubResponse::json(500, {{"message", "Sunucu hatası."}}));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    // No clock is passed here, as no read time should be set at all.
    NotificationsHub hub(api);
    QVERIFY(!runTask(hub.refresh()).failed());
    QSignalSpy changed(&hub, &NotificationsHub::changed);

    const auto one = runTask(hub.markRead(QStringLiteral("n1")));
    // The service's own message reaches the caller behind the "Exception: " prefix. Unlike
    // refresh(), the marking calls do fail, and the caller has to deal with it.
    QCOMPARE(one.errorText(), QStringLiteral("Exception: Bildirim bulunamadı."));
    const auto all = runTask(hub.markAllRead());
    QCOMPARE(all.errorText(), QStringLiteral("Exception: Sunucu hatası."));

    QCOMPARE(hub.unreadCount(), 2);
    QVERIFY(hub.items().at(0).isUnread() && hub.items().at(1).isUnread());
    // The hub changes its state only after the service has accepted the mark, so a refusal leaves
    // nothing to undo and nothing to signal.
    QCOMPARE(changed.size(), 0);
}

void NotificationsTest::markAllReadMarksEveryItem()
{
    HttpStub stub;
    // Nine unread against three held items: the count must be set to 0, as subtracting the two
    // unread items held would leave 7.
    stub.on("GET", "/notifications",
            StubResponse::json(
                200, listBody(json::array({notification("n1"), notification("n2", true), notification("n3")}), 9)));
    stub.on("POST", "/notifications/read-all", StubResponse::text(204, ""));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api, nullptr, [] { return kNow; });
    QVERIFY(!runTask(hub.refresh()).failed());
    // Taken before marking, since the item's own read time has to survive the call that gives the
    // others the clock's time.
    const QDateTime earlierRead = *hub.items().at(1).readAt;
    QVERIFY(!runTask(hub.markAllRead()).failed());
    QCOMPARE(hub.unreadCount(), 0);
    QCOMPARE(hub.items().at(0).readAt, std::optional(kNow));
    QCOMPARE(hub.items().at(1).readAt, std::optional(earlierRead));  // already read: untouched
    QCOMPARE(hub.items().at(2).readAt, std::optional(kNow));
}

void NotificationsTest::announcesEachNewUnreadReminderOnce()
{
    HttpStub stub;
    // The service lists the newest first: c, then b, then a. b is already read, which leaves c and
    // a, shown in reverse as a, c.
    stub.on("GET", "/notifications",
            StubResponse::json(200, listBody(json::array({reminder("c", false, "31"), reminder("b", true),
                                                          reminder("a", false, "12")}),
                                             2)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    AnnouncerPrefs prefs;
    FakeNotifier notifier;
    {
        // The inner scope ends the first announcer and hub before the second pair starts, so the
        // two never poll side by side.
        NotificationsHub hub(api);
        ReminderAnnouncer announcer(hub, notifier, prefs.opener(), kQuick);
        announcer.pollNow();
        QTRY_COMPARE(notifier.ids(), QStringList({"a", "c"}));  // the older first; never the read one
        QCOMPARE(notifier.shown.at(0).title, QStringLiteral("Aşı zamanı: Şap — Hayvan 12"));
        QCOMPARE(notifier.shown.at(0).body,
                 QStringLiteral("Hayvan No: 12 / Küpe No: TR-12 — Şap aşısı 09.03.2026 tarihinde yapılmalı."));
        // Later asks find the same reminders: nothing is shown again.
        QVERIFY(waitUntil([&] { return stub.requests("GET", "/notifications").size() >= 4 && !hub.loading(); }));
        // At least four requests have gone out by now, so the same list has been looked at
        // repeatedly with nothing added.
        QCOMPARE(notifier.ids(), QStringList({"a", "c"}));
    }

    // A restart: a new hub and announcer over the same preferences show only what is new.
    stub.on("GET", "/notifications",
            StubResponse::json(200, listBody(json::array({reminder("d"), reminder("c"), reminder("a")}), 3)));
    // The notifier is kept from the first run, so its list grows over both. a and c are unread and
    // listed again, and only the ids stored in the preferences keep them from a second showing.
    NotificationsHub hub(api);
    ReminderAnnouncer announcer(hub, notifier, prefs.opener(), kQuick);
    announcer.pollNow();
    QTRY_COMPARE(notifier.ids(), QStringList({"a", "c", "d"}));
}

void NotificationsTest::announcesNothingWhileSwitchedOff()
{
    HttpStub stub;
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({reminder("a")}), 1)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    AnnouncerPrefs prefs;
    {
        // The store lives only in this block, so the setting is written and the store gone before
        // the announcer opens the same file.
        PreferencesStore store(prefs.ini);
        QVERIFY(systemNotificationsEnabled(store));  // on unless turned off
        setSystemNotificationsEnabled(store, false);
    }
    NotificationsHub hub(api);
    FakeNotifier notifier;
    ReminderAnnouncer announcer(hub, notifier, prefs.opener(), kQuick);
    announcer.pollNow();
    // Waits for a second request and a hub at rest, so at least one complete answer has been
    // handled before the silence is checked.
    QVERIFY(waitUntil([&] { return stub.requests("GET", "/notifications").size() >= 2 && !hub.loading(); }));
    QVERIFY(notifier.shown.isEmpty());

    // Turned on again: what came while it was off stays quiet, the next new one is shown.
    {
        // The running announcer takes up the change without being rebuilt, so the switch is not
        // read just once at the start.
        PreferencesStore store(prefs.ini);
        setSystemNotificationsEnabled(store, true);
    }
    stub.on("GET", "/notifications",
            StubResponse::json(200, listBody(json::array({reminder("b"), reminder("a")}), 2)));
    // The new list holds both b and a. That only b appears shows that a was remembered as dealt
    // with while announcing was off.
    QTRY_COMPARE(notifier.ids(), QStringList({"b"}));
}

void NotificationsTest::announcesABurstBeyondTheHubsFew_data()
{
    QTest::addColumn<bool>("widerFails");
    QTest::newRow("wider ask answered") << false;
    QTest::newRow("wider ask failing") << true;
}

// Eight new reminders (and an old read one) since the last ask, more than the hub's five: each is
// shown once, also over later asks; a wider ask that fails still shows what the hub holds.
void NotificationsTest::announcesABurstBeyondTheHubsFew()
{
    QFETCH(bool, widerFails);
    json all = json::array();
    // Built from r8 down to r1, the newest first as the service sends them; with the old read one
    // at the end the list has nine items.
    for (int i = 8; i >= 1; --i) all.push_back(reminder("r" + std::to_string(i), false, std::to_string(i)));
    all.push_back(reminder("old", true));
    HttpStub stub;
    stub.setHandler([&](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.method != "GET" || r.path != "/notifications") return std::nullopt;
        const int limit = r.query().queryItemValue(QStringLiteral("limit")).toInt();
        // Only asks above the hub's limit are refused, so the hub's own refresh still succeeds in
        // the failing row.
        if (widerFails && limit > NotificationsHub::fetchLimit)
            return StubResponse::json(503, {{"message", "Sunucu şu anda çok meşgul."}});
        json page = json::array();
        // Cuts the list to the limit asked for: with 5 the page is r8 to r4, and with 9 or more it
        // is the whole list.
        for (int i = 0; i < limit && i < int(all.size()); ++i) page.push_back(all[size_t(i)]);
        // The count stays 8 whatever the page size, so an answer with five items tells the
        // announcer that there are more.
        return StubResponse::json(200, listBody(page, 8));
    });
    ApiClient api(stub.origin(), QStringLiteral("t"));
    AnnouncerPrefs prefs;
    NotificationsHub hub(api);
    FakeNotifier notifier;
    ReminderAnnouncer announcer(hub, notifier, prefs.opener(), kQuick);
    announcer.pollNow();
    // With the wider ask failing, only the hub's page r8 to r4 is known, shown as r4 to r8. With
    // it answered, all eight come in order, and the old read one in neither case.
    const QStringList expected = widerFails ? QStringList({"r4", "r5", "r6", "r7", "r8"})
                                            : QStringList({"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"});
    QTRY_COMPARE(notifier.ids(), expected);
    QCOMPARE(hub.items().size(), NotificationsHub::fetchLimit);  // the bell's few stay as they were
    // Counts the asks made with the widest limit; each comparison adds 1 when it is true.
    const auto wide = [&] {
        int n = 0;
        for (const StubRequest& r : stub.requests("GET", "/notifications"))
            n += r.query().queryItemValue(QStringLiteral("limit")) == QString::number(ReminderAnnouncer::kWidest);
        return n;
    };
    // Three wide asks are reached in both rows, so a failed one is tried again on later polls and
    // still does not cause a second showing.
    QVERIFY(waitUntil([&] { return wide() >= 3 && !hub.loading(); }));
    QCOMPARE(notifier.ids(), expected);  // later asks find nothing new
}

void NotificationsTest::keepsAskingAfterAFailedFetch()
{
    HttpStub stub;
    // The 503 answers the first request and the 200 the ones after it.
    stub.on("GET", "/notifications", StubResponse::json(503, {{"message", "Sunucu şu anda çok meşgul."}}));
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({reminder("a")}), 1)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    AnnouncerPrefs prefs;
    NotificationsHub hub(api);
    FakeNotifier notifier;
    ReminderAnnouncer announcer(hub, notifier, prefs.opener(), kQuick);
    // -1 means that no failure has been seen yet. The first one stores how many reminders had been
    // shown by then, and later signals leave that value alone.
    int shownAtFailure = -1;
    connect(&hub, &NotificationsHub::changed, this, [&] {
        // The signal also comes when loading starts, so the check for loading picks out the end of
        // the failed refresh.
        if (!hub.loading() && hub.failed() && shownAtFailure < 0) shownAtFailure = int(notifier.shown.size());
    });
    announcer.pollNow();
    QTRY_COMPARE(notifier.ids(), QStringList({"a"}));  // the next tick asked again
    QCOMPARE(shownAtFailure, 0);                        // the failure itself showed nothing
    QVERIFY(stub.requests("GET", "/notifications").size() >= 2);
}

void NotificationsTest::asksAtOnceAfterTheMachineSlept()
{
    HttpStub stub;
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({reminder("a")}), 1)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    AnnouncerPrefs prefs;
    NotificationsHub hub(api);
    FakeNotifier notifier;
    // Asks once an hour; the clock is looked at every 20 ms.
    QDateTime now = kNow;
    int reads = 0;  // one per beat
    // With an hour between asks, no ordinary poll can fall due while the test runs. pollNow() is
    // not called either, so any request must come from the jump of the clock.
    const ReminderAnnouncer::Timing hourly{std::chrono::hours(1), std::chrono::milliseconds(20)};
    ReminderAnnouncer announcer(hub, notifier, prefs.opener(), hourly, [&] {
        ++reads;
        return now;
    });
    QVERIFY(waitUntil([&] { return reads >= 5; }));  // beats with the clock standing: no reason to ask
    QCOMPARE(stub.requests("GET", "/notifications").size(), 0);
    // Forty minutes is less than the hour between asks, so it is the gap between two beats that
    // causes the request and not the interval running out.
    now = now.addSecs(40 * 60);  // the beat comes 40 minutes late: the machine slept
    QTRY_COMPARE(notifier.ids(), QStringList({"a"}));
    // After the jump the clock stands still again, and the late beat has led to one request, not
    // to one for each beat since.
    QCOMPARE(stub.requests("GET", "/notifications").size(), 1);
}

void NotificationsTest::remembersTheLatestAnnounced()
{
    HttpStub stub;
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({reminder("new")}), 1)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    AnnouncerPrefs prefs;
    QStringList earlier;
    // Fills the memory to its limit, from old0 as the oldest, so that one more id has to push one
    // out.
    for (int i = 0; i < ReminderAnnouncer::kRemembered; ++i) earlier << QStringLiteral("old%1").arg(i);
    PreferencesStore(prefs.ini).setStringList(ReminderAnnouncer::announcedKey(), earlier);
    NotificationsHub hub(api);
    FakeNotifier notifier;
    ReminderAnnouncer announcer(hub, notifier, prefs.opener(), kQuick);
    announcer.pollNow();
    QTRY_COMPARE(notifier.ids(), QStringList({"new"}));
    // Read back from the file through a fresh store, which shows what a restarted app would find.
    const QStringList kept = PreferencesStore(prefs.ini).stringList(ReminderAnnouncer::announcedKey()).value();
    // The size is the same as before: new was added at the end and old0 dropped from the front.
    QCOMPARE(kept.size(), ReminderAnnouncer::kRemembered);
    QCOMPARE(kept.first(), QStringLiteral("old1"));  // the oldest went
    QCOMPARE(kept.last(), QStringLiteral("new"));
}

// The number runs up to the slash and not to the first space, so "A 7" stays whole. When it is
// missing or empty the plain title is used, without a dangling dash.
void NotificationsTest::desktopTitleNamesTheAnimal_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("title");
    QTest::newRow("number and tag") << QStringLiteral("Hayvan No: 12 / Küpe No: TR-1 — Şap aşısı …")
                                    << QStringLiteral("Aşı zamanı — Hayvan 12");
    QTest::newRow("number with a space") << QStringLiteral("Hayvan No: A 7 / Küpe No: X — …")
                                         << QStringLiteral("Aşı zamanı — Hayvan A 7");
    QTest::newRow("no number") << QStringLiteral("Şap aşısı yapılmalı.") << QStringLiteral("Aşı zamanı");
    QTest::newRow("empty number") << QStringLiteral("Hayvan No:  / Küpe No: X") << QStringLiteral("Aşı zamanı");
}

void NotificationsTest::desktopTitleNamesTheAnimal()
{
    QFETCH(QString, body);
    QFETCH(QString, title);
    // The title comes from the builder and is the same in all rows; only the body varies, so any
    // difference in the result stems from it.
    UserNotification n = UserNotification::fromJson(notification("n1"));
    n.body = body;
    QCOMPARE(systemNotificationTitle(n), title);
}

QTEST_GUILESS_MAIN(NotificationsTest)
#include "test_notifications.moc"
