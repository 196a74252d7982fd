#pragma once
// The app in the desktop's tray for the whole run: the icon with the unread count (its tool tip
// "Koravel — 3 okunmamış bildirim" and a badge), a click on it or "Aç" bringing the window forward,
// "Bildirimler" doing so on the notifications page, and "Çıkış" really quitting. The count and the
// page come from the signed-in shell, which attaches its hub while it is open. With "Pencere
// kapatılınca arka planda çalışmaya devam et" on, closing the window only hides it here: the app,
// and in local mode its lease on the local service, stay until "Çıkış".
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QAction;

namespace koravel {

class NotificationsHub;
class PreferencesStore;
class TrayIcon;

// The tray's tool tip for `unread` unread notifications.
QString trayToolTip(int unread);

class DesktopTray : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<std::unique_ptr<PreferencesStore>()>;

    // `window` is the app's one window; `quit` ends the app (QCoreApplication::quit by default);
    // `preferences` opens the store the close setting is read from (the user's own by default).
    DesktopTray(std::unique_ptr<TrayIcon> icon, QWidget* window, std::function<void()> quit = {},
                Opener preferences = {}, QObject* parent = nullptr);
    ~DesktopTray() override;

    TrayIcon& icon() const { return *_icon; }
    QMenu* menu() const { return _menu; }

    // The signed-in shell's part: its hub's unread count, and the way to its notifications page.
    void attach(NotificationsHub& hub, std::function<void()> openNotifications);
    void detach(const NotificationsHub& hub);

    // The window shown, restored and in front.
    void bringForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showCount();

    std::unique_ptr<TrayIcon> _icon;
    QPointer<QWidget> _window;
    std::function<void()> _quit;
    Opener _open;
    QPointer<QMenu> _menu;  // a window of its own; a gallery may show it inside another
    QIcon _plainIcon;
    QPointer<NotificationsHub> _hub;
    QMetaObject::Connection _hubChanged;
    std::function<void()> _openNotifications;
};

}  // namespace koravel
