#pragma once
// The user's notifications on the service: the latest few with the unread count, and read marks.
#include <QString>
#include <QCoro/QCoroTask>

#include "core/api/api_session.h"
#include "core/models/user_notification.h"

namespace koravel {

class NotificationOperations {
public:
    explicit NotificationOperations(ApiSession& session) : _session(session) { }

    // GET "/notifications?limit=N".
    QCoro::Task<NotificationList> fetchNotifications(int limit);
    // POST "/notifications/{id}/read".
    QCoro::Task<> markNotificationRead(QString id);
    // POST "/notifications/read-all".
    QCoro::Task<> markAllNotificationsRead();

private:
    ApiSession& _session;
};

}  // namespace koravel
