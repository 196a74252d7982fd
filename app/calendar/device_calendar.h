#pragma once
// The device calendar access, a platform service. Each operation answers with a success and its
// data, or with error messages. The desktop has no device calendar: its access fails every call,
// and the reminder upkeep that needs it ends quietly.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

namespace koravel {

class DeviceCalendarUnavailable : public std::runtime_error {
public:
    DeviceCalendarUnavailable() : std::runtime_error("no device calendar on this platform") { }
};

template <class T>
struct CalendarAnswer {
    bool success = false;
    std::optional<T> data;
    QStringList errors;

    static CalendarAnswer ok(T value) { return {true, std::move(value), {}}; }
    static CalendarAnswer failed(QStringList messages) { return {false, std::nullopt, std::move(messages)}; }
};

struct DeviceCalendarInfo {
    std::optional<QString> id;
    QString name;
    QString accountName;
    bool readOnly = false;
};

struct DeviceEvent {
    std::optional<QString> eventId;
    QString calendarId;
    std::optional<QDateTime> start;  // an instant
    std::optional<QString> title;
    std::optional<QString> description;
};

class DeviceCalendar {
public:
    virtual ~DeviceCalendar() = default;
    virtual QCoro::Task<CalendarAnswer<bool>> hasPermissions() = 0;
    virtual QCoro::Task<CalendarAnswer<QList<DeviceCalendarInfo>>> retrieveCalendars() = 0;
    // The calendar's events between two instants.
    virtual QCoro::Task<CalendarAnswer<QList<DeviceEvent>>> retrieveEvents(QString calendarId, QDateTime from,
                                                                         QDateTime to) = 0;
    virtual QCoro::Task<CalendarAnswer<bool>> deleteEvent(QString calendarId, QString eventId) = 0;
    virtual QCoro::Task<CalendarAnswer<bool>> deleteCalendar(QString calendarId) = 0;
};

// The desktop's access: every call raises DeviceCalendarUnavailable.
class DesktopDeviceCalendar : public DeviceCalendar {
public:
    QCoro::Task<CalendarAnswer<bool>> hasPermissions() override;
    QCoro::Task<CalendarAnswer<QList<DeviceCalendarInfo>>> retrieveCalendars() override;
    QCoro::Task<CalendarAnswer<QList<DeviceEvent>>> retrieveEvents(QString calendarId, QDateTime from,
                                                                 QDateTime to) override;
    QCoro::Task<CalendarAnswer<bool>> deleteEvent(QString calendarId, QString eventId) override;
    QCoro::Task<CalendarAnswer<bool>> deleteCalendar(QString calendarId) override;
};

}  // namespace koravel
