#pragma once
// The sign-in screen: what a signed-out user sees. A successful sign-in goes to the root through
// `onLoggedIn`; the registration and reset pages open over it.
#include <QWidget>
#include <QCoro/QCoroTask>

#include "screens/sign_in/sign_in_callbacks.h"

class QCheckBox;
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
                QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    bool resetSuggested() const { return _resetSuggested; }

    // What the main button does.
    QCoro::Task<> submit() { return _submit(); }

private:
    QCoro::Task<> _submit();

private:
    QCoro::Task<> _fillLastEmail();
    void _openRegistration();
    void _openReset();
    void _render();

    ApiClient& _api;
    SessionStore& _sessionStore;
    SessionStarted _onLoggedIn;
    SessionStarted _onRegistered;

    TextField* _email;
    TextField* _password;
    QCheckBox* _rememberMe;
    ErrorBox* _errorBox;
    QPushButton* _resetByMail;
    QPushButton* _submitButton;
    QPushButton* _forgot;
    QPushButton* _register;

    std::optional<QString> _error;
    bool _resetSuggested = false;
    bool _busy = false;
};

}  // namespace koravel
