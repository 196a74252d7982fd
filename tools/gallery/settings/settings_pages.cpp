// Gallery pages of "Ayarlar": the desktop notifications on (as a new install has them) with the
// desktop switches off, everything on, and a desktop without a tray with the autostart refused, each
// with "Takvime Aktar" under "Takvim"; and
// the tray icon's menu with its tool tip and badge.
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "core/desktop_preferences.h"
#include "desktop/autostart.h"
#include "desktop/desktop_tray.h"
#include "desktop/tray_icon.h"
#include "gallery.h"
#include "core/attempt.h"
#include "notifications/notifications_hub.h"
#include "notifications/reminder_announcer.h"
#include "preview_service.h"
#include "screens/settings/settings_screen.h"
#include "ui_kit/card.h"
#include "ui_kit/theme.h"

namespace koravel::gallery {
namespace {

enum class Desktop { fresh, allOn, noTray };

QWidget* settings(Desktop desktop)
{
    PreviewWindow w(200, QByteArray());
    const QString ini = w.services->dir.filePath(QStringLiteral("settings.ini"));
    QString config = w.services->dir.filePath(QStringLiteral("config"));
    {
        PreferencesStore store(ini);
        if (desktop == Desktop::allOn) {
            setKeepRunningOnClose(store, true);
            XdgAutostart(QStringLiteral("/usr/bin/koravel"), config).setOn(true);
        }
        if (desktop == Desktop::noTray) {
            setSystemNotificationsEnabled(store, false);
            QFile blocker(config);  // a file where the folder should be: the entry cannot be written
            blocker.open(QIODevice::WriteOnly);
        }
    }
    auto* screen = new SettingsScreen(
        {.preferences = [ini] { return std::make_unique<PreferencesStore>(ini); },
         .autostart = [config] { return std::make_unique<XdgAutostart>(QStringLiteral("/usr/bin/koravel"), config); },
         .trayAvailable = desktop != Desktop::noTray,
         .api = w.services->api.get()});
    w.stack->setFirstPage(screen);
    if (desktop == Desktop::noTray)
        if (auto* toggle = screen->findChild<QCheckBox*>(QStringLiteral("startWithSessionSwitch"))) toggle->click();
    return w.root;
}

class GalleryTrayIcon : public TrayIcon {
public:
    QString toolTip;
    QIcon icon;
    void setIcon(const QIcon& i) override { icon = i; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setContextMenu(QMenu*) override { }
    void show() override { }
    bool isVisible() const override { return true; }
    void showMessage(const QString&, const QString&) override { }
};

// The tray's menu drawn inside the page (a menu is a window of its own on the desktop), with the
// icon and tool tip it has at 3 unread.
QWidget* trayMenu()
{
    PreviewWindow w(200, QByteArray::fromStdString(
                             nlohmann::json{{"notifications", nlohmann::json::array()}, {"unreadCount", 3}}.dump()));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("galleryTrayPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    auto* card = new Card(page);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(18, 16, 18, 16);
    auto* icon = new GalleryTrayIcon;
    auto* tray = new DesktopTray(std::unique_ptr<TrayIcon>(icon), nullptr, [] {}, {}, page);
    auto* hub = new NotificationsHub(*w.services->api, page);
    tray->attach(*hub, [] {});
    QObject::connect(hub, &NotificationsHub::changed, card, [card, icon, inside, hub, shown = false]() mutable {
        if (hub->loading() || shown) return;
        shown = true;
        auto* row = new QHBoxLayout;
        auto* picture = new QLabel(card);
        picture->setPixmap(icon->icon.pixmap(48, 48));
        auto* tip = new QLabel(icon->toolTip, card);
        setTextRole(tip, TextRole::CardTitle);
        row->addWidget(picture);
        row->addWidget(tip, 1);
        inside->insertLayout(0, row);
    });
    QMenu* menu = tray->menu();
    menu->setParent(card, Qt::Widget);
    inside->addWidget(menu);
    inside->addStretch(1);
    column->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    start(page, hub->refresh());
    w.stack->setFirstPage(page);
    return w.root;
}

const GalleryRegistration pages({
    {QStringLiteral("settings_screen_on"), [] { return settings(Desktop::fresh); }},
    {QStringLiteral("settings_screen_all_on"), [] { return settings(Desktop::allOn); }},
    {QStringLiteral("settings_screen_no_tray"), [] { return settings(Desktop::noTray); }},
    {QStringLiteral("settings_tray_menu"), trayMenu},
});

}  // namespace
}  // namespace koravel::gallery
