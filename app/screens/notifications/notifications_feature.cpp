// Notifications add the bell that the shell puts in the title bars of its main screens (the shell's
// title-bar hook) and the "Bildirimler" entry of the More menu, the full list.
#include <QObject>

#include "notifications/notifications_hub.h"
#include "screens/app_features.h"
#include "screens/notifications/notification_anchors.h"
#include "screens/notifications/notification_bell_button.h"
#include "screens/notifications/notifications_screen.h"

namespace koravel {

void registerNotifications(FeatureRegistry& features)
{
    features.hooks().titleBarAction = [](ShellContext& shell) -> QWidget* {
        return new NotificationBellButton(shell.notifications, shell.api);
    };
    features.addMenuEntry({
        .key = QStringLiteral("moreNotifications"),
        .order = 40,
        .title = QObject::tr("Bildirimler"),
        .subtitle = QObject::tr("Vadesi gelen hatırlatmalar"),
        .icon = QStringLiteral("notifications"),
        .page = [](ShellContext& shell) -> QWidget* { return new NotificationsScreen(shell.api, shell.notifications); },
        .afterClose = [](ShellContext& shell) { shell.notifications.refresh(); },
        .count = [](ShellContext& shell) { return shell.notifications.unreadCount(); },
        .anchor = NotificationAnchors::moreNotifications,
    });
}

}  // namespace koravel
