#pragma once
// "Ayarlar": the app's own preferences on this computer. "Sistem bildirimleri" turns the desktop
// notifications of new reminders (ReminderAnnouncer) on or off; the change is kept at once.
#include <QCheckBox>
#include <functional>
#include <memory>

#include "ui_kit/page.h"

namespace koravel {

class PreferencesStore;

class SettingsScreen : public Page {
    Q_OBJECT
public:
    using Opener = std::function<std::unique_ptr<PreferencesStore>()>;

    // `preferences` opens the store it reads and writes; the user's own by default.
    explicit SettingsScreen(Opener preferences = {}, QWidget* parent = nullptr);

private:
    Opener _open;
    QCheckBox* _systemNotifications;
};

}  // namespace koravel
