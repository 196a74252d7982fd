/*
 * Implements device calendar access for the desktop, where every operation fails with
 * DeviceCalendarUnavailable.
 */
#include "calendar/device_calendar.h"

namespace koravel {

QCoro::Task<CalendarAnswer<bool>> DesktopDeviceCalendar::hasPermissions()
{
    throw DeviceCalendarUnavailable();
    // Never reached, but a co_return makes this function a coroutine, so the exception is held in
    // the task and surfaces at the caller's co_await.
    co_return {};
}

QCoro::Task<CalendarAnswer<QList<DeviceCalendarInfo>>> DesktopDeviceCalendar::retrieveCalendars()
{
    throw DeviceCalendarUnavailable();
    co_return {};
}

QCoro::Task<CalendarAnswer<QList<DeviceEvent>>> DesktopDeviceCalendar::retrieveEvents(QString, QDateTime, QDateTime)
{
    throw DeviceCalendarUnavailable();
    co_return {};
}

QCoro::Task<CalendarAnswer<bool>> DesktopDeviceCalendar::deleteEvent(QString, QString)
{
    throw DeviceCalendarUnavailable();
    co_return {};
}

QCoro::Task<CalendarAnswer<bool>> DesktopDeviceCalendar::deleteCalendar(QString)
{
    throw DeviceCalendarUnavailable();
    co_return {};
}

}  // namespace koravel
