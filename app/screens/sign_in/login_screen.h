#pragma once
// The sign-in screen: what a signed-out user sees. A successful sign-in goes to the root through
// `onLoggedIn`; the registration and reset pages open over it. In local mode (`localDataDir`, the
// local service's data folder) "Şifremi unuttum" sets a new password right away (LocalResetScreen);
// otherwise it asks the server for a mailed code (ForgotPasswordScreen). A changed password comes
// back here with its e-mail filled in and a note.
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

#include "screens/sign_in/sign_in_callbacks.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace koravel {

class ApiClient;
class SessionStore;
class TextField;
class ErrorBox;

class LoginScreen : public QWidget {
    Q_OBJECT

public:
    LoginScreen(ApiClient& api, SessionStore& sessionStore, SessionStarted onLoggedIn, SessionStarted onRegistered,
                std::optional<QString> localDataDir = std::nullopt, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    bool resetSuggested() const { return _resetSuggested; }
    std::optional<QString> notice() const { return _notice; }

    // What the main button does.
    QCoro::Task<> submit() { return _submit(); }

private:
    QCoro::Task<> _submit();

private:
    QCoro::Task<> _fillLastEmail();
    void _openRegistration();
    void _openReset();
    QCoro::Task<> _reset();
    void _render();

    ApiClient& _api;
    SessionStore& _sessionStore;
    SessionStarted _onLoggedIn;
    SessionStarted _onRegistered;

    TextField* _email;
    TextField* _password;
    QCheckBox* _rememberMe;
    ErrorBox* _errorBox;
    QLabel* _noticeLabel;
    QPushButton* _resetByMail;
    QPushButton* _submitButton;
    QPushButton* _forgot;
    QPushButton* _register;

    std::optional<QString> _localDataDir;
    std::optional<QString> _error;
    std::optional<QString> _notice;  // after a password change
    bool _resetSuggested = false;
    bool _busy = false;
};

}  // namespace koravel
