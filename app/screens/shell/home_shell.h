#pragma once
// The signed-in main window: the sidebar with four destinations and the selected destination's
// screen. A destination's screen is built on its first selection and kept alive afterwards. The
// shell owns the NotificationsHub and refreshes it on open, when the app returns to the foreground
// and (with a SystemNotifier) every few minutes through its ReminderAnnouncer. Its destinations, the More tab's entries and its hooks come from the FeatureRegistry.
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <vector>
#include <functional>
#include <memory>

#include "screens/app_features.h"
#include "screens/feature_registry.h"

class QStackedWidget;

namespace koravel {

class ApiClient;
class AppSidebar;
class DesktopTray;
class HomeShell;
class MoreTab;
class NotificationPages;
class NotificationsHub;
class PreferencesStore;
class PushUiBinding;
class ReminderAnnouncer;
class SystemNotifier;

struct ShellOptions {
    FeatureRegistry features = appFeatures();
    QString webSite;                           // the service's web site ("Hakkımızda")
    std::function<bool(const QUrl&)> openUrl;  // the URL opener; the system's by default
    std::optional<QString> localDataDir;       // local mode: the local service's data folder
    // The desktop's notifications of new reminders (the app gives the desktop's own): while the shell
    // is open a ReminderAnnouncer asks for the reminders every few minutes and shows the new ones there;
    // opening one brings the window forward on its animal. None when not given.
    std::function<std::unique_ptr<SystemNotifier>()> systemNotifier;
    // The app's tray icon, where the desktop has one: it shows this shell's unread count and opens its
    // notifications page while the shell is open.
    QPointer<DesktopTray> tray;
    // The preferences the announcer reads and keeps its shown ids in; the user's own when not given.
    std::function<std::unique_ptr<PreferencesStore>()> preferences;
};

class HomeShell : public QWidget {
    Q_OBJECT

public:
    HomeShell(ApiClient& api, std::function<void()> onLogout, ShellOptions options = {}, QWidget* parent = nullptr);
    ~HomeShell() override;

    NotificationsHub& notifications() const { return *_notifications; }
    // Attached while the shell is open: opened push messages and tapped reminder alarms.
    PushUiBinding& pushBinding() const { return *_push; }
    // The announcer of new reminders, or null when no SystemNotifier was given.
    ReminderAnnouncer* reminderAnnouncer() const { return _announcer.get(); }
    int index() const { return _index; }
    const QSet<int>& visited() const { return _visited; }
    // The screen of a destination, or nullptr while it has not been built.
    QWidget* destinationScreen(int index) const { return _screens.at(size_t(index)); }
    int destinationCount() const { return int(_destinations.size()); }
    AppSidebar* sidebar() const { return _sidebar; }
    MoreTab* moreTab() const;

    // Shows destination `index` (what a sidebar item does).
    void selectDestination(int index) { _select(index); }
    // The guided tour over the shell (what "Rehberli Tur" does); nothing while a tour runs.
    void startGuidedTour() { _startGuidedTour(); }
    // The tour's way to a tab: selects it and waits until its screen is laid out.
    QCoro::Task<> goToTabForTour(int index) { return _goToTabForTour(index); }

private:
    void _select(int index);
    // The tour's request to show a destination; resumes once its screen is laid out.
    QCoro::Task<> _goToTabForTour(int index);
    QCoro::Task<> _startGuidedTour();
    void _runAutoSync();
    void _onAppResumed();
    // A desktop notification opened: the window comes forward and shows the reminder's animal.
    void _openFromDesktop(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _build(int index);

    ApiClient& _api;
    std::function<void()> _onLogout;
    ShellOptions _options;
    std::unique_ptr<NotificationsHub> _notifications;
    std::unique_ptr<ShellContext> _context;
    std::unique_ptr<NotificationPages> _notificationPages;
    std::unique_ptr<PushUiBinding> _push;
    std::unique_ptr<SystemNotifier> _systemNotifier;
    std::unique_ptr<ReminderAnnouncer> _announcer;
    AppSidebar* _sidebar;
    QStackedWidget* _content;
    std::vector<ShellDestination> _destinations;
    std::vector<QWidget*> _screens;
    int _index = 0;
    QSet<int> _visited;
    bool _firstFrameSeen = false;
    bool _tourRunning = false;
};

}  // namespace koravel
