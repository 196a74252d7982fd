#pragma once
// Confirmation dialogs ("Vazgeç" and an action button), awaited by coroutines without a nested
// event loop: the dialog opens window-modal and the caller resumes from the main loop.
#include <QCoro/QCoroTask>
#include <QDialog>

class QPushButton;

namespace koravel {

struct Confirmation {
    QString title;
    QString message;
    QString actionLabel;
    bool destructive = false;  // the action button in the error colour, "Vazgeç" the default
};

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const Confirmation& confirmation, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* actionButton() const { return _action; }

private:
    QPushButton* _cancel;
    QPushButton* _action;
};

// Shows the dialog over `parent` and gives true when the action was chosen; false for "Vazgeç",
// Esc, closing the dialog, or the dialog being destroyed with its parent. The result always
// arrives from the event loop, never from inside the click that produced it.
QCoro::Task<bool> confirmAction(QWidget* parent, Confirmation confirmation);

// Opens `dialog` window-modal and gives true when it was accepted; false when it was rejected,
// closed or destroyed. Same guarantees as confirmAction; the caller keeps ownership.
QCoro::Task<bool> awaitDialog(QDialog* dialog);

}  // namespace koravel
