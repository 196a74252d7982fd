#include "desktop_bus/system_notifier_factory.h"

#ifdef KORAVEL_WITH_DBUS
#include "desktop_bus/dbus_system_notifier.h"
#endif

namespace koravel {

std::unique_ptr<SystemNotifier> makeSystemNotifier(QObject* parent)
{
#ifdef KORAVEL_WITH_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) return std::make_unique<DbusSystemNotifier>(bus, parent);
#endif
    return std::make_unique<SilentSystemNotifier>(parent);
}

}  // namespace koravel
