/*
 * Turns the notification actions into calls on the session the object refers to: the fetch decodes
 * its JSON answer into a list, while the two read marks drop theirs, so the new unread state is
 * seen only after another fetch.
 */
#include "core/api/notification_operations.h"

#include <QUrl>


namespace koravel {

namespace {
const QByteArray kGet = "GET";
const QByteArray kPost = "POST";
const QString kListPath = QStringLiteral("/notifications");
const QString kReadAllPath = QStringLiteral("/notifications/read-all");
}  // namespace

QCoro::Task<NotificationList> NotificationOperations::fetchNotifications(int limit)
{
    const std::optional<QueryParams> query = QueryParams{{QStringLiteral("limit"), QString::number(limit)}};
    const nlohmann::json answer = co_await _session.call(kGet, kListPath, query);
    co_return NotificationList::fromJson(answer);
}

// An id such as "a/b" goes out as "a%2Fb", so it cannot split the path into further segments.
QCoro::Task<> NotificationOperations::markNotificationRead(QString id)
{
    // The id is the service's own, but it still goes into a path: encode it as one segment.
    const QString path =
        QStringLiteral("/notifications/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("/read");
    // Both stay empty: the path alone says which notification is meant.
    const std::optional<QueryParams> noQuery;
    const std::optional<nlohmann::ordered_json> noBody;
    co_await _session.call(kPost, path, noQuery, noBody);
}

QCoro::Task<> NotificationOperations::markAllNotificationsRead()
{
    const std::optional<QueryParams> noQuery;
    const std::optional<nlohmann::ordered_json> noBody;
    co_await _session.call(kPost, kReadAllPath, noQuery, noBody);
}

}  // namespace koravel
