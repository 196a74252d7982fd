/*
 * Builds the confirmation dialog and turns the end of a dialog into a value a coroutine can await.
 * Both confirmAction and awaitDialog wait on a DialogResult, which connects to the dialog's
 * signals, opens it and suspends the caller. The first signal, finished or destroyed, records the
 * answer and queues the resumption on the application object. confirmAction deletes its own dialog
 * afterwards, whereas awaitDialog leaves that to its caller.
 */
#include "ui_kit/confirm_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <coroutine>
#include <memory>

#include "ui_kit/theme.h"

namespace koravel {

ConfirmDialog::ConfirmDialog(const Confirmation& confirmation, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(confirmation.title);
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);

    auto* title = new QLabel(confirmation.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("confirmTitle"));
    title->setFont(uiFont(18, QFont::Bold));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(12);

    auto* message = new QLabel(confirmation.message, this);
    message->setTextFormat(Qt::PlainText);
    message->setObjectName(QStringLiteral("confirmMessage"));
    message->setFont(uiFont(14));
    message->setWordWrap(true);
    QPalette pal = message->palette();
    pal.setColor(QPalette::WindowText, theme::mutedText);
    message->setPalette(pal);
    message->setVisible(!confirmation.message.isEmpty());
    column->addWidget(message);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _cancel = new QPushButton(tr("Vazgeç"), this);
    _cancel->setObjectName(QStringLiteral("confirmCancel"));
    setButtonKind(_cancel, ButtonKind::Text);
    _action = new QPushButton(confirmation.actionLabel, this);
    _action->setObjectName(QStringLiteral("confirmAction"));
    setButtonKind(_action, confirmation.destructive ? ButtonKind::Danger : ButtonKind::Filled);
    for (QPushButton* b : {_cancel, _action}) {
        b->setMinimumWidth(96);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    // Enter must never destroy data by accident: a destructive action is chosen only explicitly.
    QPushButton* preferred = confirmation.destructive ? _cancel : _action;
    preferred->setDefault(true);
    // A focused push button in a dialog normally takes Enter ahead of the default one, so focus
    // has to sit on the same button.
    preferred->setFocus();

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_action, &QPushButton::clicked, this, &QDialog::accept);
    setFixedWidth(440);
}

namespace {

// Suspends until the dialog finishes or is destroyed, then resumes the awaiting coroutine from a
// queued call, so the caller never runs inside the dialog's own signal handling.
class DialogResult {
public:
    explicit DialogResult(QDialog* dialog) : _dialog(dialog) { }

    // A dialog that is already gone means no suspension: await_resume() then returns the initial
    // false.
    bool await_ready() const noexcept { return _dialog.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Shared by the copies of settle held in both connections. An accepted dialog that is
        // deleted later emits finished and then destroyed, and a second resume of the same
        // coroutine would be undefined behaviour.
        auto settled = std::make_shared<bool>(false);
        auto settle = [this, waiting, settled](bool accepted) {
            if (*settled) return;  // `this` may be gone once settled
            *settled = true;
            // Writing through this is valid here because the awaiter lives in the suspended
            // coroutine's frame, which continues only after the queued call below.
            _accepted = accepted;
            QMetaObject::invokeMethod(
                qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        // Both connections are made before open(), so no outcome can be missed. Using qApp as the
        // context keeps them independent of the dialog's parent.
        QObject::connect(_dialog, &QDialog::finished, qApp,
                         [settle](int result) { settle(result == QDialog::Accepted); });
        QObject::connect(_dialog, &QObject::destroyed, qApp, [settle] { settle(false); });
        _dialog->open();
    }

    bool await_resume() const noexcept { return _accepted; }

private:
    QPointer<QDialog> _dialog;
    bool _accepted = false;
};

}  // namespace

QCoro::Task<bool> confirmAction(QWidget* parent, Confirmation confirmation)
{
    // The parameter is taken by value and so lives in the coroutine's frame, independent of the
    // caller's object. The QPointer shows after the wait whether the dialog went away with its
    // parent.
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(confirmation, parent);
    const bool accepted = co_await DialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return accepted;
}

QCoro::Task<bool> awaitDialog(QDialog* dialog)
{
    // The raw pointer may dangle once the wait ends, so it is not touched again; a caller that
    // needs the dialog afterwards should hold a QPointer, as chooseFromSheet does.
    const bool accepted = co_await DialogResult(dialog);
    co_return accepted;
}

}  // namespace koravel
