/*
 * Reads the device calendars, recognises events by a marker, a stored id or a signature in their
 * description, and clears out legacy leftovers. The sweep is the main path: it checks permission,
 * prepares the time zones, deletes legacy calendars, lists the calendars again, then reads the
 * scannable ones window by window and deletes signed events that nothing else accounts for. A
 * device call may answer with a failure, which becomes false, an error text or an unreadable
 * result, or it may throw. The preferences store holds the state shared between runs: the done
 * flag, the current calendar id and the event map.
 */
#include "calendar/calendar_sync_service.h"

#include <QRegularExpression>
#include <QSet>
#include <nlohmann/json.hpp>

#include "calendar/timezones.h"
#include "core/log.h"

namespace koravel {

// Coroutine bodies here stay flat, one co_return at the end: the auto sync awaits the sweep inside
// a `try`, and g++ 12 mis-resumed helpers with early returns in nested blocks awaited that way.

CalendarSyncService::CalendarSyncService(std::unique_ptr<DeviceCalendar> calendar, Opener open, Clock now,
                                         EnsureTimezones timezones) :
    _calendar(std::move(calendar)),
    _open(std::move(open)), _now(std::move(now)), _timezones(std::move(timezones))
{
    // Calling an empty std::function throws std::bad_function_call, so each omitted dependency
    // gets its default here, before a method can use it.
    if (!_open) _open = [] { return std::make_unique<PreferencesStore>(); };
    if (!_now) _now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!_timezones) _timezones = [] { return ensureTimezones(); };
}

QCoro::Task<bool> CalendarSyncService::hasPermission()
{
    const CalendarAnswer<bool> answer = co_await _calendar->hasPermissions();
    co_return answer.success && answer.data.value_or(false);
}

QCoro::Task<std::pair<std::optional<QString>, QList<DeviceCalendarInfo>>> CalendarSyncService::retrieveCalendars()
{
    const CalendarAnswer<QList<DeviceCalendarInfo>> answer = co_await _calendar->retrieveCalendars();
    std::pair<std::optional<QString>, QList<DeviceCalendarInfo>> result;
    if (answer.success) {
        result.second = answer.data.value_or(QList<DeviceCalendarInfo>{});
    } else {
        // A failure carries a text even when the device gave none, so a set `first` means failure,
        // while no text and an empty list means there are no calendars.
        result.first = answer.errors.isEmpty() ? QStringLiteral("takvimler okunamadı")
                                               : answer.errors.join(QStringLiteral("; "));
    }
    co_return result;
}

QList<QString> CalendarSyncService::scannableCalendarIds(const QList<DeviceCalendarInfo>& calendars,
                                                          const std::optional<QString>& currentCalendarId)
{
    QList<QString> ids;
    // The current calendar goes first and is not checked against the list, so it stays even when
    // read-only there. With current "b" and writable calendars "a" and "b", the result is "b",
    // "a".
    if (currentCalendarId && !currentCalendarId->isEmpty()) ids.append(*currentCalendarId);
    for (const DeviceCalendarInfo& calendar : calendars) {
        if (!calendar.id || calendar.id->isEmpty() || calendar.readOnly || ids.contains(*calendar.id)) continue;
        ids.append(*calendar.id);
    }
    return ids;
}

std::optional<QString> CalendarSyncService::referenceKeyOf(const std::optional<QString>& description)
{
    // The key is everything up to the first closing bracket and needs at least one character:
    // "[KRVL#ab12]" gives "ab12", while "[KRVL#]" gives none.
    static const QRegularExpression marker(QStringLiteral("\\[KRVL#([^\\]]+)\\]"));
    if (!description || description->isEmpty()) return std::nullopt;
    const QRegularExpressionMatch match = marker.match(*description);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

QCoro::Task<ReadEvents> CalendarSyncService::readEvents(QString calendarId, QDateTime from, QDateTime to)
{
    ReadEvents read;
    try {
        const CalendarAnswer<QList<DeviceEvent>> answer = co_await _calendar->retrieveEvents(calendarId, from, to);
        if (answer.success) {
            // This zone is UTC until the time zones have been prepared, so they must be awaited
            // before reading if the start times are to be in the device's zone.
            const QTimeZone zone = Timezones::shared().local();
            for (const DeviceEvent& event : answer.data.value_or(QList<DeviceEvent>{})) {
                if (!event.eventId || event.eventId->isEmpty() || !event.start) continue;
                const QDateTime local = event.start->toTimeZone(zone);
                SyncedEvent synced;
                synced.eventId = *event.eventId;
                synced.calendarId = calendarId;
                synced.referenceKey = referenceKeyOf(event.description);
                // Rebuilding from date, hour and minute drops the seconds and the explicit zone:
                // 06:30:45 UTC read in a UTC+3 zone becomes a plain 09:30.
                synced.start = QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()));
                synced.title = event.title.value_or(QString());
                synced.ours = event.description && event.description->contains(signature());
                read.events.append(synced);
            }
            read.readable = true;
        }
    } catch (...) {
        qCDebug(lcSync) << "calendar events not read:" << failureKind(std::current_exception());
        // Starting afresh keeps the rule that an unreadable result has no events.
        read = ReadEvents{};
    }
    co_return read;
}

QCoro::Task<ReadEvents> CalendarSyncService::readEventsChunked(QString calendarId, QDateTime from, QDateTime to)
{
    ReadEvents all;
    QHash<QString, qsizetype> at;  // event id -> its place in `all.events`
    QDateTime windowStart = from;
    while (windowStart < to) {
        // The last window is cut at `to`. The sweep's range of 183 + 548 = 731 days takes nine
        // reads: eight of 90 days and one of 11. When `from` is not before `to`, nothing is read
        // and the result stays unreadable.
        const QDateTime windowEnd = std::min(windowStart.addDays(kWindowDays), to);
        const ReadEvents window = co_await readEvents(calendarId, windowStart, windowEnd);
        if (window.readable) {
            // One answered window makes the whole result readable; a window that failed adds no
            // events and the loop goes on.
            all.readable = true;
            for (const SyncedEvent& event : window.events) {
                const auto found = at.constFind(event.eventId);
                if (found != at.constEnd()) {
                    // An event that spans a window boundary can come back twice. Overwriting in
                    // place keeps the position of its first sighting, so the indexes in `at` stay
                    // valid.
                    all.events[*found] = event;  // the later window's copy
                } else {
                    at.insert(event.eventId, all.events.size());
                    all.events.append(event);
                }
            }
        }
        windowStart = windowEnd;
    }
    co_return all;
}

QHash<QString, QString> CalendarSyncService::loadEventMap(const PreferencesStore& preferences)
{
    QHash<QString, QString> map;
    const std::optional<QString> stored = preferences.string(kEventMap());
    if (!stored || stored->isEmpty()) return map;
    const QByteArray text = stored->toUtf8();
    // The final false turns parse exceptions off: malformed text gives a discarded value, which is
    // not an object and so yields an empty map.
    const nlohmann::json parsed = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!parsed.is_object()) return {};
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        // The map is all or nothing: one value that is not a string discards the entries already
        // gathered.
        if (!it.value().is_string()) return {};
        map.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    }
    return map;
}

QCoro::Task<bool> CalendarSyncService::deleteEvent(QString calendarId, QString eventId)
{
    const CalendarAnswer<bool> answer = co_await _calendar->deleteEvent(calendarId, eventId);
    co_return answer.success && answer.data.value_or(false);
}

QCoro::Task<int> CalendarSyncService::sweepLegacyArtifacts()
{
    const std::unique_ptr<PreferencesStore> preferences = _open();
    const bool alreadySwept = preferences->boolean(kLegacySwept()).value_or(false);
    // The permission query's own failure (the desktop) goes to the caller.
    bool permitted = false;
    if (!alreadySwept) permitted = co_await hasPermission();
    int removed = 0;
    bool completed = false;
    // Without permission the done flag stays unset, so a later call asks again.
    if (permitted) {
        try {
            co_await _timezones();
            const std::optional<QString> current = preferences->string(kCalendarId());
            const auto first = co_await retrieveCalendars();
            // A failed retrieval also gives an empty list, so either case ends here without
            // marking the sweep as done.
            if (!first.second.isEmpty()) {
                for (const DeviceCalendarInfo& calendar : first.second) {
                    // The calendar in use is kept even if its name matches the legacy one. `id` is
                    // set by this point, so an absent `current` equals none of them.
                    if (!calendar.id || calendar.id->isEmpty() || calendar.id == current) continue;
                    if (calendar.name != legacyCalendarName() && calendar.accountName != legacyAccountName()) continue;
                    const QString id = *calendar.id;
                    const CalendarAnswer<bool> answer = co_await _calendar->deleteCalendar(id);
                    if (answer.success && answer.errors.isEmpty() && answer.data.value_or(false)) ++removed;
                }
                // The list is fetched again so that calendars just deleted are not scanned.
                const auto again = co_await retrieveCalendars();
                const QList<QString> scannable = scannableCalendarIds(again.second, current);
                const QHash<QString, QString> eventMap = loadEventMap(*preferences);
                // Iterating a QHash yields its values, so this set holds the event ids, not the
                // map's keys.
                const QSet<QString> known(eventMap.cbegin(), eventMap.cend());
                const QDateTime now = _now();
                const QDateTime from = now.addDays(-kSweepDaysBack);
                const QDateTime to = now.addDays(kSweepDaysAhead);
                for (const QString& calendarId : scannable) {
                    const ReadEvents read = co_await readEventsChunked(calendarId, from, to);
                    for (const SyncedEvent& event : read.events) {
                        // A marker, an entry in the event map or a missing signature each spares
                        // the event; only a signed event with neither of the first two is deleted.
                        if (event.referenceKey || known.contains(event.eventId) || !event.ours) continue;
                        const QString eventId = event.eventId;
                        if (co_await deleteEvent(calendarId, eventId)) ++removed;
                    }
                }
                // Reached only when no step threw; an exception skips it, and the next call sweeps
                // again.
                preferences->setBoolean(kLegacySwept(), true);
                completed = true;
            }
        } catch (...) {
            qCDebug(lcSync) << "legacy sweep ended early:" << failureKind(std::current_exception());
        }
    }
    // Zero also stands for already swept, not permitted and ended early, even if something was
    // removed before the exception.
    co_return completed ? removed : 0;
}

}  // namespace koravel
