// What the shell itself adds: the "Daha" destination, the guided tour, "Hakkımızda" and sign-out
// entries of the More menu, and the silent upkeep. Every other destination and entry is registered
// by the feature that owns it.
#include <QObject>

#include "calendar/auto_sync_service.h"
#include "screens/app_features.h"
#include "screens/shell/about_screen.h"
#include "screens/shell/more_tab.h"
#include "screens/shell/shell_anchors.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

QWidget* aboutPage(ShellContext& shell)
{
    return new AboutScreen(shell.api, {shell.webSite, shell.localDataDir, shell.openUrl});
}

// At most once an hour on open and on return to the foreground; nobody waits for it.
void runHourlyUpkeep(ApiClient& api) { AutoSyncService::runSilently(api, std::chrono::hours(1)); }

}  // namespace

void registerShell(FeatureRegistry& features)
{
    features.addDestination({.key = QStringLiteral("tabMore"),
                             .order = 4,
                             .label = QObject::tr("Daha"),
                             .icon = QStringLiteral("menu"),
                             .selectedIcon = QStringLiteral("menu"),
                             .open = [](ShellContext& shell) -> QWidget* { return new MoreTab(shell); },
                             .anchor = ShellAnchors::tabMore});

    features.addMenuEntry({.key = QStringLiteral("moreGuidedTour"),
                           .order = 50,
                           .title = QObject::tr("Rehberli Tur"),
                           .subtitle = QObject::tr("Uygulamayı adım adım gezerek tanıyın"),
                           .icon = QStringLiteral("tour"),
                           .action = [](ShellContext& shell, QWidget*) { shell.startGuidedTour(); },
                           .anchor = ShellAnchors::moreGuidedTour});
    features.addMenuEntry({.key = QStringLiteral("moreAbout"),
                           .order = 70,
                           .title = QObject::tr("Hakkımızda"),
                           .subtitle = QObject::tr("Sürüm, kullanılan hizmet ve lisanslar"),
                           .icon = QStringLiteral("info"),
                           .page = &aboutPage});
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
