#pragma once
// Start-up: restore the session, build the one ApiClient, show the root, renew an expired
// access token in the background.
#include <QCoro/QCoroTask>
#include <memory>

#include "app_root.h"
#include "core/api/transport.h"
#include "core/settings.h"

namespace koravel {

class SecureStore;
class PreferencesStore;

struct StartOptions {
    AppSettings settings;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<PreferencesStore> preferences;
    RootBranches branches;
    PlatformHooks hooks;
    TransportTimings timings;
};

// The root owns everything it is given; it is parented to `parent`.
QCoro::Task<KoravelApp*> startApp(StartOptions options, QWidget* parent);

// Renewal at launch when only the refresh token survived.
QCoro::Task<> refreshInBackground(ApiClient* api, SessionStore* sessionStore);

}  // namespace koravel
