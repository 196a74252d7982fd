#pragma once
// The reminder settings of the calendar and alarm features, read from the preferences store. On
// the desktop nothing edits them; the defaults are what it sees unless an older install left values.
#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <memory>

#include "core/prefs.h"

namespace koravel {

struct SyncSettings {
    int alarmHour = 9;          // 0..23
    int alarmMinute = 0;        // 0..59
    QList<int> leadDays{0, 1};  // 0..30, ascending, no repeats; 0 = on the day
    bool localAlarmEnabled = true;
    bool calendarEnabled = true;
    int daysAhead = 90;  // 1..730

    // The settings in `preferences`, each out-of-range or absent value replaced by its default.
    static SyncSettings read(const PreferencesStore& preferences);
};

class SyncSettingsStore {
public:
    using Opener = std::function<std::unique_ptr<PreferencesStore>()>;

    // `open` gives the preferences store to read; the app's own by default.
    explicit SyncSettingsStore(Opener open = {});

    QCoro::Task<SyncSettings> load();

    static QString kAlarmHour() { return QStringLiteral("sync_alarm_hour"); }
    static QString kAlarmMinute() { return QStringLiteral("sync_alarm_minute"); }
    static QString kLeadDays() { return QStringLiteral("sync_lead_days"); }
    static QString kLocalAlarmEnabled() { return QStringLiteral("sync_local_alarm_enabled"); }
    static QString kCalendarEnabled() { return QStringLiteral("sync_calendar_enabled"); }
    static QString kDaysAhead() { return QStringLiteral("sync_days_ahead"); }

private:
    Opener _open;
};

}  // namespace koravel
