#pragma once
// "Şifremi Unuttum" in local mode: the farmer sets a new password right here. The request is signed
// with the key of the local service's data folder (core/local/local_proof.h), which only this user of
// the computer can read. A changed password closes the page with the e-mail as its result.
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class QPushButton;

namespace koravel {

class ApiClient;
class ErrorBox;
class TextField;

class LocalResetScreen : public QWidget {
    Q_OBJECT

public:
    LocalResetScreen(ApiClient& api, QString initialEmail, QString dataDir, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }

    // What the main button does.
    QCoro::Task<> submit() { return _submit(); }

    static QString keyUnreadableMessage();

private:
    QCoro::Task<> _submit();
    void _render();
    void _close();

    ApiClient& _api;
    QString _dataDir;
    TextField* _email;
    TextField* _password;
    TextField* _passwordAgain;
    ErrorBox* _errorBox;
    QPushButton* _submitButton;
    QWidget* _back;

    std::optional<QString> _error;
    bool _busy = false;
};

}  // namespace koravel
