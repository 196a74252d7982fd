#pragma once
// The periodic background job of mobile platforms: renew the session and run the reminder upkeep
// while the app is closed. The desktop has no background scheduler, so `initialize` registers
// nothing; `runOnce` still works when called, which is how it is tested.
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace koravel {

class ApiClient;
class PreferencesStore;
class SecureStore;

class BackgroundRefreshService {
public:
    using RunSync = std::function<QCoro::Task<>(ApiClient& client, std::optional<std::chrono::milliseconds>)>;

    // `runSync` is AutoSyncService::runSilently unless a test gives another.
    BackgroundRefreshService(QString apiOrigin, SecureStore& secure, PreferencesStore& preferences,
                             RunSync runSync = {});

    // Completes at once: no background task exists on the desktop.
    static void initialize();

    // Loads the session, renews the access token when only a refresh token survived (renewed tokens
    // are written back), then runs the reminder upkeep with a one-hour interval. Never fails.
    QCoro::Task<> runOnce();

private:
    QString _apiOrigin;
    SecureStore& _secure;
    PreferencesStore& _preferences;
    RunSync _runSync;
};

}  // namespace koravel
