// Reminder settings, the silent auto sync and the background refresh as they run on the desktop.
#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

#include "calendar/auto_sync_service.h"
#include "calendar/background_refresh.h"
#include "calendar/calendar_sync_service.h"
#include "calendar/device_calendar.h"
#include "calendar/sync_settings.h"
#include "core/api/api_client.h"
#include "core/auth/session_store.h"
#include "http_stub.h"
#include "memory_secure_store.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using namespace std::chrono_literals;

// Exercises three pieces that work from one preferences file: reading the reminder settings within
// their limits, AutoSyncService choosing between a sweep and a settings load, and
// BackgroundRefreshService deciding whether a sync may run. init() gives each test row its own ini
// path, which tests fill beforehand and the services then open through hooks or a store passed in.
// Where age matters the time comes from a fixed clock, and counters show which branch a run took.
// runTask drives a coroutine to its end, while startTask lets a test look at a run still under
// way.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Takes the place of the real sync. QCoro tasks start eagerly, so this one is already finished
// when the caller receives it.
QCoro::Task<> finishedAtOnce() { co_return; }

// Milliseconds, fixed so that ages come out exact: kNow - 60 * kMinute lies precisely 3'600'000 ms
// back.
constexpr qint64 kNow = 1'700'000'000'000;
constexpr qint64 kMinute = 60'000;

struct Counts {
    int sweeps = 0;
    int loads = 0;
};

// Counts first, then lets the desktop sweep's exception escape into AutoSyncService. The pointer
// is taken by value so that the coroutine frame keeps the counters alive while it is suspended.
QCoro::Task<> countedSweep(std::shared_ptr<Counts> counts)
{
    ++counts->sweeps;
    CalendarSyncService desktop(std::make_unique<DesktopDeviceCalendar>());
    (void)co_await desktop.sweepLegacyArtifacts();  // fails as on the desktop
}

// The call is counted before the wait, so a test sees it even while the load is pending. A delay
// of zero skips the sleep and completes without suspending; 50 ms holds a run open for the overlap
// test.
QCoro::Task<SyncSettings> countedLoad(std::shared_ptr<Counts> counts, std::chrono::milliseconds delay)
{
    ++counts->loads;
    if (delay > 0ms) co_await QCoro::sleepFor(delay);
    co_return SyncSettings{};
}

// Every call of openPreferences makes a new store on the same file, owned by whoever asked for it.
// The lambdas capture by value, so the hooks stay valid after this function's arguments are gone.
AutoSyncService::Hooks hooksFor(const QString& ini, std::shared_ptr<Counts> counts,
                                std::chrono::milliseconds delay = 0ms)
{
    AutoSyncService::Hooks hooks;
    hooks.openPreferences = [ini] { return std::make_unique<PreferencesStore>(ini); };
    hooks.now = [] { return kNow; };
    hooks.sweepLegacyArtifacts = [counts] { return countedSweep(counts); };
    hooks.loadSettings = [counts, delay] { return countedLoad(counts, delay); };
    return hooks;
}

}  // namespace

class SyncSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void settingsRanges_data();
    void settingsRanges();
    void defaultsWhenNothingStored();
    void storeLoadsThroughItsOpener();
    void freshness_data();
    void freshness();
    void secondCallWhileRunningReturnsAtOnce();
    void desktopSweepFailsSilentlyAndFreesTheFlag();
    void defaultRunReadsTheSettings();
    void backgroundRefresh_data();
    void backgroundRefresh();
    void backgroundRefreshWithoutSessionSendsNothing();

private:
    QTemporaryDir _dir;
    QString _ini;
};

void SyncSettingsTest::init()
{
    // Function name and row tag together form the file name, as in "freshnessjust now.ini". A test
    // without rows has a null tag, which must become an empty string before the conversion.
    _ini = _dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()) +
                         QString::fromLatin1(QTest::currentDataTag() ? QTest::currentDataTag() : ""));
    // The directory is shared by the whole test object, so a leftover file of the same name would
    // bring stored values into a test that expects none.
    QFile::remove(_ini);
}

void SyncSettingsTest::settingsRanges_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");
    const QString lead = SyncSettingsStore::kLeadDays();
    // "x" is no number, 45 lies above the limit of 30 and the second 3 is a duplicate; the
    // remaining 3, 1 and 0 come back in ascending order.
    QTest::newRow("lead days cleaned") << lead << QVariant(QStringList{"3", "x", "1", "3", "45", "0"})
                                       << QVariant(QVariantList{0, 1, 3});
    // When no entry survives the filter, the default {0, 1} takes over, not an empty list.
    QTest::newRow("lead days all out of range")
        << lead << QVariant(QStringList{"31", "-1", "abc"}) << QVariant(QVariantList{0, 1});
    QTest::newRow("lead days bounds") << lead << QVariant(QStringList{"30", "0"}) << QVariant(QVariantList{0, 30});
    // One usable entry is enough: the default days are not mixed in.
    QTest::newRow("lead day single") << lead << QVariant(QStringList{"7"}) << QVariant(QVariantList{7});
    // A value out of range falls back to the default and is not clamped: 24 gives 9, not 23.
    QTest::newRow("hour 24") << SyncSettingsStore::kAlarmHour() << QVariant(24) << QVariant(9);
    QTest::newRow("hour 0") << SyncSettingsStore::kAlarmHour() << QVariant(0) << QVariant(0);
    QTest::newRow("hour 23") << SyncSettingsStore::kAlarmHour() << QVariant(23) << QVariant(23);
    QTest::newRow("hour -1") << SyncSettingsStore::kAlarmHour() << QVariant(-1) << QVariant(9);
    QTest::newRow("minute 59") << SyncSettingsStore::kAlarmMinute() << QVariant(59) << QVariant(59);
    QTest::newRow("minute 60") << SyncSettingsStore::kAlarmMinute() << QVariant(60) << QVariant(0);
    // Both edges of the range from 1 to 730: the neighbours 0 and 731 fall back to 90, the bounds
    // themselves are kept.
    QTest::newRow("days ahead 0") << SyncSettingsStore::kDaysAhead() << QVariant(0) << QVariant(90);
    QTest::newRow("days ahead 731") << SyncSettingsStore::kDaysAhead() << QVariant(731) << QVariant(90);
    QTest::newRow("days ahead 1") << SyncSettingsStore::kDaysAhead() << QVariant(1) << QVariant(1);
    QTest::newRow("days ahead 730") << SyncSettingsStore::kDaysAhead() << QVariant(730) << QVariant(730);
    QTest::newRow("days ahead text") << SyncSettingsStore::kDaysAhead() << QVariant(QStringLiteral("many"))
                                     << QVariant(90);
    QTest::newRow("calendar off") << SyncSettingsStore::kCalendarEnabled() << QVariant(false) << QVariant(false);
    QTest::newRow("alarms off") << SyncSettingsStore::kLocalAlarmEnabled() << QVariant(false) << QVariant(false);
}

void SyncSettingsTest::settingsRanges()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    {
        // QSettings writes its pending changes when it is destroyed, so this scope closes before
        // the store opens the same file.
        QSettings raw(_ini, QSettings::IniFormat);
        raw.setValue(key, stored);
    }
    const SyncSettings s = SyncSettings::read(PreferencesStore(_ini));
    QVariant actual;
    if (key == SyncSettingsStore::kLeadDays()) {
        // A QVariant holding a QList<int> does not equal one holding a QVariantList, so the days
        // are copied one by one into the type of the expected column.
        QVariantList days;
        for (int d : s.leadDays) days << d;
        actual = days;
    } else if (key == SyncSettingsStore::kAlarmHour()) {
        actual = s.alarmHour;
    } else if (key == SyncSettingsStore::kAlarmMinute()) {
        actual = s.alarmMinute;
    } else if (key == SyncSettingsStore::kDaysAhead()) {
        actual = s.daysAhead;
    } else if (key == SyncSettingsStore::kCalendarEnabled()) {
        actual = s.calendarEnabled;
    } else {
        // Only the alarm switch is left for this branch. A row with a new key needs a branch of
        // its own, or it would be compared with this flag.
        actual = s.localAlarmEnabled;
    }
    QCOMPARE(actual, expected);
}

void SyncSettingsTest::defaultsWhenNothingStored()
{
    const SyncSettings s = SyncSettings::read(PreferencesStore(_ini));
    QCOMPARE(s.alarmHour, 9);
    QCOMPARE(s.alarmMinute, 0);
    QCOMPARE(s.leadDays, QList<int>({0, 1}));
    QVERIFY(s.localAlarmEnabled);
    QVERIFY(s.calendarEnabled);
    QCOMPARE(s.daysAhead, 90);
}

void SyncSettingsTest::storeLoadsThroughItsOpener()
{
    // 6 differs from the default 9, so finding it again proves that the store read this file
    // through its opener.
    PreferencesStore(_ini).setInteger(SyncSettingsStore::kAlarmHour(), 6);
    const QString ini = _ini;
    SyncSettingsStore store([ini] { return std::make_unique<PreferencesStore>(ini); });
    const auto loaded = runTask(store.load());
    QVERIFY(loaded.finished && !loaded.failed());
    QCOMPARE(loaded.value->alarmHour, 6);
}

void SyncSettingsTest::freshness_data()
{
    QTest::addColumn<std::optional<qint64>>("lastRun");
    QTest::addColumn<bool>("withInterval");
    QTest::addColumn<int>("sweeps");
    QTest::addColumn<int>("loads");
    // The age is inside the one-hour window, yet it counts only if the caller gave an interval:
    // with one the run just sweeps, without one it loads the settings.
    QTest::newRow("30 min ago, with interval") << std::optional<qint64>(kNow - 30 * kMinute) << true << 1 << 0;
    QTest::newRow("30 min ago, without interval") << std::optional<qint64>(kNow - 30 * kMinute) << false << 0 << 1;
    QTest::newRow("61 min ago") << std::optional<qint64>(kNow - 61 * kMinute) << true << 0 << 1;
    // The far edge is exclusive: an age of exactly one hour is stale, while an age of zero in the
    // next row is fresh.
    QTest::newRow("exactly one hour ago") << std::optional<qint64>(kNow - 60 * kMinute) << true << 0 << 1;
    QTest::newRow("just now") << std::optional<qint64>(kNow) << true << 1 << 0;
    // A last run ahead of the clock has a negative age. It must count as stale, since a bare "less
    // than an hour" test would take it for fresh.
    QTest::newRow("in the future") << std::optional<qint64>(kNow + 5 * kMinute) << true << 0 << 1;
    QTest::newRow("never ran") << std::optional<qint64>() << true << 0 << 1;
}

void SyncSettingsTest::freshness()
{
    QFETCH(std::optional<qint64>, lastRun);
    QFETCH(bool, withInterval);
    // For the row that never ran, the key stays absent.
    if (lastRun) PreferencesStore(_ini).setInteger(AutoSyncService::kLastRun(), *lastRun);
    auto counts = std::make_shared<Counts>();
    AutoSyncService service(hooksFor(_ini, counts));
    // Any interval counts as "given": the window stays one hour.
    const std::optional<std::chrono::milliseconds> interval =
        withInterval ? std::optional<std::chrono::milliseconds>(5min) : std::nullopt;
    // The first row shows the fixed window at work: 30 minutes exceed the 5 minutes passed here,
    // and still only the sweep runs.
    const auto run = runTask(service.run(interval));
    QVERIFY(run.finished && !run.failed());
    QTEST(counts->sweeps, "sweeps");
    QTEST(counts->loads, "loads");
    // The flag must be released on both paths, including the one whose sweep threw.
    QVERIFY(!service.isRunning());
}

void SyncSettingsTest::secondCallWhileRunningReturnsAtOnce()
{
    auto counts = std::make_shared<Counts>();
    AutoSyncService service(hooksFor(_ini, counts, 50ms));
    // startTask hands control back while the load sleeps for 50 ms, so the first run is still in
    // progress during the next checks.
    const auto first = startTask(service.run(std::nullopt));
    QVERIFY(service.isRunning());
    const auto second = startTask(service.run(1h));
    QVERIFY(second->finished);  // returned without waiting for the first
    QVERIFY(!first->finished);
    QVERIFY(waitUntil([&] { return first->finished; }));
    // No last run is stored, so the second call would have loaded the settings had it done any
    // work; a count of 1 shows that it turned back at the flag.
    QCOMPARE(counts->loads, 1);
    QCOMPARE(counts->sweeps, 0);
    QVERIFY(!service.isRunning());
    // Not queued, but the next call after the run works again.
    QVERIFY(runTask(service.run(std::nullopt)).finished);
    QCOMPARE(counts->loads, 2);
}

void SyncSettingsTest::desktopSweepFailsSilentlyAndFreesTheFlag()
{
    // One minute old and called with an interval, so the run takes the sweep path.
    PreferencesStore(_ini).setInteger(AutoSyncService::kLastRun(), kNow - kMinute);
    const QString ini = _ini;
    AutoSyncService::Hooks hooks;  // the desktop's own sweep
    hooks.openPreferences = [ini] { return std::make_unique<PreferencesStore>(ini); };
    hooks.now = [] { return kNow; };
    AutoSyncService service(hooks);
    const auto run = runTask(service.run(1h));
    QVERIFY(run.finished && !run.failed());
    QVERIFY(!service.isRunning());
    CalendarSyncService desktop(std::make_unique<DesktopDeviceCalendar>(), [ini] {
        return std::make_unique<PreferencesStore>(ini);
    });
    // The same sweep called directly does fail, which shows that the silence above comes from
    // AutoSyncService and not from a sweep that succeeded.
    QVERIFY(runTask(desktop.sweepLegacyArtifacts()).failedWith<DeviceCalendarUnavailable>());
}

void SyncSettingsTest::defaultRunReadsTheSettings()
{
    // A preferences store that cannot be opened ends the run silently too.
    AutoSyncService::Hooks broken;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    broken.openPreferences = []() -> std::unique_ptr<PreferencesStore> { throw std::runtime_error("no store"); };
    AutoSyncService failing(broken);
    const auto failed = runTask(failing.run(std::nullopt));
    QVERIFY(failed.finished && !failed.failed());
    QVERIFY(!failing.isRunning());

    int opened = 0;
    const QString ini = _ini;
    AutoSyncService::Hooks hooks;
    // Only the opener is replaced; clock, sweep and settings load keep their defaults. Capturing
    // the counter by reference works because the run ends before this function does.
    hooks.openPreferences = [ini, &opened] {
        ++opened;
        return std::make_unique<PreferencesStore>(ini);
    };
    AutoSyncService service(hooks);
    QVERIFY(runTask(service.run(std::nullopt)).finished);
    QCOMPARE(opened, 2);  // once for the freshness check, once by the settings store
}

void SyncSettingsTest::backgroundRefresh_data()
{
    QTest::addColumn<bool>("accessHeld");
    // 0 marks the row that expects no refresh request; the test turns it into 200 merely to give
    // the stub a status.
    QTest::addColumn<int>("refreshStatus");
    QTest::addColumn<int>("syncRuns");
    QTest::addColumn<QString>("storedAccess");
    QTest::newRow("valid access token") << true << 0 << 1 << QString();
    QTest::newRow("only refresh, renewed") << false << 200 << 1 << QStringLiteral("new-access");
    // A rejected refresh and an unavailable service end alike: no sync runs, and the task itself
    // still finishes without an error.
    QTest::newRow("only refresh, rejected") << false << 401 << 0 << QString();
    QTest::newRow("only refresh, service down") << false << 503 << 0 << QString();
}

void SyncSettingsTest::backgroundRefresh()
{
    QFETCH(bool, accessHeld);
    QFETCH(int, refreshStatus);
    QFETCH(QString, storedAccess);
    HttpStub stub;
    stub.on("POST", "/auth/refresh",
            StubResponse::json(refreshStatus ? refreshStatus : 200,
                               refreshStatus == 200
                                   ? nlohmann::json{{"accessToken", "new-access"}, {"refreshToken", "new-refresh"}}
                                   : nlohmann::json{{"message", "Oturum geçersiz."}}));
    MemorySecureStore secure;
    // Every row has a remembered session with a refresh token; only the access token varies.
    secure.values[SessionStore::kRememberMe()] = QStringLiteral("true");
    secure.values[SessionStore::kRefreshToken()] = QStringLiteral("old-refresh");
    if (accessHeld) {
        // A token whose "exp" lies far ahead: {"exp":4102444800}
        secure.values[SessionStore::kAccessToken()] = QStringLiteral("e30.eyJleHAiOjQxMDI0NDQ4MDB9.sig");
    }
    PreferencesStore preferences(_ini);
    QList<std::optional<std::chrono::milliseconds>> intervals;
    // The callback is a plain function returning a finished task, not a coroutine, so its
    // reference to the list is not needed after it returns.
    BackgroundRefreshService service(stub.origin(), secure, preferences,
                                     [&intervals](ApiClient&, std::optional<std::chrono::milliseconds> interval) {
                                         intervals << interval;
                                         return finishedAtOnce();
                                     });
    const auto run = runTask(service.runOnce());
    QVERIFY(run.finished && !run.failed());
    QTEST(int(intervals.size()), "syncRuns");
    // A background run passes an interval, which in AutoSyncService is what switches the freshness
    // check on.
    if (!intervals.isEmpty()) QCOMPARE(intervals.first(), std::optional<std::chrono::milliseconds>(1h));
    // Without an access token exactly one refresh goes out, even after a 503: it is not repeated
    // within the run.
    QCOMPARE(stub.requests("POST", "/auth/refresh").size(), accessHeld ? 0 : 1);
    // An empty column means that the row makes no statement about the stored tokens. After a
    // renewal both must be replaced, the refresh token too.
    if (!storedAccess.isEmpty()) {
        QCOMPARE(secure.values.value(SessionStore::kAccessToken()), storedAccess);
        QCOMPARE(secure.values.value(SessionStore::kRefreshToken()), QStringLiteral("new-refresh"));
    }
}

void SyncSettingsTest::backgroundRefreshWithoutSessionSendsNothing()
{
    HttpStub stub;
    // With neither a remember-me flag nor tokens stored, runOnce() must end before any request or
    // sync.
    MemorySecureStore secure;
    PreferencesStore preferences(_ini);
    int runs = 0;
    BackgroundRefreshService service(stub.origin(), secure, preferences,
                                     [&runs](ApiClient&, std::optional<std::chrono::milliseconds>) {
                                         ++runs;
                                         return finishedAtOnce();
                                     });
    BackgroundRefreshService::initialize();  // registers nothing on the desktop
    QVERIFY(runTask(service.runOnce()).finished);
    QCOMPARE(runs, 0);
    QVERIFY(stub.requests().isEmpty());
}

QTEST_GUILESS_MAIN(SyncSettingsTest)
#include "test_sync_settings.moc"
