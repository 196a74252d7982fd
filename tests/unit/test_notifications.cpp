// Notification records, the three calls, and the hub's shared state.
#include <QSignalSpy>
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "notifications/notifications_hub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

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

json listBody(const json& items, const json& unread) { return {{"notifications", items}, {"unreadCount", unread}}; }

const QDateTime kNow = QDateTime(QDate(2026, 3, 6), QTime(9, 0));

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
};

void NotificationsTest::decodesANotification()
{
    json value = notification("n1");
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
    const UserNotification marked = n.markedRead(kNow);
    QCOMPARE(marked.readAt, std::optional(kNow));
    QCOMPARE(marked.title, n.title);
    QVERIFY(n.isUnread());  // the original stays as it was
}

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
    if (value.isEmpty())
        item.erase(key.toStdString());
    else
        item[key.toStdString()] = json::parse(value.toStdString());
    // One bad item fails the whole answer.
    HttpStub stub;
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({notification("ok"), item}), 1)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    const auto result = runTask(api.notifications().fetchNotifications(5));
    QVERIFY(result.failedWith<DecodeError>());
    QVERIFY2(result.errorText().contains(key), qPrintable(result.errorText()));
}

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
    QCOMPARE(stub.requests().last().body, QByteArray());
    QVERIFY(!runTask(api.notifications().markAllNotificationsRead()).failed());
    QCOMPARE(stub.requests().last().path, QStringLiteral("/notifications/read-all"));

    // An id can never reach another path.
    QVERIFY(runTask(api.notifications().markNotificationRead(QStringLiteral("../read-all"))).failed());
    QCOMPARE(stub.requests().last().path, QStringLiteral("/notifications/../read-all/read"));
}

void NotificationsTest::refreshTakesTheServiceState()
{
    HttpStub stub;
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({notification("n1")}), 3.9)));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api);
    QSignalSpy changed(&hub, &NotificationsHub::changed);
    auto running = startTask(hub.refresh());
    QVERIFY(hub.loading());
    QVERIFY(waitUntil([&] { return running->finished; }));
    QVERIFY(!hub.loading());
    QVERIFY(!hub.failed());
    QCOMPARE(hub.unreadCount(), 3);
    QCOMPARE(hub.items().size(), 1);
    QCOMPARE(changed.size(), 2);  // loading, then done
    QCOMPARE(stub.requests().first().rawQuery, QByteArray("limit=5"));
}

void NotificationsTest::concurrentRefreshesSendOneRequest()
{
    HttpStub stub;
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
    stub.on("GET", "/notifications", StubResponse::json(200, listBody(json::array({notification("n1")}), 4)));
    stub.on("GET", "/notifications", StubResponse::json(500, {{"message", "Hata"}}));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api);
    QVERIFY(!runTask(hub.refresh()).failed());
    const auto second = runTask(hub.refresh());
    QVERIFY(second.finished && !second.failed());  // never fails
    QVERIFY(hub.failed());
    QCOMPARE(hub.unreadCount(), 4);
    QCOMPARE(hub.items().size(), 1);
}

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
    stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.method == "POST") return StubResponse::text(204, "");
        return std::nullopt;
    });
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api, nullptr, [] { return kNow; });
    QVERIFY(!runTask(hub.refresh()).failed());
    QSignalSpy changed(&hub, &NotificationsHub::changed);
    const auto marked = runTask(hub.markRead(id));
    QVERIFY2(!marked.failed(), qPrintable(marked.errorText()));
    QCOMPARE(stub.requests().last().path, QStringLiteral("/notifications/%1/read").arg(id));
    QCOMPARE(hub.unreadCount(), expectedCount);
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
    NotificationsHub hub(api);
    QVERIFY(!runTask(hub.refresh()).failed());
    QSignalSpy changed(&hub, &NotificationsHub::changed);

    const auto one = runTask(hub.markRead(QStringLiteral("n1")));
    QCOMPARE(one.errorText(), QStringLiteral("Exception: Bildirim bulunamadı."));
    const auto all = runTask(hub.markAllRead());
    QCOMPARE(all.errorText(), QStringLiteral("Exception: Sunucu hatası."));

    QCOMPARE(hub.unreadCount(), 2);
    QVERIFY(hub.items().at(0).isUnread() && hub.items().at(1).isUnread());
    QCOMPARE(changed.size(), 0);
}

void NotificationsTest::markAllReadMarksEveryItem()
{
    HttpStub stub;
    stub.on("GET", "/notifications",
            StubResponse::json(
                200, listBody(json::array({notification("n1"), notification("n2", true), notification("n3")}), 9)));
    stub.on("POST", "/notifications/read-all", StubResponse::text(204, ""));
    ApiClient api(stub.origin(), QStringLiteral("t"));
    NotificationsHub hub(api, nullptr, [] { return kNow; });
    QVERIFY(!runTask(hub.refresh()).failed());
    const QDateTime earlierRead = *hub.items().at(1).readAt;
    QVERIFY(!runTask(hub.markAllRead()).failed());
    QCOMPARE(hub.unreadCount(), 0);
    QCOMPARE(hub.items().at(0).readAt, std::optional(kNow));
    QCOMPARE(hub.items().at(1).readAt, std::optional(earlierRead));  // already read: untouched
    QCOMPARE(hub.items().at(2).readAt, std::optional(kNow));
}

QTEST_GUILESS_MAIN(NotificationsTest)
#include "test_notifications.moc"
