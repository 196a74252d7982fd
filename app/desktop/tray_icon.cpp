/*
 * Adapts Qt's system tray icon to the TrayIcon interface: calls are passed straight on, and Qt's
 * signals come back as the interface's own.
 */
#include "desktop/tray_icon.h"

#include <QSystemTrayIcon>

namespace koravel {

namespace {

class SystemTrayIcon : public TrayIcon {
public:
    explicit SystemTrayIcon(QObject* parent) : TrayIcon(parent), _icon(this)
    {
        connect(&_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other reasons are dropped, notably Context, the request for the menu, which must not
            // bring the window forward as well.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit activated();
        });
        connect(&_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    }
    void setIcon(const QIcon& icon) override { _icon.setIcon(icon); }
    void setToolTip(const QString& text) override { _icon.setToolTip(text); }
    void setContextMenu(QMenu* menu) override { _icon.setContextMenu(menu); }
    void show() override { _icon.show(); }
    bool isVisible() const override { return _icon.isVisible(); }
    void showMessage(const QString& title, const QString& body) override
    {
        _icon.showMessage(title, body, QSystemTrayIcon::Information);
    }

private:
    // Both a member and a child of this object: members are destroyed before the QObject base, so
    // it leaves the child list in time and is not deleted twice.
    QSystemTrayIcon _icon;
};

}  // namespace

std::unique_ptr<TrayIcon> makeTrayIcon(QObject* parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    return std::make_unique<SystemTrayIcon>(parent);
}

}  // namespace koravel
