/*
 * Restores the saved session, builds the client and root window around it, and returns the root
 * without waiting for the network. The services are first held by one local owner and then handed
 * to the root as a child object. When only a refresh token was saved, a renewal is started
 * unawaited, and a rejected one ends the session through the client's expiry callback.
 */
#include "app_start.h"

#include "core/api/api_client.h"
#include "core/auth/secure_store.h"
#include "core/auth/session_store.h"
#include "core/log.h"
#include "core/prefs.h"

namespace koravel {

namespace {

// Owns the run's services; a child of the root so they live exactly as long as it.
class AppServices : public QObject {
public:
    // Members are destroyed in reverse order, so keep this one: the session store refers to the
    // two stores above it and has to go before them.
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<SessionStore> sessionStore;
    std::unique_ptr<ApiClient> api;
};

// An empty string counts as no token.
bool present(const std::optional<QString>& token) { return token && !token->isEmpty(); }

}  // namespace

// Only a rejected renewal ends the session; after other outcomes the tokens stay for a later try.
// The weak client pointer also stands guard for `sessionStore`, since both belong to the same
// owner and die together.
QCoro::Task<> refreshInBackground(ApiClient* api, SessionStore* sessionStore)
{
    QPointer<ApiClient> client(api);
    const quint64 session = api->sessionGeneration();
    try {
        const RefreshOutcome outcome = co_await api->tryRefreshSession();
        // A session that ended (or was replaced) meanwhile is not this renewal's to end.
        if (!client || outcome != RefreshOutcome::rejected || client->sessionGeneration() != session) co_return;
        client->clearTokens();
        co_await sessionStore->clear(true);
        if (!client) co_return;
        if (client->onSessionExpired) client->onSessionExpired();
    } catch (...) {
        // Background work fails silently.
        qCDebug(lcSession) << "background renewal failed:" << failureKind(std::current_exception());
    }
}

QCoro::Task<KoravelApp*> startApp(StartOptions options, QWidget* parent)
{
    auto services = std::make_unique<AppServices>();
    services->secureStore = std::move(options.secureStore);
    services->preferences = std::move(options.preferences);
    services->sessionStore = std::make_unique<SessionStore>(*services->secureStore, *services->preferences);

    SessionRecord session;
    try {
        session = co_await services->sessionStore->load();
    } catch (...) {
        // An unreadable store means starting signed out, not failing to start.
        qCDebug(lcSession) << "stored session not read:" << failureKind(std::current_exception());
        session = SessionRecord{};
    }

    services->api = std::make_unique<ApiClient>(options.settings.apiOrigin, session.accessToken, session.refreshToken,
                                                options.timings);
    services->api->lastRefreshOutcome = RefreshOutcome::rejected;

    // A refresh token alone is enough: with no access token and refresh token "r" this is true, so
    // the home page shows while the renewal below is under way.
    const bool initiallyLoggedIn = present(session.accessToken) || present(session.refreshToken);
    // The hooks are copied, not moved, because they are used again below.
    auto* root = new KoravelApp(*services->api, *services->sessionStore, initiallyLoggedIn, std::move(options.branches),
                                options.hooks, parent);
    ApiClient* api = services->api.get();
    SessionStore* store = services->sessionStore.get();
    services.release()->setParent(root);
    // Must be set before the renewal starts, or the tokens it brings would not be written to the
    // store.
    api->onTokensRefreshed = std::bind_front(&storeRefreshedTokens, QPointer<KoravelApp>(root));

    if (!present(session.accessToken) && present(session.refreshToken)) refreshInBackground(api, store);
    if (options.hooks.initializeBackgroundRefresh) options.hooks.initializeBackgroundRefresh();
    co_return root;
}

}  // namespace koravel
