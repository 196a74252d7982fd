#include "notifications/notification_format.h"

#include <array>
#include <utility>

namespace koravel {

namespace {

QString written(const QDateTime& local)
{
    // Digits by hand: a locale's format could change the separators or the year's width.
    const QDate d = local.date();
    const QTime t = local.time();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.') + QString::number(d.year()) +
        QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

}  // namespace

QString formatNotificationTimestamp(const QDateTime& time) { return written(time.toLocalTime()); }

QString formatNotificationTimestamp(const QDateTime& time, const QTimeZone& zone)
{
    return written(time.toTimeZone(zone));
}

QString notificationIconFor(const QString& type)
{
    static const std::array<std::pair<const char*, const char*>, 7> rules{{
        {"VACCINE", "vaccines"},
        {"VITAMIN", "medication"},
        {"DRY", "water_drop"},
        {"CALVING", "child_care"},
        {"BIRTH", "child_care"},
        {"BREED", "science"},
        {"INSEMINATION", "science"},
    }};
    for (const auto& [part, icon] : rules)
        if (type.contains(QLatin1String(part), Qt::CaseSensitive)) return QLatin1String(icon);
    return QStringLiteral("notifications");
}

}  // namespace koravel
