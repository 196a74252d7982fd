/*
 * Runs one quiet upkeep pass at a time: it opens the preferences, checks how long ago the last run
 * was, and then either sweeps legacy calendar artifacts or loads the sync settings. Hooks supply
 * the outside parts, and the two helper services are built from them on first use and kept.
 * Failures are logged at debug level and end the pass.
 */
#include "calendar/auto_sync_service.h"

#include <QDateTime>

#include "calendar/device_calendar.h"
#include "core/log.h"

namespace koravel {

namespace {

// The sweep and settings hooks are left empty on purpose: `run` takes an empty one as the sign to
// use the real service.
AutoSyncService::Hooks withDefaults(AutoSyncService::Hooks hooks)
{
    if (!hooks.openPreferences) hooks.openPreferences = [] { return std::make_unique<PreferencesStore>(); };
    if (!hooks.now) hooks.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!hooks.deviceCalendar) hooks.deviceCalendar = [] { return std::make_unique<DesktopDeviceCalendar>(); };
    return hooks;
}

}  // namespace

AutoSyncService::AutoSyncService(Hooks hooks) : _hooks(withDefaults(std::move(hooks))) { }

AutoSyncService& AutoSyncService::shared()
{
    static AutoSyncService service;
    return service;
}

void AutoSyncService::configureShared(Hooks hooks)
{
    AutoSyncService& service = shared();
    service._hooks = withDefaults(std::move(hooks));
    // Both cached services were built from the previous hooks and would go on using them.
    service._settingsStore.reset();
    service._calendar.reset();
}

QCoro::Task<> AutoSyncService::runSilently(ApiClient& client, std::optional<std::chrono::milliseconds> minInterval)
{
    (void)client;  // a platform with a device calendar reads the reminders through it
    return shared().run(minInterval);
}

// With now at 10,000,000, a last run at 6,400,001 is 3,599,999 ms old and fresh; one at 6,400,000
// is exactly an hour old and is not. A time in the future gives a negative age and is not fresh,
// so a clock set back cannot hold off the full run.
bool AutoSyncService::_isFresh(const PreferencesStore& preferences, qint64 nowMs)
{
    const std::optional<qint64> lastRun = preferences.integer(kLastRun());
    if (!lastRun) return false;
    const qint64 age = nowMs - *lastRun;
    return age >= 0 && age < kFreshWindowMs;
}

CalendarSyncService& AutoSyncService::_calendarService()
{
    if (!_calendar) {
        // The clock is copied into the lambda, so the calendar service does not depend on this
        // object's hooks later.
        const Clock now = _hooks.now;
        _calendar = std::make_unique<CalendarSyncService>(_hooks.deviceCalendar(), _hooks.openPreferences,
                                                          [now] { return QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC); });
    }
    return *_calendar;
}

QCoro::Task<> AutoSyncService::run(std::optional<std::chrono::milliseconds> minInterval)
{
    if (_running) co_return;
    _running = true;
    // Kept flat (no nested helper coroutine, nothing awaited in a catch): g++ 12 mis-resumes those.
    bool sweep = false;
    // Kept apart from `sweep`, whose false value also means "not fresh": without it, a failed open
    // would go on to load the settings.
    bool opened = false;
    try {
        const std::unique_ptr<PreferencesStore> preferences = _hooks.openPreferences();
        sweep = minInterval.has_value() && _isFresh(*preferences, _hooks.now());
        opened = true;
    } catch (...) {
        // Silent: the run ends.
        qCDebug(lcSync) << "preferences not opened:" << failureKind(std::current_exception());
    }
    if (opened) {
        try {
            // A replaced hook wins over the real service in both branches.
            if (sweep && _hooks.sweepLegacyArtifacts) {
                co_await _hooks.sweepLegacyArtifacts();
            } else if (sweep) {
                CalendarSyncService& calendar = _calendarService();
                (void)co_await calendar.sweepLegacyArtifacts();
            } else if (_hooks.loadSettings) {
                (void)co_await _hooks.loadSettings();
            } else {
                if (!_settingsStore) _settingsStore = std::make_unique<SyncSettingsStore>(_hooks.openPreferences);
                (void)co_await _settingsStore->load();
            }
        } catch (...) {
            // Silent: on the desktop the sweep always ends here, for want of a device calendar.
            qCDebug(lcSync) << "upkeep ended:" << failureKind(std::current_exception());
        }
    }
    // Reached after a failure too, because both try blocks catch everything; a flag left set would
    // turn away later runs.
    _running = false;
}

}  // namespace koravel
