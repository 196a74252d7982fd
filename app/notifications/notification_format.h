#pragma once
// How a notification's time and kind are shown: the same in the bell's panel and the full list.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace koravel {

// "05.03.2026 14:07": the time in the machine's local zone, day.month.year hour:minute.
QString formatNotificationTimestamp(const QDateTime& time);
// The same in `zone` (what the local zone is, given by the caller).
QString formatNotificationTimestamp(const QDateTime& time, const QTimeZone& zone);

// The icon name for a notification type, by the first of these the type contains (case matters):
// VACCINE syringe, VITAMIN medication, DRY drop, CALVING or BIRTH baby, BREED or INSEMINATION
// flask; else the bell.
QString notificationIconFor(const QString& type);

}  // namespace koravel
