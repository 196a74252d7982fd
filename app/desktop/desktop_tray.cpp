/*
 * Keeps the app reachable from the tray while its window is hidden. The constructor builds the
 * menu, hands it to the icon and makes this object the window's event filter. From then on
 * eventFilter() decides whether a close merely hides the window, and bringForward() shows it
 * again. Both set Qt's quit-on-last-window-closed flag, which is global to the app and has to
 * match what the window is doing. attach() and detach() choose the hub that supplies the unread
 * count, and _showCount() redraws the tool tip and icon from it.
 */
#include "desktop/desktop_tray.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

#include "core/desktop_preferences.h"
#include "core/prefs.h"
#include "notifications/notifications_hub.h"
#include "desktop/tray_icon.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// The app's icon with the unread count in a pill at its top right, as the bell shows it.
QIcon badgedIcon(const QIcon& plain, int unread)
{
    if (unread <= 0) return plain;
    const int side = 64;
    QPixmap pixmap = plain.isNull() ? QPixmap(side, side) : plain.pixmap(side, side);
    if (plain.isNull()) pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = unread < 100 ? QString::number(unread) : QStringLiteral("99+");
    QFont font = textRoleFont(TextRole::CountBadge);
    font.setPixelSize(side * 3 / 8);
    font.setBold(true);
    p.setFont(font);
    const int height = side / 2;
    // The pill is 32 high and between 32 and 64 wide: the text's width plus 16, so a narrow digit
    // gets a circle and "99+" can't run past the icon's edge.
    const int width = std::min(side, std::max(height, QFontMetrics(font).horizontalAdvance(text) + height / 2));
    const QRect pill(side - width, 0, width, height);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::error);
    p.drawRoundedRect(pill, height / 2.0, height / 2.0);
    p.setPen(theme::onError);
    p.drawText(pill, Qt::AlignCenter, text);
    return QIcon(pixmap);
}

// `plain` is the label without its "&" marker, which tool and status tips would show literally.
QAction* addEntry(QMenu& menu, const QString& name, const QString& text, const QString& plain)
{
    QAction* action = menu.addAction(text);
    action->setObjectName(name);
    action->setToolTip(plain);
    action->setStatusTip(plain);
    return action;
}

}  // namespace

QString trayToolTip(int unread)
{
    if (unread <= 0) return QStringLiteral("Koravel");
    return DesktopTray::tr("Koravel — %1 okunmamış bildirim").arg(unread);
}

// The icon must not be null, since it is used straight away; makeTrayIcon() can return null, so
// its caller has to check first.
DesktopTray::DesktopTray(std::unique_ptr<TrayIcon> icon, QWidget* window, std::function<void()> quit,
                         Opener preferences, QObject* parent) :
    QObject(parent),
    _icon(std::move(icon)),
    _window(window),
    _quit(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::quit(); })),
    _open(preferences ? std::move(preferences) : Opener([] { return std::make_unique<PreferencesStore>(); })),
    _menu(new QMenu)
{
    _menu->setObjectName(QStringLiteral("trayMenu"));
    _menu->setAccessibleName(tr("Koravel"));
    // "&" marks the letter that chooses the entry from the keyboard while the menu is open.
    QAction* open = addEntry(*_menu, QStringLiteral("trayOpen"), tr("&Aç"), tr("Aç"));
    QAction* notifications =
        addEntry(*_menu, QStringLiteral("trayNotifications"), tr("&Bildirimler"), tr("Bildirimler"));
    _menu->addSeparator();
    QAction* quitAction = addEntry(*_menu, QStringLiteral("trayQuit"), tr("Çı&kış"), tr("Çıkış"));
    connect(open, &QAction::triggered, this, &DesktopTray::bringForward);
    connect(notifications, &QAction::triggered, this, [this] {
        bringForward();
        // The hub pointer clears itself when the hub is destroyed, so the page callback is not
        // called for a shell that ended without detach().
        if (_hub && _openNotifications) _openNotifications();
    });
    connect(quitAction, &QAction::triggered, this, [this] { _quit(); });
    connect(_icon.get(), &TrayIcon::activated, this, &DesktopTray::bringForward);

    // Taken once and needed by _showCount() below. Badges are drawn on a copy of it, so an old
    // count never shows through a new one.
    _plainIcon = window && !window->windowIcon().isNull() ? window->windowIcon()
                                                          : QIcon(QStringLiteral(":/assets/brand/logo-mark.png"));
    _icon->setContextMenu(_menu);
    _showCount();
    _icon->show();
    if (window) window->installEventFilter(this);
}

DesktopTray::~DesktopTray()
{
    if (_window) _window->removeEventFilter(this);
    // The menu has no parent, so it is deleted here. If another owner has already deleted it, the
    // pointer is null and this does nothing.
    delete _menu.data();
}

void DesktopTray::attach(NotificationsHub& hub, std::function<void()> openNotifications)
{
    // Without this the previous hub would go on triggering _showCount() after being replaced. On
    // the first call the connection is empty and nothing happens.
    disconnect(_hubChanged);
    _hub = &hub;
    _openNotifications = std::move(openNotifications);
    _hubChanged = connect(&hub, &NotificationsHub::changed, this, &DesktopTray::_showCount);
    _showCount();
}

void DesktopTray::detach(const NotificationsHub& hub)
{
    // A shell that closes late must not clear its successor: after attach(B), a detach(A) leaves B
    // in place.
    if (_hub != &hub) return;
    disconnect(_hubChanged);
    _hub = nullptr;
    _openNotifications = {};
    _showCount();
}

void DesktopTray::bringForward()
{
    if (!_window) return;
    QGuiApplication::setQuitOnLastWindowClosed(true);  // a window the farmer closes again ends the app
    // showNormal() would also undo a maximised window, so it is kept for the minimised case;
    // show() leaves the window's state alone.
    if (_window->isMinimized()) _window->showNormal();
    else _window->show();
    _window->raise();
    _window->activateWindow();
}

void DesktopTray::_showCount()
{
    const int unread = _hub ? _hub->unreadCount() : 0;
    _icon->setToolTip(trayToolTip(unread));
    _icon->setIcon(badgedIcon(_plainIcon, unread));
}

// A close is turned into hiding only while the tray icon is visible, since otherwise there would
// be no icon to bring the window back from. The preferences are opened afresh at each close, so a
// changed setting counts from the next one.
bool DesktopTray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _window || event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    // Hidden instead of closed: the close never reaches the window, so the app does not end.
    if (_icon->isVisible() && keepRunningOnClose(*_open())) {
        // A close event arrives accepted; left that way, Qt would go on to close the window even
        // though the filter swallowed the event.
        event->ignore();
        // Hidden, the window no longer keeps the app alive: the tray does, until "Çıkış".
        QGuiApplication::setQuitOnLastWindowClosed(false);
        _window->hide();
        return true;
    }
    // Turned off since the window last hid (it came back through a notification): closing ends the app.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    return QObject::eventFilter(watched, event);
}

}  // namespace koravel
