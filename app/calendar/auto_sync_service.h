#pragma once
// The one entry through which the app asks for the calendar reminders to be brought up to date.
// It never shows anything and never fails. On the desktop a run only reads the settings, or,
// right after a recent run, tries the legacy calendar sweep, which fails quietly.
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "calendar/calendar_sync_service.h"
#include "calendar/sync_settings.h"
#include "core/prefs.h"

namespace koravel {

class ApiClient;

class AutoSyncService {
public:
    using Clock = std::function<qint64()>;  // milliseconds since the epoch
    // Everything a run touches, replaceable for tests.
    struct Hooks {
        SyncSettingsStore::Opener openPreferences;                // the app's preferences store
        Clock now;                                                // the system clock
        std::function<QCoro::Task<>()> sweepLegacyArtifacts;      // CalendarSyncService's sweep
        std::function<std::unique_ptr<DeviceCalendar>()> deviceCalendar;  // the desktop's, failing every call
        std::function<QCoro::Task<SyncSettings>()> loadSettings;  // SyncSettingsStore::load
    };

    explicit AutoSyncService(Hooks hooks = {});

    // The process-wide service; its running flag keeps two runs from overlapping.
    static AutoSyncService& shared();
    // Replaces the shared service's hooks (tests); empty hooks restore the defaults.
    static void configureShared(Hooks hooks);

    // Runs the shared service. `client` is the signed-in client; the desktop run needs no call to
    // the service. With `minInterval` a run within the last hour only tries the legacy sweep (the
    // window is one hour whatever the interval; only its presence matters). A call while a run is
    // in progress returns at once and is not queued. Start it without awaiting where nobody waits.
    static QCoro::Task<> runSilently(ApiClient& client,
                                     std::optional<std::chrono::milliseconds> minInterval = std::nullopt);

    QCoro::Task<> run(std::optional<std::chrono::milliseconds> minInterval);
    bool isRunning() const { return _running; }

    static QString kLastRun() { return QStringLiteral("auto_sync_last_run"); }
    static constexpr qint64 kFreshWindowMs = 3'600'000;

private:
    // Whether "auto_sync_last_run" lies less than an hour back (never when absent or in the future).
    static bool _isFresh(const PreferencesStore& preferences, qint64 nowMs);

    CalendarSyncService& _calendarService();

    Hooks _hooks;
    // Created on first use, kept for the process.
    std::unique_ptr<SyncSettingsStore> _settingsStore;
    std::unique_ptr<CalendarSyncService> _calendar;
    bool _running = false;
};

}  // namespace koravel
