#include "desktop_bus/system_notifier_factory.h"

#ifdef KORAVEL_WITH_DBUS
#include <QDBusConnectionInterface>

#include "desktop_bus/dbus_system_notifier.h"
#endif

namespace koravel {

std::unique_ptr<SystemNotifier> makeSystemNotifier(const NotifierMaker& otherwise, QObject* parent)
{
#ifdef KORAVEL_WITH_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With somewhere else to show them, the bus is used only when its notification service is there
    // (running, or started by the bus on the first call).
    const auto offered = [&bus] {
        QDBusConnectionInterface* names = bus.interface();
        return names && (names->isServiceRegistered(DbusSystemNotifier::kService).value() ||
                         names->activatableServiceNames().value().contains(DbusSystemNotifier::kService));
    };
    if (bus.isConnected() && (!otherwise || offered())) return std::make_unique<DbusSystemNotifier>(bus, parent);
#endif
    if (otherwise)
        if (std::unique_ptr<SystemNotifier> made = otherwise()) {
            made->setParent(parent);
            return made;
        }
    return std::make_unique<SilentSystemNotifier>(parent);
}

}  // namespace koravel
