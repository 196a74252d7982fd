/*
 * Decodes a fetched list of notifications and the instants in them. NotificationList reads each
 * item through UserNotification, whose times pass through the two instant helpers and end in
 * parseIsoInstant. The read time decides whether a notification is unread, so a missing one is
 * accepted while a malformed one fails.
 */
#include "core/models/user_notification.h"

#include <cmath>
#include <limits>

#include "core/json/record_reader.h"

namespace koravel {

using nlohmann::json;

namespace {

const char* const kInstant = "ISO 8601 zaman";

QDateTime requiredInstant(const RecordReader& reader, const char* key)
{
    const std::optional<QDateTime> instant = parseIsoInstant(reader.text(key));
    // The dereference below relies on fail() not returning.
    if (!instant) reader.fail(key, kInstant);
    return *instant;
}

std::optional<QDateTime> optionalInstant(const RecordReader& reader, const char* key)
{
    const std::optional<QString> text = reader.optionalText(key);
    // Absent means unread; text that does not parse must fail further down instead of passing for
    // unread.
    if (!text) return std::nullopt;
    const std::optional<QDateTime> instant = parseIsoInstant(*text);
    if (!instant) reader.fail(key, kInstant);
    return instant;
}

int truncatedCount(const RecordReader& reader, const char* key)
{
    const json& raw = reader.raw();
    const auto found = raw.find(key);
    // Absent and null both count as 0. The end() test has to come first, because the iterator may
    // not be dereferenced there.
    if (found == raw.end() || found->is_null()) return 0;
    if (!found->is_number()) reader.fail(key, "sayı");
    const double value = std::trunc(found->get<double>());
    // Checked before the cast, since converting a double outside int's range is undefined. 3.9
    // gives 3, 2147483648 fails, and isfinite catches NaN, which both comparisons would let
    // through.
    if (!std::isfinite(value) || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        reader.fail(key, "sayı");
    return int(value);
}

}  // namespace

std::optional<QDateTime> parseIsoInstant(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A full date such as "2026-03-05" has ten characters, so anything shorter cannot be one.
    if (trimmed.size() < 10) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    // The value keeps the time zone it was parsed with: UTC for "Z", local time when the text
    // names no offset.
    return parsed;
}

UserNotification UserNotification::markedRead(const QDateTime& when) const
{
    // The original stays as it was, and an earlier read time is overwritten in the copy.
    UserNotification copy = *this;
    copy.readAt = when;
    return copy;
}

UserNotification UserNotification::fromJson(const json& value)
{
    const RecordReader reader(value, QStringLiteral("UserNotification"));
    UserNotification n;
    n.id = reader.text("id");
    n.type = reader.text("type");
    n.title = reader.text("title");
    n.body = reader.textOr("body", QString());
    n.referenceId = reader.optionalText("referenceId");
    n.animalId = reader.optionalText("animalId");
    n.readAt = optionalInstant(reader, "readAt");
    n.createdAt = requiredInstant(reader, "createdAt");
    return n;
}

NotificationList NotificationList::fromJson(const json& value)
{
    const RecordReader reader(value, QStringLiteral("NotificationList"));
    NotificationList list;
    list.items = reader.list<UserNotification>("notifications", &UserNotification::fromJson);
    // The service's own count, not the number of unread items in the list; the two may differ.
    list.unreadCount = truncatedCount(reader, "unreadCount");
    return list;
}

}  // namespace koravel
