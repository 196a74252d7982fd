#pragma once
// Brings the farm's new reminders to the desktop while the farmer is signed in. Every few minutes it
// asks the one NotificationsHub for the latest (and at once when the machine has just woken: a beat
// that comes far later than due), and shows each new unread reminder the hub then holds once,
// through the SystemNotifier. It looks at every result of the hub, whoever asked for it; when the
// hub's count says more are unread than its few hold, it asks for the latest kWidest itself, so a
// burst of reminders between two asks is shown whole (a failed wider ask shows what the hub holds). The ids
// shown are kept in the preferences (the latest few hundred), so a restart shows none of them again;
// read ones are never shown. While "Sistem bildirimleri" is off nothing is shown, and what arrives
// meanwhile counts as seen. A failed fetch shows nothing: the next tick asks again.
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

#include "core/models/user_notification.h"

namespace koravel {

class NotificationsHub;
class PreferencesStore;
class SystemNotifier;

// The "Sistem bildirimleri" switch of the settings page; on unless turned off.
bool systemNotificationsEnabled(const PreferencesStore& preferences);
void setSystemNotificationsEnabled(PreferencesStore& preferences, bool enabled);

// The desktop notification's title: the reminder's own (it names the kind) and the animal's number
// from its body ("Hayvan No: 12 / …"), as "Aşı zamanı: Şap — Hayvan 12"; the title alone without one.
QString systemNotificationTitle(const UserNotification& notification);

struct AnnouncerTiming {
    std::chrono::milliseconds interval = std::chrono::minutes(5);  // between two asks
    std::chrono::milliseconds beat = std::chrono::seconds(30);     // how often the clock is looked at
};

class ReminderAnnouncer : public QObject {
    Q_OBJECT
public:
    using Timing = AnnouncerTiming;
    using Clock = std::function<QDateTime()>;
    using Opener = std::function<std::unique_ptr<PreferencesStore>()>;

    // `preferences` opens the store (the app's own by default); `now` the wall clock.
    ReminderAnnouncer(NotificationsHub& hub, SystemNotifier& notifier, Opener preferences = {}, Timing timing = {},
                      Clock now = {}, QObject* parent = nullptr);

    // Asks the hub now, and from here on at every interval.
    void pollNow();

    static constexpr int kRemembered = 300;
    static constexpr int kWidest = 100;  // the most one list of the service gives
    static QString announcedKey() { return QStringLiteral("announced_reminder_ids"); }
    static QString enabledKey() { return QStringLiteral("system_notifications_enabled"); }

private:
    void _beat();
    void _announce();
    QCoro::Task<> _lookWider(QList<UserNotification> held);
    void _announceFrom(const QList<UserNotification>& items);

    NotificationsHub& _hub;
    SystemNotifier& _notifier;
    Opener _open;
    Timing _timing;
    Clock _now;
    QTimer _timer;
    QDateTime _lastAsked, _lastBeat;
    bool _widening = false;
};

}  // namespace koravel
