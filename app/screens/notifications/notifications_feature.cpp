// Notifications add the bell that the shell puts in the title bars of its main screens (the shell's
// title-bar hook) and the "Bildirimler" entry of the More menu, the full list.
#include <QObject>

#include "notifications/notifications_hub.h"
#include "screens/app_features.h"
#include "screens/notifications/notification_anchors.h"
#include "screens/notifications/notification_bell_button.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/shell/shell_links.h"

namespace koravel {

namespace {

// A tapped notification opens its animal through the shell's link, which the herd fills.
NotificationAnimalPage animalPage(ShellContext& shell)
{
    return [&shell](const QString& animalId) -> QWidget* {
        const auto& detail = shell.features.links<ShellLinks>().animalDetail;
        return detail ? detail(shell, animalId) : nullptr;
    };
}

}  // namespace

void registerNotifications(FeatureRegistry& features)
{
    features.hooks().titleBarAction = [](ShellContext& shell) -> QWidget* {
        return new NotificationBellButton(shell.notifications, shell.api, animalPage(shell));
    };
    features.addMenuEntry({
        .key = QStringLiteral("moreNotifications"),
        .order = 40,
        .title = QObject::tr("Bildirimler"),
        .subtitle = QObject::tr("Vadesi gelen hatırlatmalar"),
        .icon = QStringLiteral("notifications"),
        .page = [](ShellContext& shell) -> QWidget* {
            return new NotificationsScreen(shell.api, shell.notifications, animalPage(shell));
        },
        .afterClose = [](ShellContext& shell) { shell.notifications.refresh(); },
        .count = [](ShellContext& shell) { return shell.notifications.unreadCount(); },
        .anchor = NotificationAnchors::moreNotifications,
    });
}

}  // namespace koravel
