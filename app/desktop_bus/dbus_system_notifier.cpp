/*
 * Sends notifications to the desktop's notification service over D-Bus and reports clicks on them.
 * The constructor subscribes to the service's signals and asks for its capabilities without
 * blocking; until the answer comes, show() only queues. Each accepted notification is stored under
 * the number the service gave it, which is how a later signal is matched to the app's own id.
 */
#include "desktop_bus/dbus_system_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>
#include <utility>

#include "core/log.h"

namespace koravel {

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kKeptOnScreen = 100;  // ids of notifications still shown; the oldest are forgotten
}  // namespace

DbusSystemNotifier::DbusSystemNotifier(QDBusConnection bus, QObject* parent) : SystemNotifier(parent), _bus(bus)
{
    // The slots are looked up by these signature strings at run time, so a renamed slot or changed
    // parameter type still compiles but no longer connects.
    _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(_actionInvoked(uint, QString)));
    _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(_closed(uint, uint)));
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QStringList> reply = *call;
        // An error leaves _markup at its initial value; the queue is sent either way, so notes are
        // not held back by a service that fails to answer.
        if (!reply.isError()) _markup = reply.value().contains(QStringLiteral("body-markup"));
        call->deleteLater();
        _asked = true;
        for (const Pending& note : std::exchange(_waiting, {})) _notify(note);
    });
}

void DbusSystemNotifier::show(const QString& id, const QString& title, const QString& body)
{
    if (_asked)
        _notify({id, title, body});
    else
        _waiting.append({id, title, body});
}

void DbusSystemNotifier::_notify(const Pending& note)
{
    const QString& id = note.id;
    const QString& title = note.title;
    const QString& body = note.body;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("koravel")},
                            {QStringLiteral("category"), QStringLiteral("reminder")}};
    // The 0 asks for a new notification instead of replacing one, and the -1 leaves the display
    // time to the service. With markup support "a < b" must go out as "a &lt; b"; without it the
    // entity would be shown literally.
    notify << QStringLiteral("Koravel") << uint(0) << QStringLiteral("koravel") << title
           << (_markup ? body.toHtmlEscaped() : body)
           << QStringList{QStringLiteral("default"), tr("Aç")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(notify), this);
    // The id is captured by value: `note` is a reference that may be gone by the time the reply
    // arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        call->deleteLater();
        if (reply.isError()) {
            qCDebug(lcNotifications) << "desktop notification refused:" << reply.error().name();
            return;
        }
        // Makes room before inserting, so the table never exceeds 100 entries even if closing
        // signals fail to arrive.
        if (_shown.size() >= kKeptOnScreen) _shown.erase(_shown.begin());
        _shown.insert(reply.value(), id);
    });
}

void DbusSystemNotifier::_actionInvoked(uint notification, const QString& action)
{
    const auto it = _shown.constFind(notification);
    if (it == _shown.constEnd()) return;  // another program's, or one from before
    if (action == QStringLiteral("default")) emit activated(*it);
}

// Closing signals for unknown numbers come here too; removing a key that is not there does
// nothing.
void DbusSystemNotifier::_closed(uint notification, uint) { _shown.remove(notification); }

}  // namespace koravel
