#pragma once
// "Hesabı Sil": the password and a typed "SİL" confirm the permanent deletion of the account and
// every record of its farm. After the service deleted it, the root ends the session as for a sign-out.
#include "ui_kit/page.h"
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace koravel {

class ApiClient;
class ConfirmDialog;
class TextField;

class DeleteAccountScreen : public Page {
    Q_OBJECT
public:
    // Stops the push service; `unregister` false: this is not a user sign-out.
    using StopPush = std::function<QCoro::Task<>(bool unregister)>;

    // `onDeleted` ends the session (the shell's sign-out); `stopPush` is the process's push service
    // unless a test gives another.
    DeleteAccountScreen(ApiClient& api, std::function<void()> onDeleted, StopPush stopPush = {},
                        QWidget* parent = nullptr);

    // The typed confirmation, trimmed and upper-cased by the language-independent Unicode rules,
    // is "SİL" or "SIL" (so "sil", "Sil", "sıl" pass too).
    static bool isConfirmed(const QString& text);

    // What the delete button does.
    QCoro::Task<> submit() { return _submit(); }

    bool busy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    TextField* passwordField() const { return _password; }
    TextField* confirmationField() const { return _confirmation; }
    QPushButton* deleteButton() const { return _deleteButton; }

    static QString deletedItemsHeading();
    static QStringList deletedItems();

private:
    QCoro::Task<> _submit();
    void _render();

    ApiClient& _api;
    std::function<void()> _onDeleted;
    StopPush _stopPush;
    TextField* _password;
    TextField* _confirmation;
    QLabel* _errorBox;
    QPushButton* _deleteButton;
    std::optional<QString> _error;
    bool _busy = false;
};

}  // namespace koravel
