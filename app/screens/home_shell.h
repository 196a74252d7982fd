#pragma once
// The signed-in main window: the sidebar with four destinations and the selected destination's
// screen. A destination's screen is built on its first selection and kept alive afterwards. The
// shell owns the NotificationsHub and refreshes it on open and when the app returns to the
// foreground; the guided tour and the silent calendar sync plug in through ShellHooks.
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <array>
#include <functional>
#include <memory>

#include "screens/shell_destinations.h"

class QStackedWidget;

namespace koravel {

class ApiClient;
class AppSidebar;
class HomeShell;
class MoreTab;
class NotificationsHub;

// Work that later features hand to the shell. Every hook may be left empty (it then does nothing).
struct ShellHooks {
    // After the shell's first frame: decide whether to start the guided tour for a new user.
    std::function<void(HomeShell& shell)> maybeStartGuidedTour;
    // Runs the guided tour over the shell; completes when the tour ends.
    std::function<QCoro::Task<>(HomeShell& shell)> runGuidedTour;
    // The silent calendar upkeep (never fails, honours its own minimum interval).
    std::function<void(ApiClient& api)> runAutoSync;
};

struct ShellOptions {
    ShellDestinations destinations = defaultShellDestinations();
    ShellHooks hooks;
    QString webSite;                           // the service's web site ("Hakkımızda")
    std::function<bool(const QUrl&)> openUrl;  // the URL opener; the system's by default
};

class HomeShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int destinationCount = 4;
    static constexpr int moreIndex = 3;

    HomeShell(ApiClient& api, std::function<void()> onLogout, ShellOptions options = {}, QWidget* parent = nullptr);
    ~HomeShell() override;

    NotificationsHub& notifications() const { return *_notifications; }
    int index() const { return _index; }
    const QSet<int>& visited() const { return _visited; }
    // The screen of a destination, or nullptr while it has not been built.
    QWidget* destinationScreen(int index) const { return _screens.at(size_t(index)); }
    AppSidebar* sidebar() const { return _sidebar; }
    MoreTab* moreTab() const;

    void _select(int index);
    // The tour's request to show a destination; resumes once its screen is laid out.
    QCoro::Task<> _goToTabForTour(int index);
    QCoro::Task<> _startGuidedTour();
    void _runAutoSync();
    void _onAppResumed();

    static QString siteFailureMessage(const QString& address);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _build(int index);
    void _onMenuChosen(const QString& key);
    QCoro::Task<> _openPage(ShellPage page, QString title, QString icon);
    QCoro::Task<> _openNotifications();
    void _openSite();

    ApiClient& _api;
    std::function<void()> _onLogout;
    ShellOptions _options;
    std::unique_ptr<NotificationsHub> _notifications;
    std::unique_ptr<ShellContext> _context;
    AppSidebar* _sidebar;
    QStackedWidget* _content;
    std::array<QWidget*, destinationCount> _screens{};
    int _index = 0;
    QSet<int> _visited;
    bool _firstFrameSeen = false;
    bool _tourRunning = false;
};

}  // namespace koravel
