#pragma once
// Desktop notifications through the tray icon's messages (Windows shows them as toasts), where the
// desktop has no notification service on a session bus. A click on the message opens the last one
// shown: the tray tells no more than that a message was clicked.
#include <QPointer>

#include "notifications/system_notifier.h"
#include "desktop/tray_icon.h"

namespace koravel {

class TraySystemNotifier : public SystemNotifier {
    Q_OBJECT
public:
    explicit TraySystemNotifier(TrayIcon& icon, QObject* parent = nullptr);

    void show(const QString& id, const QString& title, const QString& body) override;

private:
    QPointer<TrayIcon> _icon;  // the tray may go first when the app ends
    QString _last;
};

}  // namespace koravel
