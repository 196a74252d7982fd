#pragma once
// Connects push messages and tapped reminder alarms to the signed-in window: opening one marks its
// notification read and shows the animal, or the notification list. The home shell attaches it when
// it opens and detaches it when it closes. On the desktop the only effect of attaching is one query
// for an alarm that launched the app, which fails and is ignored. Every failure here is swallowed.
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "core/models/user_notification.h"
#include "notifications/push_service.h"

namespace koravel {

class ApiClient;
class NotificationsHub;
class ReminderAlarmService;

// The window's pages, where an opened notification is shown over the current page.
class NotificationPages {
public:
    virtual ~NotificationPages() = default;
    virtual void openAnimal(const QString& animalId) = 0;
    virtual void openNotifications() = 0;
};

class PushUiBinding : public QObject {
    Q_OBJECT
public:
    // The window's pages, or null while there are none.
    using PagesLookup = std::function<NotificationPages*()>;
    // The silent reminder upkeep (AutoSyncService::runSilently unless a test gives another).
    using RunSync = std::function<QCoro::Task<>(ApiClient& client, std::optional<std::chrono::milliseconds>)>;

    PushUiBinding(ApiClient& api, NotificationsHub& hub, PagesLookup pages, PushService& push,
                  ReminderAlarmService& alarms, RunSync runSync = {}, QObject* parent = nullptr);
    ~PushUiBinding() override;

    void attach();
    void detach();
    // Opens notification `id`: marks it read when unread, shows its animal or the list.
    QCoro::Task<> open(QString id);
    // A message that arrived in the foreground: upkeep, then the hub's refresh.
    QCoro::Task<> handleForeground(PushMessage message);

    static constexpr int kFetchLimit = 50;

private:
    QCoro::Task<> _openFromLocalLaunch();
    QCoro::Task<std::optional<UserNotification>> _fetch(QString id);
    static std::optional<UserNotification> _find(const QList<UserNotification>& items, const QString& id);

    ApiClient& _api;
    NotificationsHub& _hub;
    PagesLookup _pages;
    PushService& _push;
    ReminderAlarmService& _alarms;
    RunSync _runSync;
};

}  // namespace koravel
