#pragma once
// Reads the device calendars, recognises the events this app wrote, and removes what older versions
// left behind (their own reminder calendar and unmarked events). On the desktop the device calendar
// access fails every call: `hasPermission` raises it and the caller (the auto sync) swallows it.
// Writing the reminders themselves happens only on platforms with a device calendar.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "calendar/device_calendar.h"
#include "core/prefs.h"

namespace koravel {

// One event as read from a device calendar.
struct SyncedEvent {
    QString eventId;  // never empty
    QString calendarId;
    std::optional<QString> referenceKey;  // from the event marker
    QDateTime start;                      // wall-clock, to the minute, in the local zone
    QString title;                        // empty when it has none
    bool ours = false;                    // the description carries the signature
};

struct ReadEvents {
    QList<SyncedEvent> events;
    bool readable = false;
};

class CalendarSyncService {
public:
    using Opener = std::function<std::unique_ptr<PreferencesStore>()>;
    using Clock = std::function<QDateTime()>;
    using EnsureTimezones = std::function<QCoro::Task<>()>;

    // `open` gives the preferences store (the app's by default), `now` the clock, `timezones` the
    // database preparation (the process's ensureTimezones by default).
    explicit CalendarSyncService(std::unique_ptr<DeviceCalendar> calendar, Opener open = {}, Clock now = {},
                                 EnsureTimezones timezones = {});

    // Whether the access reports success and the permission is granted; a failure of the access
    // itself reaches the caller.
    QCoro::Task<bool> hasPermission();
    // Removes the legacy calendars and the unmarked events of ours; the number removed. Runs until
    // it has once completed on a device ("calendar_sync_legacy_swept").
    QCoro::Task<int> sweepLegacyArtifacts();

    // (error text or none, calendars)
    QCoro::Task<std::pair<std::optional<QString>, QList<DeviceCalendarInfo>>> retrieveCalendars();
    static QList<QString> scannableCalendarIds(const QList<DeviceCalendarInfo>& calendars,
                                                const std::optional<QString>& currentCalendarId);
    QCoro::Task<ReadEvents> readEvents(QString calendarId, QDateTime from, QDateTime to);
    // The same in windows of 90 days; an event seen in two windows is listed once.
    QCoro::Task<ReadEvents> readEventsChunked(QString calendarId, QDateTime from, QDateTime to);
    static QHash<QString, QString> loadEventMap(const PreferencesStore& preferences);
    QCoro::Task<bool> deleteEvent(QString calendarId, QString eventId);

    // The reference key of an event description, by its marker "[KRVL#key]".
    static std::optional<QString> referenceKeyOf(const std::optional<QString>& description);

    static QString kLegacySwept() { return QStringLiteral("calendar_sync_legacy_swept"); }
    static QString kCalendarId() { return QStringLiteral("calendar_sync_calendar_id"); }
    static QString kEventMap() { return QStringLiteral("calendar_sync_event_map"); }
    static QString signature() { return QStringLiteral("KRVL — Koravel"); }
    static QString legacyCalendarName() { return QStringLiteral("KRVL Hatırlatmaları"); }
    static QString legacyAccountName() { return QStringLiteral("KRVL"); }
    static constexpr int kWindowDays = 90;
    static constexpr int kSweepDaysBack = 183;
    static constexpr int kSweepDaysAhead = 548;

private:
    std::unique_ptr<DeviceCalendar> _calendar;
    Opener _open;
    Clock _now;
    EnsureTimezones _timezones;
};

}  // namespace koravel
