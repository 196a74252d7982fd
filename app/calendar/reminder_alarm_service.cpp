/*
 * Starts the local notification service once and then answers which alarm launched the app.
 * Queries go through `init`, which prepares the time zones before the service itself; on the
 * desktop the start succeeds and the launch query throws.
 */
#include "calendar/reminder_alarm_service.h"

#include "calendar/timezones.h"

namespace koravel {

QCoro::Task<bool> DesktopLocalNotifications::initialize() { co_return true; }

QCoro::Task<std::optional<QString>> DesktopLocalNotifications::launchNotificationId()
{
    throw LocalNotificationsUnavailable("no local alarm can launch the app on this platform");
    co_return std::nullopt;
}

ReminderAlarmService::ReminderAlarmService(std::unique_ptr<LocalNotifications> notifications,
                                           EnsureTimezones timezones) :
    _notifications(std::move(notifications)),
    _timezones(std::move(timezones))
{
    if (!_timezones) _timezones = [] { return ensureTimezones(); };
}

ReminderAlarmService& ReminderAlarmService::shared()
{
    // Built on the first call and kept until the process exits, so all callers share one
    // initialisation state.
    static ReminderAlarmService service(std::make_unique<DesktopLocalNotifications>());
    return service;
}

QCoro::Task<> ReminderAlarmService::init()
{
    const JoinedRun::Step step = [this] { return _initialise(); };
    if (!_initialised) co_await _run.join(step);
}

QCoro::Task<> ReminderAlarmService::_initialise()
{
    co_await _timezones();
    const bool ready = co_await _notifications->initialize();
    // Throwing leaves `_initialised` false, so a later `init` runs the whole step again, time
    // zones included.
    if (!ready) throw LocalNotificationsUnavailable("the local notification service did not start");
    _initialised = true;
}

QCoro::Task<std::optional<QString>> ReminderAlarmService::launchPushNotificationId()
{
    co_await init();
    // If `init` throws, the exception leaves from the line above and the service is not queried.
    co_return co_await _notifications->launchNotificationId();
}

}  // namespace koravel
