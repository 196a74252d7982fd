/*
 * Remembers the id of the latest message, because the tray's click signal carries none, and emits
 * that id when a message is clicked.
 */
#include "desktop/tray_system_notifier.h"

namespace koravel {

TraySystemNotifier::TraySystemNotifier(TrayIcon& icon, QObject* parent) : SystemNotifier(parent), _icon(&icon)
{
    connect(&icon, &TrayIcon::messageClicked, this, [this] {
        if (!_last.isEmpty()) emit activated(_last);
    });
}

void TraySystemNotifier::show(const QString& id, const QString& title, const QString& body)
{
    if (!_icon) return;
    _last = id;
    _icon->showMessage(title, body);
}

}  // namespace koravel
