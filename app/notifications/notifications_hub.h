#pragma once
// The one shared holder of the latest notifications and the unread count while a user is signed
// in. The bell, the panel, the full list and the More tab read it and redraw on `changed`.
// It is never polled: the shell refreshes it on open and when the app returns to the foreground.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>

#include "core/models/user_notification.h"

namespace koravel {

class ApiClient;

class NotificationsHub : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int fetchLimit = 5;

    explicit NotificationsHub(ApiClient& api, QObject* parent = nullptr, Clock now = {});

    const QList<UserNotification>& items() const { return _items; }
    int unreadCount() const { return _unreadCount; }
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }

    // Fetches the latest few. A refresh asked for while one runs joins it. Never fails.
    QCoro::Task<> refresh();
    // Marks one read on the service, then here; the service's failure reaches the caller and
    // nothing changes. The count drops by one even for an id not held (the count covers all).
    QCoro::Task<> markRead(QString id);
    // Marks all read on the service, then here; the count becomes 0.
    QCoro::Task<> markAllRead();
    // The latest `limit` as the service has them, leaving what the hub holds alone: a wider look
    // than the hub's few, for the announcer when more are unread than those show. Fails as the call does.
    QCoro::Task<NotificationList> latest(int limit);

signals:
    void changed();

private:
    ApiClient& _api;
    Clock _now;
    QList<UserNotification> _items;
    int _unreadCount = 0;
    bool _loading = false;
    bool _failed = false;
};

}  // namespace koravel
