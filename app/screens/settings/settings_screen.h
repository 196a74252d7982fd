#pragma once
// "Ayarlar": the app's own preferences on this computer, each kept at once. "Sistem bildirimleri"
// turns the desktop notifications of new reminders (ReminderAnnouncer) on or off; "Pencere kapatılınca
// arka planda çalışmaya devam et" lets a closed window hide to the tray (DesktopTray), offered only
// where the desktop has a tray; "Oturum açılınca başlat" writes or removes the desktop session's start
// entry (Autostart), and says so when the system refuses.
#include <QCheckBox>
#include <functional>
#include <memory>
#include <optional>

#include "ui_kit/page.h"

namespace koravel {

class Autostart;
class ErrorLine;
class PreferencesStore;

class SettingsScreen : public Page {
    Q_OBJECT
public:
    using Opener = std::function<std::unique_ptr<PreferencesStore>()>;

    struct Options {
        Opener preferences;                               // the user's own store by default
        std::function<std::unique_ptr<Autostart>()> autostart;  // the platform's by default
        std::optional<bool> trayAvailable;               // asked of the desktop by default
    };

    explicit SettingsScreen(Options options = {}, QWidget* parent = nullptr);
    // `preferences` opens the store it reads and writes.
    explicit SettingsScreen(Opener preferences, QWidget* parent = nullptr);
    ~SettingsScreen() override;

private:
    void _setAutostart(bool on);

    Opener _open;
    std::unique_ptr<Autostart> _autostart;
    QCheckBox* _systemNotifications;
    QCheckBox* _keepRunning;
    QCheckBox* _startWithSession;
    ErrorLine* _autostartError;
};

}  // namespace koravel
