/*
 * Switches one window between a signed-out and a signed-in first page and carries each session
 * from sign-in to its end. Sign-in saves the session, hands the tokens to the client, then swaps
 * the page; ending one runs the other way, with the client emptied before the store is cleared and
 * the page swapped last. Both paths are coroutines, so state read before an await may be stale
 * after it, and they check a ticket before they touch the window again. The client reports an
 * expired session through a callback bound here, while refreshed tokens arrive through a free
 * function that holds the window weakly.
 */
#include "app_root.h"

#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/auth/session_store.h"
#include "core/load_ticket.h"
#include "notifications/push_service.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

using namespace std::chrono_literals;

namespace {

// Ends the session without waiting: ApiClient does not await its callback.
void endExpiredSession(QPointer<KoravelApp> root)
{
    // The returned task is dropped on purpose: QCoro tasks start at once and run on without being
    // awaited.
    if (root) root->endSession(true);
}

// False as well once the client is gone, so a late caller needs no separate null check.
bool sameSession(QPointer<ApiClient> api, quint64 session) { return api && api->sessionGeneration() == session; }

// The process's push service unless the caller gives its own hooks; on the desktop both complete at once.
void startSharedPush() { PushService::shared().start(); }
QCoro::Task<> stopSharedPush(bool signedOut) { return PushService::shared().stop(signedOut); }

}  // namespace

QCoro::Task<> storeRefreshedTokens(QPointer<KoravelApp> root, QString accessToken, std::optional<QString> refreshToken)
{
    if (!root) co_return;
    const QPointer<ApiClient> api(&root->api);
    // The generation is read now, before the await, so a sign-in or sign-out during the write
    // makes the predicate false and the old tokens are not kept for the new session.
    const std::function<bool()> stillCurrent = std::bind(&sameSession, api, root->api.sessionGeneration());
    SessionStore* store = &root->sessionStore;
    bool stored = true;
    try {
        co_await store->updateTokens(accessToken, refreshToken, stillCurrent);
    } catch (const SessionStoreException&) {
        stored = false;  // the new tokens stay in use for this run
    }
    // The root is tested again because it may have been destroyed during the await. A session that
    // has been replaced gets no warning about its predecessor's tokens.
    if (!stored && root && stillCurrent()) root->_warnSessionNotStored();
}

QString KoravelApp::sessionExpiredMessage()
{
    return QStringLiteral("Oturum süresi doldu. Lütfen tekrar giriş yapın.");
}

QString KoravelApp::sessionNotStoredMessage()
{
    return QStringLiteral("Oturum cihazda saklanamadı — uygulamayı kapatınca tekrar giriş yapmanız gerekebilir.");
}

// `api` and `sessionStore` are held by reference and must outlive the calls made through them. The
// page stack and messages exist before a branch is called, because the branch receives this
// half-built root and may use both. The first page is set directly, so `loggedInChanged` is not
// emitted for the initial state.
KoravelApp::KoravelApp(ApiClient& api_, SessionStore& sessionStore_, bool initiallyLoggedIn_, RootBranches branches,
                       PlatformHooks hooks, QWidget* parent) :
    QWidget(parent),
    api(api_), sessionStore(sessionStore_), initiallyLoggedIn(initiallyLoggedIn_), _branches(std::move(branches)),
    _hooks(std::move(hooks)), _loggedIn(initiallyLoggedIn_), _pageStack(new PageStack(this))
{
    if (!_hooks.startPush) _hooks.startPush = &startSharedPush;
    if (!_hooks.stopPush) _hooks.stopPush = &stopSharedPush;
    setObjectName(QStringLiteral("koravelApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pageStack);
    _messages = new TransientMessages(this);

    api.onSessionExpired = std::bind(&endExpiredSession, QPointer<KoravelApp>(this));
    _pageStack->setFirstPage(_loggedIn ? _branches.signedIn(*this) : _branches.signedOut(*this));
    _syncBackgroundRefresh(initiallyLoggedIn);
}

// The flag changes first, so the new page and the signal's receivers already read the new state
// from `loggedIn()`.
void KoravelApp::_setLoggedIn(bool loggedIn)
{
    _loggedIn = loggedIn;
    _pageStack->setFirstPage(loggedIn ? _branches.signedIn(*this) : _branches.signedOut(*this));
    emit loggedInChanged(loggedIn);
}

// Turns a store failure into false so that sign-in can go on without a saved session; other
// exceptions still reach the caller.
QCoro::Task<bool> KoravelApp::_persistSession(QString email, std::optional<QString> refreshToken, bool rememberMe,
                                              QString accessToken)
{
    try {
        co_await sessionStore.saveSession(accessToken, email, refreshToken, rememberMe);
    } catch (const SessionStoreException&) {
        co_return false;
    }
    co_return true;
}

void KoravelApp::_warnSessionNotStored() { _messages->show(this, sessionNotStoredMessage(), 6s); }

// With `signedIn` false only the refresh hook runs; stopping push is left to `endSession`, which
// has to await it.
void KoravelApp::_syncBackgroundRefresh(bool signedIn)
{
    if (_hooks.initializeBackgroundRefresh) _hooks.initializeBackgroundRefresh();
    if (signedIn && _hooks.startPush) _hooks.startPush();
}

QCoro::Task<> KoravelApp::onLoggedIn(QString accessToken, std::optional<QString> refreshToken, bool rememberMe,
                                      QString email)
{
    return _signIn(accessToken, refreshToken, rememberMe, email, false);
}

QCoro::Task<> KoravelApp::onRegistered(QString accessToken, std::optional<QString> refreshToken, bool rememberMe,
                                        QString email)
{
    return _signIn(accessToken, refreshToken, rememberMe, email, true);
}

// Saving comes first, but its failure only delays a warning: the tokens still go to the client and
// the session lasts for this run. The client must have them before the signed-in page is built,
// since that page may start calls at once.
QCoro::Task<> KoravelApp::_signIn(QString accessToken, std::optional<QString> refreshToken, bool rememberMe,
                                  QString email, bool closePagesAbove)
{
    const LoadTicket t(this);
    const bool stored = co_await _persistSession(email, refreshToken, rememberMe, accessToken);
    if (!t) co_return;
    api.setTokens(accessToken, refreshToken);
    // Pages stacked above the first would otherwise still cover the home page set next.
    if (closePagesAbove) _pageStack->popToFirst();
    _setLoggedIn(true);
    _syncBackgroundRefresh(true);
    if (!stored) _warnSessionNotStored();
}

// With `expired` true, push is stopped with false, no logout is sent and a 4-second message
// follows. With false, push is stopped with true, the logout call is made and no message appears.
// A second call during the first returns at once, without waiting for the end.
QCoro::Task<> KoravelApp::endSession(bool expired)
{
    if (_endingSession) co_return;  // several refused calls may report the same end
    _endingSession = true;
    const LoadTicket t(this);
    ApiClient* client = &api;
    SessionStore* store = &sessionStore;
    // The client lets go of the session first: a refresh or a retry still under way for it is
    // dropped instead of putting tokens back after the store was cleared.
    const std::optional<QString> refreshToken = client->refreshToken();
    client->clearTokens();
    if (_hooks.stopPush) co_await _hooks.stopPush(!expired);
    if (!expired && t) co_await client->logout(refreshToken);
    if (t) co_await store->clear(expired);
    if (!t) co_return;
    _endingSession = false;
    _syncBackgroundRefresh(false);
    _pageStack->popToFirst();
    _setLoggedIn(false);
    if (expired) _messages->show(this, sessionExpiredMessage(), 4s);
}

}  // namespace koravel
