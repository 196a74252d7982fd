#include "notifications/notifications_hub.h"

#include <QPointer>

#include "core/api/api_client.h"
#include "core/load_ticket.h"
#include "core/log.h"

namespace koravel {

NotificationsHub::NotificationsHub(ApiClient& api, QObject* parent, Clock now) :
    QObject(parent), _api(api), _now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

QCoro::Task<> NotificationsHub::refresh()
{
    if (_loading) co_return;  // the running refresh stands for this one too
    const LoadTicket t(this);
    _loading = true;
    emit changed();
    std::optional<NotificationList> received;
    try {
        const int limit = fetchLimit;
        received = co_await _api.notifications().fetchNotifications(limit);
    } catch (...) {
        qCDebug(lcNotifications) << "refresh failed:" << failureKind(std::current_exception());
        received.reset();
    }
    if (!t) co_return;
    if (received) {
        _items = received->items;
        _unreadCount = received->unreadCount;
        _failed = false;
    } else {
        _failed = true;
    }
    _loading = false;
    emit changed();
}

QCoro::Task<> NotificationsHub::markRead(QString id)
{
    const LoadTicket t(this);
    co_await _api.notifications().markNotificationRead(id);
    if (!t) co_return;
    const QDateTime now = _now();
    for (auto& item : _items)
        if (item.id == id && item.isUnread()) item = item.markedRead(now);
    if (_unreadCount > 0) --_unreadCount;
    emit changed();
}

QCoro::Task<> NotificationsHub::markAllRead()
{
    const LoadTicket t(this);
    co_await _api.notifications().markAllNotificationsRead();
    if (!t) co_return;
    const QDateTime now = _now();
    for (auto& item : _items)
        if (item.isUnread()) item = item.markedRead(now);
    _unreadCount = 0;
    emit changed();
}

QCoro::Task<NotificationList> NotificationsHub::latest(int limit)
{
    return _api.notifications().fetchNotifications(limit);
}

}  // namespace koravel
