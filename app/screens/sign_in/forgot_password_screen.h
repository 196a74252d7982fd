#pragma once
// The password-reset request page of a farm server, opened over the sign-in screen: idle -> busy ->
// sent (field locked, the button returns to the sign-in) or idle with an error. A server that mails
// codes moves on to the code step ("Kod ile yeni şifre", ResetCodeScreen), which a farmer who already
// has a code can open at once; one without mail says whom to ask and offers no code step. A password
// changed in the code step closes this page with the e-mail as its result.
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class QLabel;
class QPushButton;

namespace koravel {

class ApiClient;
class TextField;

class ForgotPasswordScreen : public QWidget {
    Q_OBJECT

public:
    ForgotPasswordScreen(ApiClient& api, QString initialEmail, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    std::optional<QString> sentMessage() const { return _sent; }

    static QString sentHelpText();
    // What the main button does.
    QCoro::Task<> submit() { return _submit(); }

private:
    QCoro::Task<> _submit();
    QCoro::Task<> _openCodeStep(std::optional<QString> sentMessage);

private:
    void _onMainButton();
    void _onCodeStep();
    void _render();

    ApiClient& _api;
    TextField* _email;
    QLabel* _sentLabel;
    QLabel* _sentHelp;
    QLabel* _errorLabel;
    QPushButton* _mainButton;
    QPushButton* _codeStepButton;

    std::optional<QString> _error;
    std::optional<QString> _sent;
    bool _mail = true;  // until the server says it sends none
    bool _busy = false;
};

}  // namespace koravel
