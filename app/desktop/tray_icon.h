#pragma once
// The app's icon in the desktop's system tray (the notification area), behind a small interface so
// the tray's behaviour runs offscreen in tests with a stand-in. The desktop's own is made only where
// the desktop has a tray.
#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;

namespace koravel {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu the icon opens (not owned).
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    // A message from the icon (Windows shows it as a toast); plain text.
    virtual void showMessage(const QString& title, const QString& body) = 0;

signals:
    // The icon itself was clicked (not its menu).
    void activated();
    void messageClicked();
};

// The desktop's tray icon, or null where the desktop has no tray.
std::unique_ptr<TrayIcon> makeTrayIcon(QObject* parent = nullptr);

}  // namespace koravel
