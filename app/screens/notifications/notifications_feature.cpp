// Notifications add the bell that the main screens put in their title bars (the shell's title-bar
// hook) and the "Bildirimler" entry of the More menu, the full list.
#include <QObject>

#include "notifications/notifications_hub.h"
#include "screens/app_features.h"
#include "screens/notifications/notification_bell_button.h"
#include "screens/notifications/notifications_screen.h"

namespace koravel {

void registerNotifications(FeatureRegistry& features)
{
    features.hooks().moreTabAction = [](ShellContext& shell) -> QWidget* {
        return new NotificationBellButton(shell.notifications, shell.api);
    };
    MenuEntry entry{
        .key = QStringLiteral("moreNotifications"),
        .order = 40,
        .title = QObject::tr("Bildirimler"),
        .subtitle = QObject::tr("Vadesi gelen hatırlatmalar"),
        .icon = QStringLiteral("notifications"),
        .page = [](ShellContext& shell) -> QWidget* { return new NotificationsScreen(shell.api, shell.notifications); },
        .afterClose = [](ShellContext& shell) { shell.notifications.refresh(); },
        .count = [](ShellContext& shell) { return shell.notifications.unreadCount(); },
        .anchor = TourAnchor::moreNotifications};
    // The shell may hold a pending placeholder in this place; the list takes it over.
    if (MenuEntry* placeholder = features.menuEntry(entry.key))
        *placeholder = entry;
    else
        features.addMenuEntry(entry);
}

}  // namespace koravel
