#pragma once
// The desktop's own notifications on Linux: org.freedesktop.Notifications on the session bus. Each
// reminder is one `Notify` with the default action ("Aç"); the server's `ActionInvoked` for it comes
// back as `activated(id)`. The calls never wait: a bus that does not answer only loses notifications.
// Bodies are plain text: escaped when the server reads markup in them (its "body-markup" capability,
// asked once; what is shown before the answer waits for it).
#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include "notifications/system_notifier.h"

namespace koravel {

class DbusSystemNotifier : public SystemNotifier {
    Q_OBJECT
public:
    explicit DbusSystemNotifier(QDBusConnection bus, QObject* parent = nullptr);

    void show(const QString& id, const QString& title, const QString& body) override;

    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

private slots:
    void _actionInvoked(uint notification, const QString& action);
    void _closed(uint notification, uint reason);

private:
    struct Pending {
        QString id, title, body;
    };
    void _notify(const Pending& note);

    QDBusConnection _bus;
    bool _asked = false;          // the server's capabilities are known (or it did not answer)
    bool _markup = false;         // the server reads markup in bodies: farmer text is escaped
    QList<Pending> _waiting;      // shown before the capabilities were known
    QHash<uint, QString> _shown;  // the server's id -> the reminder's, while it is on screen
};

}  // namespace koravel
