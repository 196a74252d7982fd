/*
 * Fetches the upcoming reminders and turns them into iCalendar bytes with a file name. The JSON
 * readers build the reminder list, a libical component tree is filled from it, and the tree is
 * printed to text and freed. Libical components own what is added to them, so only the outermost
 * one needs freeing.
 */
#include "calendar/calendar_file.h"

#include <QObject>
#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "calendar/timezones.h"
#include "core/json/record_reader.h"

namespace koravel {

namespace {

const char* const kRecord = "UpcomingReminder";

// The 0 marks a value with a time of day, not a date alone. Fractions of a second are dropped.
icaltimetype utcTime(const QDateTime& instant)
{
    return icaltime_from_timet_with_zone(static_cast<time_t>(instant.toSecsSinceEpoch()), 0,
                                         icaltimezone_get_utc_timezone());
}

// The component takes ownership of the property, so callers must not free it.
void add(icalcomponent* component, icalproperty* property) { icalcomponent_add_property(component, property); }

// The returned component has no owner until the caller adds it to a calendar. Libical copies the
// strings it is given, which is why temporary UTF-8 buffers are enough.
icalcomponent* event(const UpcomingReminder& reminder, QTime at, const QTimeZone& zone, const QDateTime& stamp)
{
    const QDateTime start(reminder.date, at, zone);
    icalcomponent* vevent = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    add(vevent, icalproperty_new_uid(calendarEventUid(reminder.key).toUtf8().constData()));
    add(vevent, icalproperty_new_dtstamp(utcTime(stamp)));
    // With `at` 08:00 in a zone three hours ahead of UTC, the event is written as 05:00 to 05:30
    // UTC.
    add(vevent, icalproperty_new_dtstart(utcTime(start)));
    add(vevent, icalproperty_new_dtend(utcTime(start.addSecs(30 * 60))));
    const QByteArray title = reminder.title.toUtf8();
    add(vevent, icalproperty_new_summary(title.constData()));
    add(vevent, icalproperty_new_description(
                    QObject::tr("Koravel hatırlatması. Hayvan No: %1").arg(reminder.animalNo).toUtf8().constData()));
    // Transparent events do not mark the time as busy.
    add(vevent, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    if (reminder.noticeDays > 0) {
        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        add(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        add(alarm, icalproperty_new_description(title.constData()));
        icaltriggertype trigger{};
        // A trigger holds either a fixed time or a duration; the null time selects the duration.
        // Three notice days give -P3D, three days before the start.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_null_duration();
        trigger.duration.is_neg = 1;
        trigger.duration.days = static_cast<unsigned int>(reminder.noticeDays);
        add(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(vevent, alarm);
    }
    return vevent;
}

}  // namespace

UpcomingReminder UpcomingReminder::fromJson(const nlohmann::json& json)
{
    const RecordReader reader(json, QString::fromLatin1(kRecord));
    UpcomingReminder reminder;
    reminder.key = reader.text("key");
    reminder.type = reader.text("type");
    reminder.date = reader.date("date");
    reminder.title = reader.text("title");
    reminder.animalId = reader.textOr("animalId", QString());
    reminder.animalNo = reader.text("animalNo");
    // Clamped as a 64-bit number before the cast, so a huge value cannot wrap: -5 becomes 0, which
    // means no alarm, and 1000 becomes 366.
    reminder.noticeDays = static_cast<int>(std::clamp<qint64>(reader.integerOr("noticeDays", 0), 0, 366));
    return reminder;
}

UpcomingReminders UpcomingReminders::fromJson(const nlohmann::json& json)
{
    const RecordReader reader(json, QStringLiteral("UpcomingReminders"));
    UpcomingReminders upcoming;
    upcoming.today = reader.date("today");
    upcoming.items = reader.list<UpcomingReminder>("reminders", &UpcomingReminder::fromJson);
    return upcoming;
}

// The session is taken by reference and must stay alive until the task completes.
QCoro::Task<UpcomingReminders> fetchUpcomingReminders(ApiSession& session, int days)
{
    const std::optional<QueryParams> query = QueryParams{{QStringLiteral("days"), QString::number(days)}};
    const nlohmann::json answer = co_await session.call("GET", QStringLiteral("/reminders/upcoming"), query);
    co_return UpcomingReminders::fromJson(answer);
}

QString calendarEventUid(const QString& key) { return key + QStringLiteral("@takvim.koravel"); }

QByteArray calendarFile(const QList<UpcomingReminder>& reminders, QTime at, const QTimeZone& zone,
                        const QDateTime& stamp)
{
    // Freeing the calendar also frees the events, alarms and properties added to it.
    const std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> calendar(
        icalcomponent_new(ICAL_VCALENDAR_COMPONENT), &icalcomponent_free);
    add(calendar.get(), icalproperty_new_version("2.0"));
    add(calendar.get(), icalproperty_new_prodid("-//Koravel//Takvim//TR"));
    add(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    add(calendar.get(), icalproperty_new_method(ICAL_METHOD_PUBLISH));
    // The constructor of an X property takes only the value, so its name has to be set separately.
    icalproperty* name = icalproperty_new_x("Koravel");
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    add(calendar.get(), name);
    for (const UpcomingReminder& reminder : reminders) {
        // A reminder without a valid date has no start to write, so it is left out and the others
        // are still exported. An empty list gives a calendar with no events.
        if (!reminder.date.isValid()) continue;
        icalcomponent_add_component(calendar.get(), event(reminder, at, zone, stamp));
    }
    // The `_r` variant returns a buffer that belongs to the caller, so the text is copied into the
    // byte array before it is freed.
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray bytes(text);
    std::free(text);
    return bytes;
}

QString calendarFileName(QDate day)
{
    return QStringLiteral("koravel-takvim-") + day.toString(Qt::ISODate) + QStringLiteral(".ics");
}

QCoro::Task<ReportExportFile> exportCalendar(ApiSession& session, SyncSettings settings,
                                             std::optional<QTimeZone> zone)
{
    const UpcomingReminders upcoming = co_await fetchUpcomingReminders(session, settings.daysAhead);
    if (!zone) {
        // The time-zone database has to be ready before the local zone is asked for. A zone given
        // by the caller skips this wait.
        co_await ensureTimezones();
        zone = Timezones::shared().local();
    }
    ReportExportFile file;
    file.bytes = calendarFile(upcoming.items, QTime(settings.alarmHour, settings.alarmMinute), *zone,
                              QDateTime::currentDateTimeUtc());
    // Uses the day from the answer, not the device's date, which may differ around midnight or in
    // another zone.
    file.fileName = calendarFileName(upcoming.today);
    co_return file;
}

}  // namespace koravel
