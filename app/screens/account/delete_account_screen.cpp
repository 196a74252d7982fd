/*
 * Builds the account deletion form and carries the deletion through. The constructor lays out the
 * list of what is lost, the two checked fields, the error box and the button, whose click starts
 * _submit. That coroutine validates the fields, asks once more in a dialog, sends the password to
 * the service, stops push and then calls the callback that ends the session. _busy and _error hold
 * the state of the attempt, and _render copies them to the widgets, so it has to follow a change
 * to either.
 */
#include "screens/account/delete_account_screen.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "notifications/push_service.h"
#include "screens/sign_in/sign_in_failure.h"  // failures read as on the sign-in screens
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/card.h"
#include "ui_kit/text_field.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// The frame is returned without a parent; it gets one, and with it an owner, when the caller adds
// it to the page's column.
QFrame* card(const QString& objectName)
{
    auto* frame = new Card;
    frame->setObjectName(objectName);
    return frame;
}

// A plain function that fits StopPush. The shared service is looked up when this is called, not
// when the screen is built.
QCoro::Task<> stopSharedPush(bool unregister) { return PushService::shared().stop(unregister); }

}  // namespace

QString DeleteAccountScreen::deletedItemsHeading()
{
    return tr("Hesabınızı sildiğinizde geri alınamaz şekilde şunlar silinir:");
}

// Each string becomes one bullet label in the constructor, so a new entry needs no layout change.
QStringList DeleteAccountScreen::deletedItems()
{
    return {tr("Kullanıcı hesabınız ve bildirim ayarlarınız"), tr("Tüm hayvan kayıtları ve soy bilgileri"),
            tr("Üreme olayları, aşı ve vitamin kayıtları"), tr("Süt verimi, gider ve aylık özet kayıtları")};
}

bool DeleteAccountScreen::isConfirmed(const QString& text)
{
    // QString::toUpper follows the Unicode default mapping, whatever the locale: "i" and "ı" -> "I".
    const QString typed = text.trimmed().toUpper();
    // Two spellings are needed because the mapping keeps the typed letter's kind: "SİL" stays as
    // it is, while " sil " is trimmed and becomes "SIL". Empty text matches neither.
    return typed == QStringLiteral("SİL") || typed == QStringLiteral("SIL");
}

DeleteAccountScreen::DeleteAccountScreen(ApiClient& api, std::function<void()> onDeleted, StopPush stopPush,
                                         QWidget* parent) :
    Page(tr("Hesabı Sil"), QStringLiteral("deleteAccountScreen"), parent),
    _api(api), _onDeleted(std::move(onDeleted)), _stopPush(std::move(stopPush))
{
    // _submit calls its copy of _stopPush without testing it, and calling an empty std::function
    // throws, so the default is filled in here.
    if (!_stopPush) _stopPush = &stopSharedPush;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QFrame* info = card(QStringLiteral("deleteAccountInfo"));
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(20, 18, 20, 18);
    infoColumn->setSpacing(8);
    auto* heading = new QLabel(deletedItemsHeading());
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("deleteAccountHeading"));
    heading->setWordWrap(true);
    setTextRole(heading, TextRole::Emphasis);
    infoColumn->addWidget(heading);
    for (const QString& item : deletedItems()) {
        auto* line = new QLabel(QStringLiteral("• ") + item);
        line->setObjectName(QStringLiteral("deleteAccountItem"));
        line->setWordWrap(true);
        setTextRole(line, TextRole::Body);
        infoColumn->addWidget(line);
    }
    column->addWidget(info);

    QFrame* form = card(QStringLiteral("deleteAccountForm"));
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(20, 20, 20, 20);
    formColumn->setSpacing(16);
    _password = new TextField(tr("Şifreniz"), QStringLiteral("lock"));
    _password->input()->setObjectName(QStringLiteral("deleteAccountPassword"));
    _password->input()->setEchoMode(QLineEdit::Password);  // always masked: no eye button here
    // A rule returns the message to show, or nullopt when the text is accepted. The password is
    // not trimmed, so one made of spaces passes and is sent as typed.
    _password->setRule([](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return QObject::tr("Şifre gerekli");
        return std::nullopt;
    });
    formColumn->addWidget(_password);
    _confirmation = new TextField(tr("Onaylamak için SİL yazın"), QStringLiteral("warning"));
    _confirmation->input()->setObjectName(QStringLiteral("deleteAccountConfirmation"));
    _confirmation->setRule([](const QString& text) -> std::optional<QString> {
        if (!isConfirmed(text)) return QObject::tr("SİL yazarak onaylayın");
        return std::nullopt;
    });
    formColumn->addWidget(_confirmation);

    _errorBox = new QLabel;
    _errorBox->setObjectName(QStringLiteral("deleteAccountError"));
    _errorBox->setTextFormat(Qt::PlainText);  // the service's message, never markup
    _errorBox->setWordWrap(true);
    _errorBox->setAlignment(Qt::AlignCenter);
    _errorBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(_errorBox, TextRole::ErrorBox);
    _errorBox->setAccessibleName(tr("Hata"));
    formColumn->addWidget(_errorBox);

    _deleteButton = new QPushButton;
    _deleteButton->setObjectName(QStringLiteral("deleteAccountButton"));
    // The colours of an action that cannot be undone, here and on the dialog's "Evet, sil".
    setButtonKind(_deleteButton, ButtonKind::Irreversible);
    _deleteButton->setAutoDefault(false);  // Enter in the fields does not submit
    formColumn->addWidget(_deleteButton);
    column->addWidget(form);
    column->addStretch(1);
    setContent(content, Width::Form);

    connect(_deleteButton, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    // Focus given to the page lands in the password field.
    setFocusProxy(_password->input());
    // Comes last because _render uses the error box and the button, which must exist by then.
    _render();
}

void DeleteAccountScreen::_render()
{
    _errorBox->setText(_error.value_or(QString()));
    _errorBox->setAccessibleDescription(_error.value_or(QString()));
    // Hidden without an error, so the empty box takes no room in the form.
    _errorBox->setVisible(_error.has_value());
    _deleteButton->setEnabled(!_busy);
    _deleteButton->setText(_busy ? tr("Hesap siliniyor…") : tr("Hesabımı Kalıcı Olarak Sil"));
}

QCoro::Task<> DeleteAccountScreen::_submit()
{
    // submit() is public and can be called while the button is disabled, so the state is checked
    // here too.
    if (_busy) co_return;
    // Both results are stored before they are tested. Joined directly with ||, a missing password
    // would skip the confirmation's rule.
    const bool passwordMissing = _password->validate().has_value();
    const bool unconfirmed = _confirmation->validate().has_value();
    if (passwordMissing || unconfirmed) co_return;

    const LoadTicket t(this);
    auto* dialog = new ConfirmDialog({.title = tr("Hesabınız silinsin mi?"),
                                      .message = tr("Bu işlem geri alınamaz. Hesabınız ve çiftliğinizdeki tüm "
                                                    "kayıtlar kalıcı olarak silinecek."),
                                      .actionLabel = tr("Evet, sil"),
                                      .destructive = true},
                                     this);
    setButtonKind(dialog->actionButton(), ButtonKind::Irreversible);
    // The dialog is a child of this screen and may be destroyed while the answer is awaited. The
    // QPointer then turns null, and deleting null does nothing.
    const QPointer<ConfirmDialog> asked(dialog);
    const bool confirmed = co_await awaitDialog(dialog);
    if (!t) co_return;
    delete asked.data();  // answered: the result came from the event loop, not from inside the dialog
    // _busy is still false while the dialog is open, so another call may have got as far as its
    // own dialog. Testing again lets the first confirmed one send and ends the other.
    if (!confirmed || _busy) co_return;

    _busy = true;
    _error.reset();
    _render();
    // Kept outside the screen: once the service has deleted the account the session ends even if
    // this page was closed meanwhile.
    const QString password = _password->text();
    // Reading _api later would go through the screen, so its address is taken now. The client
    // itself must outlive the request.
    ApiClient* api = &_api;
    const StopPush stopPush = _stopPush;
    const std::function<void()> onDeleted = _onDeleted;
    Outcome<void> done = co_await attempt(api->auth().deleteAccount(password));
    if (done) {
        // Reached after a successful deletion alone: a refused password leaves push running and
        // the session open.
        done = co_await attempt(stopPush(false));
        if (done && onDeleted) onDeleted();
    }
    // onDeleted may have closed this page, so the ticket is tested again before members are
    // written.
    if (!t) co_return;
    if (!done) _error = signInFailureText(done.exception());
    _busy = false;
    _render();
}

}  // namespace koravel
