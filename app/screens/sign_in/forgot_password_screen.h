#pragma once
// The password-reset request page, opened over the sign-in screen: idle -> busy -> sent (field
// locked, the button returns to the sign-in) or idle with an error.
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

private:
    void _onMainButton();
    void _render();

    ApiClient& _api;
    TextField* _email;
    QLabel* _sentLabel;
    QLabel* _sentHelp;
    QLabel* _errorLabel;
    QPushButton* _mainButton;

    std::optional<QString> _error;
    std::optional<QString> _sent;
    bool _busy = false;
};

}  // namespace koravel
