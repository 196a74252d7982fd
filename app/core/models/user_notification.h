#pragma once
// One of the user's notifications (a reminder the service raised) and the result of a fetch.
#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

struct UserNotification {
    QString id;
    QString type;  // upper-case code chosen by the service ("VACCINE_DUE" ...)
    QString title;
    QString body;  // empty when the service sent none
    std::optional<QString> referenceId;
    std::optional<QString> animalId;
    std::optional<QDateTime> readAt;  // absent: unread
    QDateTime createdAt;

    bool isUnread() const { return !readAt.has_value(); }
    // The same notification, read at `when`.
    UserNotification markedRead(const QDateTime& when) const;

    static UserNotification fromJson(const nlohmann::json& value);
};

struct NotificationList {
    QList<UserNotification> items;  // in the order received
    int unreadCount = 0;

    // `notifications` (list, required) and `unreadCount` (number, a fraction truncated; absent -> 0).
    static NotificationList fromJson(const nlohmann::json& value);
};

// An ISO 8601 instant ("2026-03-05T14:07:00Z", with or without milliseconds or an offset);
// nullopt when it does not parse.
std::optional<QDateTime> parseIsoInstant(const QString& text);

}  // namespace koravel
