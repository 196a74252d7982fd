#include "app_main.h"

#include <QApplication>
#include <QPointer>
#include <QProcessEnvironment>
#include <functional>

#include "app_start.h"
#include "core/auth/keychain_secure_store.h"
#include "core/local/local_service.h"
#include "core/prefs.h"
#include "calendar/background_refresh.h"
#include "desktop_bus/system_notifier_factory.h"
#include "desktop/desktop_tray.h"
#include "desktop/tray_icon.h"
#include "desktop/tray_system_notifier.h"
#include "screens/shell/root_branches.h"
#include "startup_screen.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// Declared outside the coroutine (g++ 12 and lambdas inside coroutine bodies).
std::function<void(const QString&)> progressOn(QPointer<StartupScreen> screen)
{
    return [screen](const QString& text) {
        if (screen) screen->setProgress(text);
    };
}

// The desktop's notifications: over D-Bus where offered, else as the tray icon's messages (Windows).
std::function<std::unique_ptr<SystemNotifier>()> desktopNotifier(QPointer<DesktopTray> tray)
{
    return [tray] {
        return makeSystemNotifier([tray]() -> std::unique_ptr<SystemNotifier> {
            if (!tray) return nullptr;
            return std::make_unique<TraySystemNotifier>(tray->icon());
        });
    };
}

// The tray icon for the whole run, where the desktop has a tray.
DesktopTray* makeDesktopTray(QWidget* parent)
{
    std::unique_ptr<TrayIcon> icon = makeTrayIcon();
    if (!icon || !parent) return nullptr;
    return new DesktopTray(std::move(icon), parent->window(), {}, {}, parent);
}

}  // namespace

QCoro::Task<QWidget*> appMain(QStringList args, QWidget* parent)
{
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) applyAppTheme(*application);
    StartOptions options;
    options.settings = loadAppSettings(args, QProcessEnvironment::systemEnvironment());

    // Local mode: the service on this computer, started when nothing answers yet, with its progress
    // shown meanwhile. The launcher holds this instance's lease for the whole run (a child of the root).
    // A service that already runs answers at once: the screen appears only when the start takes a while.
    std::unique_ptr<StartupScreen> startup;
    if (options.settings.localService) {
        startup = std::make_unique<StartupScreen>();
        startup->showAfter(std::chrono::milliseconds(400));
    }
    std::unique_ptr<LocalServiceLauncher> localService =
        co_await startLocalServiceIfNeeded(options.settings, progressOn(startup.get()));
    startup.reset();
    options.secureStore = std::make_unique<KeychainSecureStore>();
    options.preferences = std::make_unique<PreferencesStore>();
    options.hooks.initializeBackgroundRefresh = &BackgroundRefreshService::initialize;
    ShellOptions shell;
    shell.webSite = options.settings.webSite;
    DesktopTray* tray = makeDesktopTray(parent);
    shell.tray = tray;
    shell.systemNotifier = desktopNotifier(tray);
    if (localService) shell.localDataDir = localService->setup().dataDir;
    options.branches = appBranches(std::move(shell));
    KoravelApp* root = co_await startApp(std::move(options), parent);
    if (localService && root) localService.release()->setParent(root);
    co_return root;
}

}  // namespace koravel
