// The device calendar upkeep over a fake calendar: reading in windows, recognising our events, the
// legacy sweep and its flag, the time-zone database, and the desktop where every call fails.
#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

#include "calendar/auto_sync_service.h"
#include "calendar/calendar_sync_service.h"
#include "calendar/timezones.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using namespace std::chrono_literals;

// Lets optional texts travel through Qt Test's data tables. The macro specialises a Qt template,
// so it must stand at global scope and before the first `addColumn` or `QFETCH` of this type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The fixed clock from which event days are counted. UTC has no daylight-saving change, so adding
// days always moves by whole 24-hour steps.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
// The dash is part of the signature: a description with only "KRVL Koravel" is not recognised as
// ours.
const QString kSignature = QStringLiteral("KRVL — Koravel");

// An invalid `start` means that the device reports no start; `retrieveEvents` then hands it over
// as an empty optional.
struct FakeEvent {
    QString id;
    QDateTime start;
    QDateTime end;
    std::optional<QString> description;
};

// Shared by the test and the fake. The service owns the fake calendar, so the test keeps its own
// pointer to this state to script answers beforehand and to read the recorded calls afterwards.
struct FakeCalendarState {
    QList<DeviceCalendarInfo> calendars;
    QHash<QString, QList<FakeEvent>> events;  // by calendar id
    bool permitted = true;
    bool calendarsFail = false;              // retrieveCalendars answers with errors
    QStringList calendarErrors;
    QSet<QString> unreadable;                // calendars whose reads answer with errors
    QSet<QString> refusedEvents;             // deletions the device refuses
    // Unlike the switches above, which produce ordinary answers, this one makes the call throw.
    bool throwOnCalendarDeletion = false;    // the access itself fails
    int permissionQueries = 0;
    QList<std::pair<QDateTime, QDateTime>> windows;  // every read, in order
    QStringList deletedEvents;
    QStringList deletedCalendars;
};

// Answers from the event loop, as a device would.
class FakeCalendar : public DeviceCalendar {
public:
    explicit FakeCalendar(std::shared_ptr<FakeCalendarState> state) : _s(std::move(state)) { }

    QCoro::Task<CalendarAnswer<bool>> hasPermissions() override
    {
        co_await QCoro::sleepFor(0ms);
        ++_s->permissionQueries;
        co_return CalendarAnswer<bool>::ok(_s->permitted);
    }
    QCoro::Task<CalendarAnswer<QList<DeviceCalendarInfo>>> retrieveCalendars() override
    {
        co_await QCoro::sleepFor(0ms);
        if (_s->calendarsFail) co_return CalendarAnswer<QList<DeviceCalendarInfo>>::failed(_s->calendarErrors);
        co_return CalendarAnswer<QList<DeviceCalendarInfo>>::ok(_s->calendars);
    }
    // The arguments are taken by value because the coroutine suspends before it uses them;
    // references to a caller's temporaries could dangle by then.
    QCoro::Task<CalendarAnswer<QList<DeviceEvent>>> retrieveEvents(QString calendarId, QDateTime from,
                                                                 QDateTime to) override
    {
        co_await QCoro::sleepFor(0ms);
        // Recorded before the readability check, so refused reads are counted as well.
        _s->windows.append({from, to});
        if (_s->unreadable.contains(calendarId))
            co_return CalendarAnswer<QList<DeviceEvent>>::failed({QStringLiteral("denied")});
        QList<DeviceEvent> found;
        // An event matches when it overlaps the window, not only when it starts inside it. One
        // that runs from day 85 to day 95 is therefore returned for days 0–90 and again for days
        // 90–180, and the reader has to drop the repeat. Without a start, only the end is
        // compared.
        for (const FakeEvent& e : _s->events.value(calendarId))
            if (e.end > from && (!e.start.isValid() || e.start < to)) {
                const std::optional<QDateTime> start = e.start.isValid() ? std::optional(e.start) : std::nullopt;
                found.append({e.id, calendarId, start, QStringLiteral("t"), e.description});
            }
        co_return CalendarAnswer<QList<DeviceEvent>>::ok(found);
    }
    QCoro::Task<CalendarAnswer<bool>> deleteEvent(QString calendarId, QString eventId) override
    {
        co_await QCoro::sleepFor(0ms);
        // A refusal is a successful answer that carries false. It is not recorded, so
        // `deletedEvents` lists accepted deletions only.
        if (_s->refusedEvents.contains(eventId)) co_return CalendarAnswer<bool>::ok(false);
        _s->deletedEvents.append(eventId);
        QList<FakeEvent>& list = _s->events[calendarId];
        // Walking backwards keeps the indexes still to be visited valid after `removeAt`.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (list[i].id == eventId) list.removeAt(i);
        co_return CalendarAnswer<bool>::ok(true);
    }
    QCoro::Task<CalendarAnswer<bool>> deleteCalendar(QString calendarId) override
    {
        co_await QCoro::sleepFor(0ms);
        // Thrown before anything is recorded, so a lost access leaves `deletedCalendars`
        // unchanged.
        if (_s->throwOnCalendarDeletion) throw std::runtime_error("calendar access lost");
        _s->deletedCalendars.append(calendarId);
        for (qsizetype i = _s->calendars.size() - 1; i >= 0; --i)
            if (_s->calendars[i].id == calendarId) _s->calendars.removeAt(i);
        co_return CalendarAnswer<bool>::ok(true);
    }

private:
    std::shared_ptr<FakeCalendarState> _s;
};

DeviceCalendarInfo calendar(QString id, QString name, QString account = {}, bool readOnly = false)
{
    return {id, name, account, readOnly};
}

// `startDay` counts from `kNow` and may be negative. A `lengthDays` of 0 gives a one-hour event;
// -100 with 20 gives one from 100 to 80 days back.
FakeEvent fakeEvent(QString id, int startDay, std::optional<QString> description, int lengthDays = 0)
{
    const QDateTime start = kNow.addDays(startDay);
    return {id, start, lengthDays ? start.addDays(lengthDays) : start.addSecs(3600), description};
}

// Completes at once and without error; `service` passes it as the last constructor argument.
QCoro::Task<> noTimezones() { co_return; }

}  // namespace

// The tests script a `FakeCalendarState`, build a `CalendarSyncService` over it with `service`,
// run one coroutine to its end and compare what the fake recorded. Preferences go through a real
// ini file, which is how a test seeds the current calendar, the event map or the flag before a run
// and reads the flag after it. `init` gives each row its own file, so no row sees the flag left by
// another.
class CalendarSyncTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sweepEvents_data();
    void sweepEvents();
    void sweepCalendars();
    void sweepEndsEarly_data();
    void sweepEndsEarly();
    void chunkedReadsCoverTheWindowOnce();
    void readEvents();
    void retrievedCalendars_data();
    void retrievedCalendars();
    void scannableIds();
    void eventMap_data();
    void eventMap();
    void desktopFailsEveryCall();
    void autoSyncSweepsThroughTheRealService();
    void timezonesOnceAndShared();

private:
    std::unique_ptr<CalendarSyncService> service(std::shared_ptr<FakeCalendarState> state);

    QTemporaryDir _dir;
    QString _ini;
};

// Qt Test calls this before each test function and each data row. The row "no calendars" of
// `sweepEndsEarly` gets the file `sweepEndsEarly-no calendars.ini`; a test without rows has
// nothing after the hyphen.
void CalendarSyncTest::init()
{
    _ini = _dir.filePath(QStringLiteral("%1-%2.ini")
                             .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                  QString::fromLatin1(QTest::currentDataTag() ? QTest::currentDataTag() : "")));
    QFile::remove(_ini);
}

std::unique_ptr<CalendarSyncService> CalendarSyncTest::service(std::shared_ptr<FakeCalendarState> state)
{
    // The copy lets the lambda work without `this` and ties the service to the file of the row
    // that created it.
    const QString ini = _ini;
    return std::make_unique<CalendarSyncService>(
        std::make_unique<FakeCalendar>(state), [ini] { return std::make_unique<PreferencesStore>(ini); },
        [] { return kNow; }, &noTimezones);
}

// An event may be removed only if it carries the signature, has no marker, is absent from the
// event map, overlaps the window and sits in a writable, readable calendar. The rows break these
// conditions one at a time.
void CalendarSyncTest::sweepEvents_data()
{
    QTest::addColumn<QString>("calendarId");
    QTest::addColumn<int>("startDay");  // from now
    QTest::addColumn<int>("lengthDays");
    QTest::addColumn<std::optional<QString>>("description");
    QTest::addColumn<bool>("inEventMap");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("removed");
    using D = std::optional<QString>;
    const D ours = QStringLiteral("Aşı zamanı\n") + kSignature;
    // Same text with a reference marker; its key `care:7` is also the key used in the event map
    // below.
    const D marked = QStringLiteral("Aşı zamanı [KRVL#care:7]\n") + kSignature;
    QTest::newRow("ours, unmarked") << "personal" << 10 << 0 << ours << false << false << true;
    QTest::newRow("ours, unmarked, in the current calendar") << "current" << 10 << 0 << ours << false << false << true;
    // The marker alone protects this event: the map holds the id `ev-other` and not `ev-1`, yet
    // nothing is deleted.
    QTest::newRow("ours, marked, key not in the map") << "personal" << 10 << 0 << marked << false << false << false;
    QTest::newRow("ours, unmarked, known by the map") << "personal" << 10 << 0 << ours << true << false << false;
    QTest::newRow("the user's own") << "personal" << 10 << 0 << D(QStringLiteral("Veteriner randevusu")) << false
                                    << false << false;
    QTest::newRow("no description") << "personal" << 10 << 0 << D() << false << false << false;
    QTest::newRow("signature without the dash") << "personal" << 10 << 0 << D(QStringLiteral("KRVL Koravel"))
                                                << false << false << false;
    // Runs from 100 to 80 days back. With a window that begins 183 days back and reads of 90 days,
    // the first boundary lies 93 days back, inside the event. Two reads return it, but it must be
    // deleted and counted once.
    QTest::newRow("ours, across a window boundary") << "personal" << -100 << 20 << ours << false << false << true;
    // The event lasts one hour, so it still overlaps a window that begins exactly at its start.
    QTest::newRow("ours, 183 days back") << "personal" << -183 << 0 << ours << false << false << true;
    // This row and the next lie outside the window on either side, so no read returns them and
    // they stay despite the signature.
    QTest::newRow("ours, before the window") << "personal" << -200 << 0 << ours << false << false << false;
    QTest::newRow("ours, after the window") << "personal" << 560 << 0 << ours << false << false << false;
    QTest::newRow("ours, in a read-only calendar") << "readonly" << 10 << 0 << ours << false << false << false;
    QTest::newRow("ours, in an unreadable calendar") << "locked" << 10 << 0 << ours << false << false << false;
    // The device answers the deletion with false. The event must not be counted, yet the sweep
    // still ends as completed.
    QTest::newRow("ours, deletion refused") << "personal" << 10 << 0 << ours << false << true << false;
}

void CalendarSyncTest::sweepEvents()
{
    QFETCH(QString, calendarId);
    QFETCH(int, startDay);
    QFETCH(int, lengthDays);
    QFETCH(std::optional<QString>, description);
    QFETCH(bool, inEventMap);
    QFETCH(bool, refused);
    QFETCH(bool, removed);
    auto state = std::make_shared<FakeCalendarState>();
    state->calendars = {calendar("current", "Çiftlik"), calendar("personal", "Kişisel"),
                        calendar("readonly", "Tatiller", "google", true), calendar("locked", "İş")};
    state->unreadable = {"locked"};
    state->events[calendarId] = {fakeEvent("ev-1", startDay, description, lengthDays)};
    if (refused) state->refusedEvents = {"ev-1"};
    {
        // The block ends this store before the service opens its own on the same file.
        PreferencesStore preferences(_ini);
        preferences.setString(CalendarSyncService::kCalendarId(), "current");
        // Maps a reference key to an event id. The other value keeps the map filled but without
        // `ev-1`, so the event is judged against a real entry and not against an empty map.
        preferences.setString(CalendarSyncService::kEventMap(),
                              inEventMap ? R"({"care:7":"ev-1"})" : R"({"care:7":"ev-other"})");
    }
    auto sweeper = service(state);
    const auto swept = runTask(sweeper->sweepLegacyArtifacts());
    QVERIFY(swept.finished && !swept.failed());
    QCOMPARE(*swept.value, removed ? 1 : 0);
    QCOMPARE(state->deletedEvents, removed ? QStringList{"ev-1"} : QStringList{});
    QVERIFY(state->deletedCalendars.isEmpty());
    // Set in every row, including those with an unreadable calendar or a refused deletion: such
    // local failures do not make the sweep run again.
    QCOMPARE(PreferencesStore(_ini).boolean(CalendarSyncService::kLegacySwept()), std::optional<bool>(true));

    // Once completed, the sweep never asks the device again.
    const int queries = state->permissionQueries;
    // An unchanged query count shows that the flag is read before the device is asked for
    // permission.
    const auto again = runTask(sweeper->sweepLegacyArtifacts());
    QCOMPARE(*again.value, 0);
    QCOMPARE(state->permissionQueries, queries);
}

void CalendarSyncTest::sweepCalendars()
{
    auto state = std::make_shared<FakeCalendarState>();
    // The one in use is kept even under the legacy name; the legacy ones go by name or by account.
    state->calendars = {calendar("current", "KRVL Hatırlatmaları"), calendar("old-name", "KRVL Hatırlatmaları"),
                        calendar("old-account", "Hatırlatmalar", "KRVL"), calendar("personal", "Kişisel", "krvl"),
                        calendar("", "KRVL Hatırlatmaları"), calendar("family", "KRVL Hatırlatmaları 2")};
    // `personal` survives as a calendar because its account "krvl" differs in case, so its events
    // are looked at one by one and only the signed one goes.
    state->events["personal"] = {fakeEvent("mine", 3, kSignature), fakeEvent("theirs", 3, QStringLiteral("Doğum günü"))};
    PreferencesStore(_ini).setString(CalendarSyncService::kCalendarId(), "current");
    auto sweeper = service(state);
    const auto swept = runTask(sweeper->sweepLegacyArtifacts());
    QVERIFY(swept.finished && !swept.failed());
    // `old-name` goes by its exact name and `old-account` by its account. "KRVL Hatırlatmaları 2"
    // shows that a longer name does not match, and the calendar with an empty id is left alone
    // although its name does.
    QCOMPARE(state->deletedCalendars, (QStringList{"old-name", "old-account"}));
    QCOMPARE(state->deletedEvents, QStringList{"mine"});
    // The count adds both kinds: two calendars and one event.
    QCOMPARE(*swept.value, 3);
}

void CalendarSyncTest::sweepEndsEarly_data()
{
    QTest::addColumn<QString>("situation");
    // Tells where the sweep stopped: 1 when it got as far as the permission question, 0 when the
    // flag ended it before that.
    QTest::addColumn<int>("permissionQueries");
    QTest::newRow("permission not granted") << "denied" << 1;
    QTest::newRow("no calendars") << "empty" << 1;
    QTest::newRow("calendars not readable") << "calendarsFail" << 1;
    QTest::newRow("access lost midway") << "throws" << 1;
    QTest::newRow("already swept") << "swept" << 0;
}

void CalendarSyncTest::sweepEndsEarly()
{
    QFETCH(QString, situation);
    auto state = std::make_shared<FakeCalendarState>();
    // Each situation starts from one legacy calendar and one signed event, so a sweep that failed
    // to stop would leave a trace in the records.
    state->calendars = {calendar("old", "KRVL Hatırlatmaları"), calendar("personal", "Kişisel")};
    state->events["personal"] = {fakeEvent("mine", 3, kSignature)};
    state->permitted = situation != "denied";
    state->calendarsFail = situation == "calendarsFail";
    // The exception comes from deleting the legacy calendar. The sweep must absorb it and return
    // 0.
    state->throwOnCalendarDeletion = situation == "throws";
    if (situation == "empty") state->calendars.clear();
    if (situation == "swept") PreferencesStore(_ini).setBoolean(CalendarSyncService::kLegacySwept(), true);
    auto sweeper = service(state);
    const auto swept = runTask(sweeper->sweepLegacyArtifacts());
    QVERIFY(swept.finished && !swept.failed());
    QCOMPARE(*swept.value, 0);
    // In the "throws" case this also shows the order: legacy calendars are deleted before single
    // events, so the lost access leaves `mine` untouched.
    QVERIFY(state->deletedEvents.isEmpty());
    // `QTEST` compares with the named column directly, so that column needs no `QFETCH`.
    QTEST(state->permissionQueries, "permissionQueries");
    // Left unset, so the next run tries again (unless it was already done).
    QCOMPARE(PreferencesStore(_ini).boolean(CalendarSyncService::kLegacySwept()).value_or(false), situation == "swept");
}

void CalendarSyncTest::chunkedReadsCoverTheWindowOnce()
{
    auto state = std::make_shared<FakeCalendarState>();
    // One event inside the first window, one across the first boundary, one in the last window.
    state->events["c"] = {fakeEvent("a", 1, kSignature), fakeEvent("b", 85, kSignature, 10), fakeEvent("c", 300, kSignature)};
    auto reader = service(state);
    const QDateTime from = kNow;
    const QDateTime to = kNow.addDays(200);
    const auto read = runTask(reader->readEventsChunked("c", from, to));
    QVERIFY(read.finished && !read.failed());
    QVERIFY(read.value->readable);
    QStringList ids;
    for (const SyncedEvent& e : read.value->events) ids << e.eventId;
    // Event `b` covers days 85 to 95 and is returned by two windows but listed once. Event `c`
    // starts on day 300, past the end of the range on day 200, so no window returns it.
    QCOMPARE(ids, (QStringList{"a", "b"}));
    // 90 + 90 + 20 days, back to back, the last ending at the end.
    QCOMPARE(state->windows.size(), 3);
    // Neighbouring windows share their boundary instant, so no moment between them is left unread.
    QCOMPARE(state->windows[0], std::make_pair(from, from.addDays(90)));
    QCOMPARE(state->windows[1], std::make_pair(from.addDays(90), from.addDays(180)));
    // The last window is cut at `to`: it ends on day 200 and not on day 270.
    QCOMPARE(state->windows[2], std::make_pair(from.addDays(180), to));

    // Unreadable in every window: nothing, and not readable.
    state->unreadable = {"c"};
    const auto locked = runTask(reader->readEventsChunked("c", from, to));
    QVERIFY(!locked.value->readable);
    QVERIFY(locked.value->events.isEmpty());
}

void CalendarSyncTest::readEvents()
{
    auto state = std::make_shared<FakeCalendarState>();
    FakeEvent noId = fakeEvent("", 1, kSignature);
    FakeEvent noStart = fakeEvent("x", 1, kSignature);
    // Only the start is cleared. The end stays valid, so the fake still returns the event and it
    // is the service that has to drop it.
    noStart.start = QDateTime();
    state->events["c"] = {fakeEvent("m", 1, QStringLiteral("[KRVL#birth:3] ") + kSignature),
                          fakeEvent("u", 1, QStringLiteral("Benim [KRVL#] notum")), noId, noStart};
    auto reader = service(state);
    const auto read = runTask(reader->readEvents("c", kNow, kNow.addDays(5)));
    QVERIFY(read.value->readable);
    // Four events are stored; the one without an id and the one without a start are left out, and
    // the other two keep their order.
    QCOMPARE(read.value->events.size(), 2);
    const SyncedEvent& marked = read.value->events[0];
    QCOMPARE(marked.referenceKey, std::optional<QString>("birth:3"));
    QVERIFY(marked.ours);
    QCOMPARE(marked.calendarId, QStringLiteral("c"));
    QCOMPARE(marked.title, QStringLiteral("t"));
    QCOMPARE(marked.start.time().second(), 0);
    const SyncedEvent& unmarked = read.value->events[1];
    QCOMPARE(unmarked.referenceKey, std::nullopt);  // "[KRVL#]" carries no key
    QVERIFY(!unmarked.ours);
    // With several markers the first one wins, and the next check shows that the marker is
    // case-sensitive.
    QCOMPARE(CalendarSyncService::referenceKeyOf(QStringLiteral("[KRVL#a] [KRVL#b]")), std::optional<QString>("a"));
    QCOMPARE(CalendarSyncService::referenceKeyOf(QStringLiteral("[krvl#a]")), std::nullopt);

    state->unreadable = {"c"};
    const auto refused = runTask(reader->readEvents("c", kNow, kNow.addDays(5)));
    // `readable` is what separates a refused read from a calendar that has no events, as both give
    // an empty list.
    QVERIFY(!refused.value->readable);
    QVERIFY(refused.value->events.isEmpty());
}

void CalendarSyncTest::retrievedCalendars_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("errors");
    // An empty optional means success, so a failure must carry some text.
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<int>("count");
    QTest::newRow("success") << false << QStringList() << std::optional<QString>() << 2;
    QTest::newRow("errors joined") << true << QStringList{"izin yok", "meşgul"}
                                   << std::optional<QString>("izin yok; meşgul") << 0;
    // The device gives no reason here, so the service supplies its own sentence; otherwise the
    // failure would have nothing to show.
    QTest::newRow("failure without messages") << true << QStringList()
                                              << std::optional<QString>("takvimler okunamadı") << 0;
}

void CalendarSyncTest::retrievedCalendars()
{
    QFETCH(bool, fails);
    QFETCH(QStringList, errors);
    auto state = std::make_shared<FakeCalendarState>();
    state->calendars = {calendar("a", "A"), calendar("b", "B")};
    state->calendarsFail = fails;
    state->calendarErrors = errors;
    auto reader = service(state);
    const auto answer = runTask(reader->retrieveCalendars());
    QTEST(answer.value->first, "error");
    // The cast is needed because `QTEST` compares with the column's exact type, and `size()`
    // returns `qsizetype`.
    QTEST(int(answer.value->second.size()), "count");
}

void CalendarSyncTest::scannableIds()
{
    // The list has a read-only calendar and one with an empty id, both of which must be left out.
    // The current one stands fourth, so its move to the front is visible.
    const QList<DeviceCalendarInfo> calendars = {calendar("b", "B"), calendar("ro", "R", {}, true),
                                                 calendar("", "E"), calendar("cur", "C"), calendar("d", "D")};
    QCOMPARE(CalendarSyncService::scannableCalendarIds(calendars, QStringLiteral("cur")),
             (QList<QString>{"cur", "b", "d"}));
    // An empty id counts as no current calendar, just like `nullopt` below: the device's order
    // stays and `cur` is not moved.
    QCOMPARE(CalendarSyncService::scannableCalendarIds(calendars, QString()), (QList<QString>{"b", "cur", "d"}));
    QCOMPARE(CalendarSyncService::scannableCalendarIds(calendars, std::nullopt), (QList<QString>{"b", "cur", "d"}));
    // A current calendar the device no longer lists is still scanned first.
    QCOMPARE(CalendarSyncService::scannableCalendarIds({}, QStringLiteral("gone")), QList<QString>{"gone"});
}

void CalendarSyncTest::eventMap_data()
{
    // The optional keeps a preference that was never written apart from one that holds an empty
    // text.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QStringList>("values");
    using S = std::optional<QString>;
    QTest::newRow("absent") << S() << QStringList();
    QTest::newRow("empty") << S("") << QStringList();
    QTest::newRow("object of texts") << S(R"({"a":"e1","b":"e2"})") << QStringList{"e1", "e2"};
    // The map is taken whole or not at all: the number under `b` discards the valid entry `a` too.
    QTest::newRow("a value not a text") << S(R"({"a":"e1","b":2})") << QStringList();
    QTest::newRow("not an object") << S(R"(["e1"])") << QStringList();
    QTest::newRow("broken") << S(R"({"a":"e1")") << QStringList();
}

void CalendarSyncTest::eventMap()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, values);
    PreferencesStore preferences(_ini);
    if (stored) preferences.setString(CalendarSyncService::kEventMap(), *stored);
    QStringList found = CalendarSyncService::loadEventMap(preferences).values();
    // Sorting makes the comparison independent of the order in which the container gives its
    // values.
    found.sort();
    QCOMPARE(found, values);
}

void CalendarSyncTest::desktopFailsEveryCall()
{
    const QString ini = _ini;
    // Clock and time-zone arguments are left to their defaults, as the calls below are expected to
    // fail at the device itself.
    CalendarSyncService desktop(std::make_unique<DesktopDeviceCalendar>(),
                                [ini] { return std::make_unique<PreferencesStore>(ini); });
    const auto permission = runTask(desktop.hasPermission());
    QVERIFY(permission.failedWith<DeviceCalendarUnavailable>());
    const auto swept = runTask(desktop.sweepLegacyArtifacts());
    // Here the failure reaches the caller, whereas the `runtime_error` thrown midway in
    // `sweepEndsEarly` was absorbed and gave 0.
    QVERIFY(swept.failedWith<DeviceCalendarUnavailable>());
    // The key must be absent altogether, not merely false, so a failed sweep writes nothing to it.
    QVERIFY(!PreferencesStore(_ini).contains(CalendarSyncService::kLegacySwept()));
    const auto read = runTask(desktop.readEvents("c", kNow, kNow.addDays(1)));
    // Reading differs from the other calls: the same device failure becomes an unreadable answer
    // instead of an exception.
    QVERIFY(read.finished && !read.failed());
    QVERIFY(!read.value->readable);
    QVERIFY(runTask(desktop.deleteEvent("c", "e")).failedWith<DeviceCalendarUnavailable>());
}

void CalendarSyncTest::autoSyncSweepsThroughTheRealService()
{
    // A run right after a recent one, with an interval, sweeps through the CalendarSyncService it holds.
    auto state = std::make_shared<FakeCalendarState>();
    state->calendars = {calendar("personal", "Kişisel")};
    state->events["personal"] = {fakeEvent("mine", 3, kSignature)};
    const QString ini = _ini;
    // 60'000 ms puts the last run one minute before the fixed clock, well inside the one-hour
    // interval given to `run`.
    PreferencesStore(_ini).setInteger(AutoSyncService::kLastRun(), kNow.toMSecsSinceEpoch() - 60'000);
    AutoSyncService::Hooks hooks;
    hooks.openPreferences = [ini] { return std::make_unique<PreferencesStore>(ini); };
    hooks.now = [] { return kNow.toMSecsSinceEpoch(); };
    // A calendar made by this hook works on the same shared state, so its deletions can be checked
    // from the test.
    hooks.deviceCalendar = [state] { return std::make_unique<FakeCalendar>(state); };
    AutoSyncService sync(hooks);
    QVERIFY(runTask(sync.run(1h)).finished);
    QCOMPARE(state->deletedEvents, QStringList{"mine"});
    QCOMPARE(PreferencesStore(_ini).boolean(CalendarSyncService::kLegacySwept()), std::optional<bool>(true));
}

void CalendarSyncTest::timezonesOnceAndShared()
{
    int asked = 0;
    // The outer lambda is no coroutine, so it counts the request the moment it is called. The
    // inner one captures nothing on purpose: its closure is destroyed while the task still sleeps,
    // and a capture would then dangle.
    Timezones zones([&asked]() -> QCoro::Task<QByteArray> {
        ++asked;
        return []() -> QCoro::Task<QByteArray> {
            co_await QCoro::sleepFor(10ms);
            co_return QByteArrayLiteral("Europe/Istanbul");
        }();
    });
    // Before any `ensure` the local zone is already usable and reads as UTC.
    QCOMPARE(zones.local(), QTimeZone::utc());
    const auto first = startTask(zones.ensure());
    // Started while the first lookup still sleeps for its 10 ms. Both callers must wait for that
    // one lookup, hence a single request.
    const auto second = startTask(zones.ensure());
    QVERIFY(waitUntil([&] { return first->finished && second->finished; }));
    QCOMPARE(asked, 1);
    QCOMPARE(zones.local().id(), QByteArrayLiteral("Europe/Istanbul"));
    QVERIFY(runTask(zones.ensure()).finished);
    QCOMPARE(asked, 1);

    // A failing lookup, or a zone the database does not know, keeps UTC; neither is asked again.
    Timezones failing([&asked]() -> QCoro::Task<QByteArray> {
        ++asked;
        return []() -> QCoro::Task<QByteArray> {
            throw std::runtime_error("no lookup");
            // Never reached, but `co_return` is what makes this lambda a coroutine. The exception
            // is thus kept in the task and raised on await, not thrown out of the call itself.
            co_return QByteArray();
        }();
    });
    const auto failed = runTask(failing.ensure());
    // `ensure` absorbs the lookup's exception, so callers need no handling of their own.
    QVERIFY(failed.finished && !failed.failed());
    QCOMPARE(failing.local(), QTimeZone::utc());
    QVERIFY(runTask(failing.ensure()).finished);
    // The counter stood at 1 from the first part; two calls of `ensure` on `failing` add only one.
    QCOMPARE(asked, 2);
    Timezones unknown([]() -> QCoro::Task<QByteArray> {
        return []() -> QCoro::Task<QByteArray> { co_return QByteArrayLiteral("Mars/Olympus"); }();
    });
    QVERIFY(runTask(unknown.ensure()).finished);
    // Ready means that the lookup is over, not that a zone was found: the unknown name still
    // leaves UTC in place.
    QVERIFY(unknown.ready());
    QCOMPARE(unknown.local(), QTimeZone::utc());
}

QTEST_GUILESS_MAIN(CalendarSyncTest)
#include "test_calendar_sync.moc"
