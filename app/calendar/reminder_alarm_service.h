#pragma once
// Local reminder alarms. On a phone the device raises them and tapping one opens its notification;
// on the desktop no alarm is ever scheduled, and asking which alarm launched the app fails.
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/joined_run.h"

namespace koravel {

class LocalNotificationsUnavailable : public std::runtime_error {
public:
    explicit LocalNotificationsUnavailable(const char* what) : std::runtime_error(what) { }
};

// The platform's local notification service.
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    // Whether the service is ready.
    virtual QCoro::Task<bool> initialize() = 0;
    // The notification id carried by the alarm that launched the app, if one did.
    virtual QCoro::Task<std::optional<QString>> launchNotificationId() = 0;
};

// The desktop's: it initialises, but no alarm can have launched the app, so that query fails.
class DesktopLocalNotifications : public LocalNotifications {
public:
    QCoro::Task<bool> initialize() override;
    QCoro::Task<std::optional<QString>> launchNotificationId() override;
};

class ReminderAlarmService {
public:
    using EnsureTimezones = std::function<QCoro::Task<>()>;

    // `timezones` prepares the time-zone database (the process's ensureTimezones by default).
    explicit ReminderAlarmService(std::unique_ptr<LocalNotifications> notifications, EnsureTimezones timezones = {});

    // The process's service, over the desktop's local notifications.
    static ReminderAlarmService& shared();

    // Completes when the local notification service is ready. Concurrent calls share one
    // initialisation; one that fails is forgotten, so the next call tries again.
    QCoro::Task<> init();
    bool initialised() const { return _initialised; }
    // `init`, then the notification id of the alarm that launched the app, or none.
    QCoro::Task<std::optional<QString>> launchPushNotificationId();

    // Set by the push binding: an alarm was tapped (its notification id).
    std::function<void(QString notificationId)> onAlarmTapped;

private:
    QCoro::Task<> _initialise();

    std::unique_ptr<LocalNotifications> _notifications;
    EnsureTimezones _timezones;
    bool _initialised = false;
    JoinedRun _run;
};

}  // namespace koravel
