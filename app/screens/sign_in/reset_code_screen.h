#pragma once
// "Kod ile yeni şifre": the six-digit code a farm server mailed, and the new password twice. Opened
// from the reset request page, after a code was sent or for a farmer who already has one. A changed
// password closes the page with the e-mail as its result.
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class QPushButton;

namespace koravel {

class ApiClient;
class ErrorBox;
class TextField;

class ResetCodeScreen : public QWidget {
    Q_OBJECT

public:
    // `sentMessage`: the service's sentence about the mail just sent, shown above the fields.
    ResetCodeScreen(ApiClient& api, QString email, std::optional<QString> sentMessage, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }

    // What the main button does.
    QCoro::Task<> submit() { return _submit(); }

    static QString spamHelpText();

private:
    QCoro::Task<> _submit();
    void _render();
    void _close();

    ApiClient& _api;
    QString _email;
    TextField* _code;
    TextField* _password;
    TextField* _passwordAgain;
    ErrorBox* _errorBox;
    QPushButton* _submitButton;
    QWidget* _back;

    std::optional<QString> _error;
    bool _busy = false;
};

}  // namespace koravel
