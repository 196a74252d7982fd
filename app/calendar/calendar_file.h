#pragma once
// "Takvime Aktar": the care and reproduction dates ahead (GET /reminders/upcoming, computed by the
// service's reminder rules) written as an iCalendar file that Outlook, Thunderbird and Google Calendar
// import. Each event's UID comes from the service's key (kind, animal, care type or pregnancy), so a
// second import updates the events instead of adding copies. Starts are written in UTC, converted from
// the reminder hour in the given zone: every calendar reads that without a VTIMEZONE of its own.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "calendar/sync_settings.h"
#include "core/api/api_session.h"
#include <optional>

namespace koravel {

struct UpcomingReminder {
    QString key;   // stable while the date moves
    QString type;  // "VACCINE_DUE", "VITAMIN_DUE", "DRY_OFF", "CALVING_DUE", "BREEDING_CHECK"
    QDate date;
    QString title;  // Turkish, names the animal's number
    QString animalId;
    QString animalNo;
    int noticeDays = 0;  // the rule's lead; 0: none

    static UpcomingReminder fromJson(const nlohmann::json& json);
};

struct UpcomingReminders {
    QDate today;  // the service's day
    QList<UpcomingReminder> items;

    static UpcomingReminders fromJson(const nlohmann::json& json);
};

// GET "/reminders/upcoming?days=N".
QCoro::Task<UpcomingReminders> fetchUpcomingReminders(ApiSession& session, int days);

// The event UID of a reminder key: the key under the app's own fixed domain.
QString calendarEventUid(const QString& key);

// The iCalendar text (UTF-8) of `reminders`: one event each, starting at `at` on its day in `zone`
// for 30 minutes, with a display alarm its notice days before when it has one. `stamp` is DTSTAMP.
QByteArray calendarFile(const QList<UpcomingReminder>& reminders, QTime at, const QTimeZone& zone,
                        const QDateTime& stamp);

// "koravel-takvim-2026-12-18.ics".
QString calendarFileName(QDate day);

// The file of the dates `settings.daysAhead` ahead at its reminder hour, named by the service's day.
// Without a zone, the device's (the time-zone database is prepared first).
QCoro::Task<ReportExportFile> exportCalendar(ApiSession& session, SyncSettings settings,
                                             std::optional<QTimeZone> zone = std::nullopt);

}  // namespace koravel
