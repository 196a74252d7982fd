// What the settings add: the "Ayarlar" entry of the More menu.
#include <QObject>

#include "core/api/api_client.h"
#include "screens/app_features.h"
#include "screens/settings/settings_screen.h"

namespace koravel {

void registerSettings(FeatureRegistry& features)
{
    features.addMenuEntry({.key = QStringLiteral("moreSettings"),
                           .order = 65,  // after "Yardım / Nasıl Kullanılır", before "Hakkımızda"
                           .title = QObject::tr("Ayarlar"),
                           .subtitle = QObject::tr("Bildirimler, arka planda çalışma, otomatik başlatma"),
                           .icon = QStringLiteral("notifications"),
                           .page = [](ShellContext& shell) -> QWidget* {
                               SettingsScreen::Options options;
                               options.api = &shell.api;
                               return new SettingsScreen(std::move(options));
                           }});
}

}  // namespace koravel
