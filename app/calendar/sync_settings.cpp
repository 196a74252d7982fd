/*
 * Builds the reminder settings from stored preferences, checking each number and list entry so
 * that callers get values within their ranges whatever the store holds.
 */
#include "calendar/sync_settings.h"

#include <algorithm>

namespace koravel {

namespace {

int integerInRange(const PreferencesStore& preferences, const QString& key, int low, int high, int fallback)
{
    const std::optional<qint64> value = preferences.integer(key);
    // An out-of-range value is replaced, not clamped: a stored alarm hour of 24 gives 9, not 23.
    // Checking before the cast also keeps a large 64-bit value from being narrowed to int.
    if (!value || *value < low || *value > high) return fallback;
    return int(*value);
}

QList<int> leadDaysFrom(const std::optional<QStringList>& stored)
{
    const QList<int> fallback{0, 1};
    if (!stored) return fallback;
    QList<int> days;
    for (const QString& entry : *stored) {
        bool ok = false;
        const int day = entry.toInt(&ok, 10);
        // Bad entries are dropped one by one: "7", "x", "1", "7", "31" leaves 7 and 1, sorted
        // below to 1, 7.
        if (ok && day >= 0 && day <= 30 && !days.contains(day)) days.append(day);
    }
    // A stored list that is empty or has no valid entry counts as absent, so there is at least one
    // lead day.
    if (days.isEmpty()) return fallback;
    std::sort(days.begin(), days.end());
    return days;
}

}  // namespace

SyncSettings SyncSettings::read(const PreferencesStore& preferences)
{
    SyncSettings s;
    s.alarmHour = integerInRange(preferences, SyncSettingsStore::kAlarmHour(), 0, 23, 9);
    s.alarmMinute = integerInRange(preferences, SyncSettingsStore::kAlarmMinute(), 0, 59, 0);
    s.leadDays = leadDaysFrom(preferences.stringList(SyncSettingsStore::kLeadDays()));
    s.localAlarmEnabled = preferences.boolean(SyncSettingsStore::kLocalAlarmEnabled()).value_or(true);
    s.calendarEnabled = preferences.boolean(SyncSettingsStore::kCalendarEnabled()).value_or(true);
    s.daysAhead = integerInRange(preferences, SyncSettingsStore::kDaysAhead(), 1, 730, 90);
    return s;
}

SyncSettingsStore::SyncSettingsStore(Opener open) : _open(std::move(open))
{
    if (!_open) _open = [] { return std::make_unique<PreferencesStore>(); };
}

QCoro::Task<SyncSettings> SyncSettingsStore::load()
{
    const std::unique_ptr<PreferencesStore> preferences = _open();
    co_return SyncSettings::read(*preferences);
}

}  // namespace koravel
