/*
 * Does one unattended upkeep pass with its own short-lived session store and client. It loads the
 * saved session, renews it if there is no access token, and calls the sync function only when the
 * client has a token to work with. Errors stop at a debug line.
 */
#include "calendar/background_refresh.h"

#include "calendar/auto_sync_service.h"
#include "core/api/api_client.h"
#include "core/auth/session_store.h"
#include "core/log.h"

namespace koravel {

namespace {

// A coroutine with by-value parameters, so the tokens live in its own frame while the store is
// being written.
QCoro::Task<> writeBack(SessionStore* store, QString accessToken, std::optional<QString> refreshToken)
{
    co_await store->updateTokens(std::move(accessToken), std::move(refreshToken));
}

}  // namespace

// The two stores are kept by reference and must outlive this object and a pass still in progress.
BackgroundRefreshService::BackgroundRefreshService(QString apiOrigin, SecureStore& secure,
                                                   PreferencesStore& preferences, RunSync runSync) :
    _apiOrigin(std::move(apiOrigin)),
    _secure(secure), _preferences(preferences), _runSync(std::move(runSync))
{
    if (!_runSync)
        _runSync = [](ApiClient& client, std::optional<std::chrono::milliseconds> minInterval) {
            return AutoSyncService::runSilently(client, minInterval);
        };
}

void BackgroundRefreshService::initialize() { }

QCoro::Task<> BackgroundRefreshService::runOnce()
{
    // One flat body without early returns (see session_store.cpp for the g++ 12 mis-resume).
    try {
        SessionStore sessions(_secure, _preferences);
        const SessionRecord session = co_await sessions.load();
        if (session.accessToken || session.refreshToken) {
            ApiClient client(_apiOrigin, session.accessToken, session.refreshToken);
            SessionStore* store = &sessions;
            // The raw pointer holds because `sessions` is declared before `client` and so outlives
            // it in the same frame. Set this before the renewal, whose new tokens would otherwise
            // be lost when the pass ends.
            client.onTokensRefreshed = [store](QString accessToken, std::optional<QString> refreshToken) {
                return writeBack(store, std::move(accessToken), std::move(refreshToken));
            };
            bool ready = session.accessToken.has_value();
            // An outcome other than success skips the sync and leaves the stored session as it is.
            if (!ready) ready = co_await client.tryRefreshSession() == RefreshOutcome::success;
            const std::optional<std::chrono::milliseconds> oneHour = std::chrono::hours(1);
            if (ready) co_await _runSync(client, oneHour);
        }
    } catch (...) {
        // Background work fails silently: nothing shown, a debug line at most.
        qCDebug(lcSync) << "background refresh failed:" << failureKind(std::current_exception());
    }
}

}  // namespace koravel
