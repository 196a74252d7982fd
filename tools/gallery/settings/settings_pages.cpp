// Gallery pages of "Ayarlar": the desktop notifications on (as a new install has them) and off.
#include "gallery.h"
#include "notifications/reminder_announcer.h"
#include "preview_service.h"
#include "screens/settings/settings_screen.h"

namespace koravel::gallery {
namespace {

QWidget* settings(bool systemNotifications)
{
    PreviewWindow w(200, QByteArray());
    const QString ini = w.services->dir.filePath(QStringLiteral("settings.ini"));
    if (!systemNotifications) {
        PreferencesStore store(ini);
        setSystemNotificationsEnabled(store, false);
    }
    w.stack->setFirstPage(new SettingsScreen([ini] { return std::make_unique<PreferencesStore>(ini); }));
    return w.root;
}

const GalleryRegistration pages({
    {QStringLiteral("settings_screen_on"), [] { return settings(true); }},
    {QStringLiteral("settings_screen_off"), [] { return settings(false); }},
});

}  // namespace
}  // namespace koravel::gallery
