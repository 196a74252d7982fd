#pragma once
// KoravelApp: the root. It decides between the sign-in screens and the home shell and is the only
// place where a session begins or ends.
#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace koravel {

class ApiClient;
class SessionStore;
class PageStack;
class TransientMessages;
class KoravelApp;

// `ApiClient.onTokensRefreshed` of the run: writes the tokens of a refresh while their session is
// still the current one; a store that refuses them is reported like a sign-in that was not stored.
QCoro::Task<> storeRefreshedTokens(QPointer<KoravelApp> root, QString accessToken, std::optional<QString> refreshToken);

// What the root shows in each state; the sign-in and shell features provide the real screens.
struct RootBranches {
    std::function<QWidget*(KoravelApp& root)> signedOut;
    std::function<QWidget*(KoravelApp& root)> signedIn;
};

// Platform work the root starts and stops with a session (push messages, background refresh).
// On the desktop these do nothing. Push hooks left empty use the process's PushService; `stopPush`
// is told true after a sign-out and false after an expired session.
struct PlatformHooks {
    std::function<void()> initializeBackgroundRefresh;
    std::function<void()> startPush;
    std::function<QCoro::Task<>(bool signedOut)> stopPush;
};

class KoravelApp : public QWidget {
    Q_OBJECT
public:
    KoravelApp(ApiClient& api, SessionStore& sessionStore, bool initiallyLoggedIn, RootBranches branches,
               PlatformHooks hooks = {}, QWidget* parent = nullptr);

    ApiClient& api;
    SessionStore& sessionStore;
    const bool initiallyLoggedIn;

    bool loggedIn() const { return _loggedIn; }
    PageStack* pageStack() const { return _pageStack; }
    TransientMessages* messages() const { return _messages; }

    // Callbacks of the sign-in screens.
    QCoro::Task<> onLoggedIn(QString accessToken, std::optional<QString> refreshToken, bool rememberMe, QString email);
    QCoro::Task<> onRegistered(QString accessToken, std::optional<QString> refreshToken, bool rememberMe,
                                QString email);
    // The home shell's sign-out and the account deletion call this with `expired` false.
    QCoro::Task<> endSession(bool expired = false);

    static QString sessionExpiredMessage();
    static QString sessionNotStoredMessage();

signals:
    void loggedInChanged(bool loggedIn);

private:
    QCoro::Task<bool> _persistSession(QString email, std::optional<QString> refreshToken, bool rememberMe,
                                      QString accessToken);
    void _warnSessionNotStored();
    void _syncBackgroundRefresh(bool signedIn);

    friend QCoro::Task<> storeRefreshedTokens(QPointer<KoravelApp>, QString, std::optional<QString>);

    QCoro::Task<> _signIn(QString accessToken, std::optional<QString> refreshToken, bool rememberMe, QString email,
                          bool closePagesAbove);
    void _setLoggedIn(bool loggedIn);

    RootBranches _branches;
    PlatformHooks _hooks;
    bool _loggedIn;
    bool _endingSession = false;
    PageStack* _pageStack;
    TransientMessages* _messages;
};

}  // namespace koravel
