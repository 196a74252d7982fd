#include "app_main.h"

#include <QApplication>
#include <QProcessEnvironment>

#include "app_start.h"
#include "core/auth/keychain_secure_store.h"
#include "core/prefs.h"
#include "calendar/background_refresh.h"
#include "screens/shell/root_branches.h"
#include "ui_kit/theme.h"

namespace koravel {

QCoro::Task<QWidget*> appMain(QStringList args, QWidget* parent)
{
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) applyAppTheme(*application);
    StartOptions options;
    options.settings = loadAppSettings(args, QProcessEnvironment::systemEnvironment());
    options.secureStore = std::make_unique<KeychainSecureStore>();
    options.preferences = std::make_unique<PreferencesStore>();
    options.hooks.initializeBackgroundRefresh = &BackgroundRefreshService::initialize;
    ShellOptions shell;
    shell.webSite = options.settings.webSite;
    options.branches = appBranches(std::move(shell));
    co_return co_await startApp(std::move(options), parent);
}

}  // namespace koravel
