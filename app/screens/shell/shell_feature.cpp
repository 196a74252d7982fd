// What the shell itself adds: the "Daha" destination, the sign-out and help entries of the More
// menu, and the silent upkeep. The entries whose screens belong to features still to come open a
// pending page until those features register their own.
#include <QObject>

#include "calendar/auto_sync_service.h"
#include "notifications/notifications_hub.h"
#include "screens/app_features.h"
#include "screens/shell/more_tab.h"
#include "screens/shell/pending_page.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

ShellScreenFactory pendingPage(QString title, QString icon)
{
    return [title, icon](ShellContext&) -> QWidget* { return new PendingPage(title, icon); };
}

void openSite(ShellContext& shell, QWidget* from)
{
    const QString address = shell.webSite;
    const bool opened = !address.isEmpty() && shell.openUrl && shell.openUrl(QUrl(address));
    if (!opened && from && from->isVisible())
        TransientMessages::showFor(from, QObject::tr("Tarayıcı açılamadı. Adres: ") + address);
}

// At most once an hour on open and on return to the foreground; nobody waits for it.
void runHourlyUpkeep(ApiClient& api) { AutoSyncService::runSilently(api, std::chrono::hours(1)); }

}  // namespace

void registerShell(FeatureRegistry& features)
{
    // Finance and reports show a pending page until their features land.
    features.addDestination({.key = QStringLiteral("tabFinance"),
                             .order = 1,
                             .label = QObject::tr("Finans"),
                             .icon = QStringLiteral("account_balance_wallet"),
                             .selectedIcon = QStringLiteral("account_balance_wallet"),
                             .anchor = TourAnchor::tabFinance});
    features.addDestination({.key = QStringLiteral("tabReports"),
                             .order = 2,
                             .label = QObject::tr("Raporlar"),
                             .icon = QStringLiteral("bar_chart"),
                             .selectedIcon = QStringLiteral("bar_chart"),
                             .anchor = TourAnchor::tabReports});
    features.addDestination({.key = QStringLiteral("tabMore"),
                             .order = 3,
                             .label = QObject::tr("Daha"),
                             .icon = QStringLiteral("menu"),
                             .selectedIcon = QStringLiteral("menu"),
                             .open = [](ShellContext& shell) -> QWidget* { return new MoreTab(shell); },
                             .anchor = TourAnchor::tabMore});

    features.addMenuEntry({.key = QStringLiteral("moreMilkEntry"),
                           .order = 10,
                           .title = QObject::tr("Süt Girişi"),
                           .subtitle = QObject::tr("Günlük süt, fiyat ve hayvan başı kazanç"),
                           .icon = QStringLiteral("water_drop"),
                           .page = pendingPage(QObject::tr("Süt Girişi"), QStringLiteral("water_drop"))});
    features.addMenuEntry({.key = QStringLiteral("moreNotifications"),
                           .order = 40,
                           .title = QObject::tr("Bildirimler"),
                           .subtitle = QObject::tr("Vadesi gelen hatırlatmalar"),
                           .icon = QStringLiteral("notifications"),
                           .page = pendingPage(QObject::tr("Bildirimler"), QStringLiteral("notifications")),
                           .afterClose = [](ShellContext& shell) { shell.notifications.refresh(); },
                           .count = [](ShellContext& shell) { return shell.notifications.unreadCount(); },
                           .anchor = TourAnchor::moreNotifications});
    features.addMenuEntry({.key = QStringLiteral("moreGuidedTour"),
                           .order = 50,
                           .title = QObject::tr("Rehberli Tur"),
                           .subtitle = QObject::tr("Uygulamayı adım adım gezerek tanıyın"),
                           .icon = QStringLiteral("tour"),
                           .action = [](ShellContext& shell, QWidget*) { shell.startGuidedTour(); },
                           .anchor = TourAnchor::moreGuidedTour});
    features.addMenuEntry({.key = QStringLiteral("moreHelp"),
                           .order = 60,
                           .title = QObject::tr("Yardım / Nasıl Kullanılır"),
                           .subtitle = QObject::tr("Bölümlerin yazılı özeti"),
                           .icon = QStringLiteral("help"),
                           .page = pendingPage(QObject::tr("Yardım / Nasıl Kullanılır"), QStringLiteral("help"))});
    features.addMenuEntry({.key = QStringLiteral("moreAbout"),
                           .order = 70,
                           .title = QObject::tr("Hakkımızda"),
                           .subtitle = QObject::tr("Uygulama ve geliştirici hakkında — siteyi aç"),
                           .icon = QStringLiteral("info"),
                           .action = &openSite});
    features.addMenuEntry({.key = QStringLiteral("moreSignOut"),
                           .section = MenuSection::Danger,
                           .order = 10,
                           .title = QObject::tr("Çıkış Yap"),
                           .subtitle = QObject::tr("Oturumu kapat"),
                           .icon = QStringLiteral("logout"),
                           .action = [](ShellContext& shell, QWidget*) { shell.logout(); }});  // no confirmation

    features.hooks().runAutoSync = &runHourlyUpkeep;
}

}  // namespace koravel
