#include "notifications/reminder_announcer.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/attempt.h"
#include "core/load_ticket.h"
#include "core/log.h"
#include "core/prefs.h"
#include "notifications/notifications_hub.h"
#include "notifications/system_notifier.h"

namespace koravel {

bool systemNotificationsEnabled(const PreferencesStore& preferences)
{
    return preferences.boolean(ReminderAnnouncer::enabledKey()).value_or(true);
}

void setSystemNotificationsEnabled(PreferencesStore& preferences, bool enabled)
{
    preferences.setBoolean(ReminderAnnouncer::enabledKey(), enabled);
}

QString systemNotificationTitle(const UserNotification& notification)
{
    // The service writes "Hayvan No: <no> / Küpe No: <tag> — …".
    static const QRegularExpression number(QStringLiteral("Hayvan No: ([^/—]*[^/—\\s])"));
    const QRegularExpressionMatch match = number.match(notification.body);
    if (!match.hasMatch()) return notification.title;
    return QStringLiteral("%1 — Hayvan %2").arg(notification.title, match.captured(1).trimmed());
}

ReminderAnnouncer::ReminderAnnouncer(NotificationsHub& hub, SystemNotifier& notifier, Opener preferences,
                                     Timing timing, Clock now, QObject* parent) :
    QObject(parent),
    _hub(hub),
    _notifier(notifier),
    _open(preferences ? std::move(preferences) : Opener([] { return std::make_unique<PreferencesStore>(); })),
    _timing(timing),
    _now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    _lastAsked = _lastBeat = _now();
    connect(&_hub, &NotificationsHub::changed, this, &ReminderAnnouncer::_announce);
    _timer.setInterval(std::min(_timing.beat, _timing.interval));
    connect(&_timer, &QTimer::timeout, this, &ReminderAnnouncer::_beat);
    _timer.start();
}

void ReminderAnnouncer::pollNow()
{
    _lastAsked = _now();
    start(this, _hub.refresh());
}

void ReminderAnnouncer::_beat()
{
    const QDateTime now = _now();
    const qint64 sinceAsked = _lastAsked.msecsTo(now), sinceBeat = _lastBeat.msecsTo(now);
    _lastBeat = now;
    // The timer stands still while the machine sleeps; the wall clock does not. A beat far later than
    // due means it has just woken (or the clock was set): ask at once.
    const bool woke = sinceBeat > 3 * qint64(_timer.interval());
    if (woke || sinceAsked >= qint64(_timing.interval.count())) pollNow();
}

void ReminderAnnouncer::_announce()
{
    if (_hub.loading() || _hub.failed()) return;  // a failure stays silent: the next tick asks again
    const QList<UserNotification>& items = _hub.items();
    const auto unreadHeld = std::count_if(items.cbegin(), items.cend(), [](const auto& n) { return n.isUnread(); });
    // The hub holds only the latest few: unread ones beyond them may be new as well.
    if (_hub.unreadCount() > unreadHeld && items.size() >= NotificationsHub::fetchLimit) {
        if (!_widening) start(this, _lookWider(items));
        return;
    }
    _announceFrom(items);
}

QCoro::Task<> ReminderAnnouncer::_lookWider(QList<UserNotification> held)
{
    const LoadTicket t(this);
    _widening = true;
    const Outcome<NotificationList> wider = co_await attempt(_hub.latest(kWidest));
    if (!t) co_return;
    _widening = false;
    if (!wider) qCDebug(lcNotifications) << "wider ask failed:" << failureKind(wider.exception());
    _announceFrom(wider ? wider->items : held);
}

void ReminderAnnouncer::_announceFrom(const QList<UserNotification>& items)
{
    const std::unique_ptr<PreferencesStore> preferences = _open();
    QStringList announced = preferences->stringList(announcedKey()).value_or(QStringList());
    const bool enabled = systemNotificationsEnabled(*preferences);
    bool added = false;
    // Newest first as the service gives them; shown oldest first, so the newest ends on top.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (!it->isUnread() || announced.contains(it->id)) continue;
        if (enabled) _notifier.show(it->id, systemNotificationTitle(*it), it->body);
        announced.append(it->id);
        added = true;
    }
    if (!added) return;
    if (announced.size() > kRemembered) announced = announced.mid(announced.size() - kRemembered);
    preferences->setStringList(announcedKey(), announced);
}

}  // namespace koravel
