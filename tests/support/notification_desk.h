// A desktop's notification service (org.freedesktop.Notifications) on a private session bus of the
// test's own: it records every Notify and can send ActionInvoked back, as a desktop does when the
// farmer clicks a notification's action.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace koravel::test {

struct DeskNotify {
    QString summary, body;
    QStringList actions;
    uint id = 0;
};

class NotificationDesk : public QDBusVirtualObject {
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

    QList<DeskNotify> calls;

    ~NotificationDesk() override
    {
        if (_bus) {
            _bus->unregisterObject(kPath);
            _bus.reset();
            QDBusConnection::disconnectFromBus(_name);
        }
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            _daemon.waitForFinished(3000);
        }
    }

    // Starts a private bus and offers the service on it. Empty: no dbus-daemon here (its reason in
    // `why`). The app's own connection to it is made with connectToBus(address(), ...).
    bool start(QString& why)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            why = QStringLiteral("no dbus-daemon here (scripts/install-deps installs the dbus package)");
            return false;
        }
        _daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted() || !_daemon.waitForReadyRead(10000)) {
            why = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        _name = QStringLiteral("desk-") + QString::number(quintptr(this));
        _bus.emplace(QDBusConnection::connectToBus(_address, _name));
        if (!_bus->isConnected() || !_bus->registerVirtualObject(kPath, this) || !_bus->registerService(kService)) {
            why = QStringLiteral("the private bus refused the notification service");
            return false;
        }
        return true;
    }
    QString address() const { return _address; }

    // What a desktop sends when the farmer chooses `action` on notification `id`.
    bool invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        signal << id << action;
        return _bus && _bus->send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusMessage reply;
        if (message.member() == QLatin1String("GetCapabilities")) {
            reply = message.createReply(QVariant(QStringList{QStringLiteral("body"), QStringLiteral("actions")}));
        } else if (message.member() == QLatin1String("Notify") && message.arguments().size() == 8) {
            const QList<QVariant> a = message.arguments();
            const uint id = uint(100 + calls.size() + 1);  // the desktop's own ids
            calls.append({a.at(3).toString(), a.at(4).toString(), a.at(5).toStringList(), id});
            reply = message.createReply(QVariant(id));
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
        }
        return connection.send(reply);
    }

private:
    QProcess _daemon;
    QString _address, _name;
    std::optional<QDBusConnection> _bus;
};

}  // namespace koravel::test
