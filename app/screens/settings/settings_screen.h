#pragma once
// "Ayarlar": the app's own preferences on this computer, each kept at once. "Sistem bildirimleri"
// turns the desktop notifications of new reminders (ReminderAnnouncer) on or off; "Pencere kapatılınca
// arka planda çalışmaya devam et" lets a closed window hide to the tray (DesktopTray), offered only
// where the desktop has a tray; "Oturum açılınca başlat" writes or removes the desktop session's start
// entry (Autostart), and says so when the system refuses. "Takvime Aktar" saves the care and
// reproduction dates ahead as a calendar file (calendar/calendar_file) into Downloads.
#include <QCheckBox>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>

#include "export/export_delivery.h"
#include "ui_kit/page.h"

class QPushButton;

namespace koravel {

class ApiSession;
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
        ApiSession* api = nullptr;                       // the signed-in session; none: no "Takvim"
        std::optional<ExportFolders> folders;             // the system's by default
        std::function<void(const QString&)> reveal;      // the file manager by default
        std::optional<QTimeZone> zone;                   // the calendar's; the device's by default
    };

    SettingsScreen();
    explicit SettingsScreen(Options options, QWidget* parent = nullptr);
    // `preferences` opens the store it reads and writes.
    explicit SettingsScreen(Opener preferences, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    bool isExporting() const { return _exporting; }

private:
    void _setAutostart(bool on);
    QCoro::Task<> _exportCalendar();

    Opener _open;
    std::unique_ptr<Autostart> _autostart;
    QCheckBox* _systemNotifications;
    QCheckBox* _keepRunning;
    QCheckBox* _startWithSession;
    ErrorLine* _autostartError;
    ApiSession* _api;
    ExportFolders _folders;
    std::function<void(const QString&)> _reveal;
    std::optional<QTimeZone> _zone;
    QPushButton* _calendarExport = nullptr;
    bool _exporting = false;
};

}  // namespace koravel
