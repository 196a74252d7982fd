#pragma once
// The registration page, opened over the sign-in screen. A new account goes to the root through
// `onRegistered`, which closes this page and shows the home shell.
#include <QWidget>
#include <QCoro/QCoroTask>

#include "screens/sign_in/sign_in_callbacks.h"

class QPushButton;

namespace koravel {

class ApiClient;
class TextField;
class ErrorBox;

class RegisterScreen : public QWidget {
    Q_OBJECT

public:
    RegisterScreen(ApiClient& api, SessionStarted onRegistered, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }

    // What the main button does.
    QCoro::Task<> submit() { return _submit(); }

private:
    QCoro::Task<> _submit();

private:
    void _render();
    void _close();

    ApiClient& _api;
    SessionStarted _onRegistered;

    TextField* _username;
    TextField* _farmName;
    TextField* _email;
    TextField* _password;
    TextField* _passwordAgain;
    ErrorBox* _errorBox;
    QPushButton* _submitButton;
    QPushButton* _haveAccount;
    QWidget* _back;

    std::optional<QString> _error;
    bool _busy = false;
};

}  // namespace koravel
