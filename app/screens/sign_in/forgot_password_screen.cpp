/*
 * Asks the server for a reset code and leads on to the step where the code is entered. The fields
 * _busy, _sent, _error and _mail hold the page's state; _submit() changes them and _render() turns
 * them into texts, visibility and enabled controls. The code step is pushed on the same PageStack,
 * and its result decides whether this page closes too.
 */
#include "screens/sign_in/forgot_password_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "screens/sign_in/reset_code_screen.h"
#include "screens/sign_in/sign_in_failure.h"
#include "screens/sign_in/sign_in_parts.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/text_field.h"
#include "ui_kit/theme.h"

namespace koravel {

QString ForgotPasswordScreen::sentHelpText()
{
    return tr("E-postandaki 6 haneli kodu \"Kod ile yeni şifre\" adımında girip yeni şifreni belirleyebilirsin. "
              "E-posta gelen kutunda görünmüyorsa Spam / Önemsiz klasörüne bak; oradaysa \"Spam değil\" olarak "
              "işaretlersen sonraki e-postalar doğrudan gelen kutuna düşer.");
}

ForgotPasswordScreen::ForgotPasswordScreen(ApiClient& api, QString initialEmail, QWidget* parent) :
    QWidget(parent), _api(api)
{
    setObjectName(QStringLiteral("forgotPasswordScreen"));
    setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    QToolButton* back = nullptr;
    pageLayout->addWidget(buildPageTitleBar(tr("Şifremi Unuttum"), &back, this));
    QVBoxLayout* column = buildSignInColumn(this, pageLayout);

    auto* card = new SignInCard;
    QVBoxLayout* form = card->column();

    auto* intro =
        new QLabel(tr("Hesabınıza bağlı e-posta adresini girin; şifrenizi sıfırlamanız için 6 haneli bir kod "
                      "gönderelim."));
    intro->setObjectName(QStringLiteral("resetIntro"));
    intro->setWordWrap(true);
    setTextRole(intro, TextRole::Body);
    form->addWidget(intro);

    _email = new TextField(tr("E-posta"), QStringLiteral("mail"));
    _email->input()->setObjectName(QStringLiteral("resetEmailField"));
    _email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Only an empty address is refused here; its format is not checked before the request.
    _email->setRule([](const QString& t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QObject::tr("E-posta gerekli");
        return std::nullopt;
    });
    if (!initialEmail.trimmed().isEmpty()) _email->setText(initialEmail.trimmed());
    form->addWidget(_email);

    _sentLabel = new QLabel;
    // The message comes from the server's answer, so it is shown literally and any markup in it is
    // not interpreted.
    _sentLabel->setTextFormat(Qt::PlainText);
    _sentLabel->setObjectName(QStringLiteral("resetSentMessage"));
    _sentLabel->setWordWrap(true);
    setTextRole(_sentLabel, TextRole::Success);
    form->addWidget(_sentLabel);

    _sentHelp = new QLabel(sentHelpText());
    _sentHelp->setObjectName(QStringLiteral("resetSentHelp"));
    _sentHelp->setWordWrap(true);
    setTextRole(_sentHelp, TextRole::Caption);
    form->addWidget(_sentHelp);

    _errorLabel = new QLabel;
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setObjectName(QStringLiteral("resetError"));
    _errorLabel->setWordWrap(true);
    setTextRole(_errorLabel, TextRole::ErrorNotice);
    form->addWidget(_errorLabel);

    _mainButton = new QPushButton;
    _mainButton->setObjectName(QStringLiteral("resetButton"));
    _mainButton->setDefault(true);
    setButtonKind(_mainButton, ButtonKind::Filled);
    form->addWidget(_mainButton);

    _codeStepButton = new QPushButton(tr("Kod ile yeni şifre"));
    _codeStepButton->setObjectName(QStringLiteral("codeStepButton"));
    setButtonKind(_codeStepButton, ButtonKind::Text);
    form->addWidget(_codeStepButton, 0, Qt::AlignHCenter);
    column->addWidget(card);

    connect(_email, &TextField::submitted, this, [this] {
        // Submitting from the field has no second meaning, unlike the main button: after a success
        // it does nothing.
        if (!_sent) start(this, _submit());
    });
    connect(_mainButton, &QPushButton::clicked, this, &ForgotPasswordScreen::_onMainButton);
    connect(_codeStepButton, &QPushButton::clicked, this, &ForgotPasswordScreen::_onCodeStep);
    connect(back, &QToolButton::clicked, this, [this] {
        if (PageStack* stack = PageStack::of(this)) stack->close(this);
    });
    setFocusProxy(_email->input());
    // This comes last because _render() touches the labels, the field and both buttons, which must
    // all exist by then.
    _render();
}

void ForgotPasswordScreen::_onMainButton()
{
    if (_busy) return;
    // After a success the same button leads back. It closes the page without a result, unlike the
    // close after a changed password.
    if (_sent) {
        if (PageStack* stack = PageStack::of(this)) stack->close(this);
        return;
    }
    start(this, _submit());
}

void ForgotPasswordScreen::_onCodeStep()
{
    // validate() yields a value when the address is refused, so a true result means stop. The step
    // needs the address, because it is handed on to ResetCodeScreen.
    if (_busy || _email->validate()) return;
    start(this, _openCodeStep(std::nullopt));
}

// Opens the code step and waits until it closes. The message is absent when the farmer opens the
// step by button and set when _submit() has just requested a code.
QCoro::Task<> ForgotPasswordScreen::_openCodeStep(std::optional<QString> sentMessage)
{
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    const LoadTicket t(this);
    auto* step = new ResetCodeScreen(_api, _email->text().trimmed(), sentMessage);
    const QVariant changed = co_await stack->push(step);
    // The wait lasts as long as the code page is open, so the ticket is checked before this page
    // or the stack is used again.
    if (!t) co_return;
    // The password was changed: back to the sign-in screen, which fills the e-mail in.
    if (!changed.toString().isEmpty()) stack->close(this, changed);
}

// Brings the controls in line with the state fields; it has to be called after each change to
// them, as nothing else refreshes the controls.
void ForgotPasswordScreen::_render()
{
    _email->setEnabled(!_sent.has_value());
    _sentLabel->setText(_sent.value_or(QString()));
    _sentLabel->setVisible(_sent.has_value());
    // The help text explains the mailed code, so a server that sends no mail shows its message
    // alone, and the next line hides the code step as well.
    _sentHelp->setVisible(_sent.has_value() && _mail);
    _codeStepButton->setVisible(_mail);
    _codeStepButton->setEnabled(!_busy);
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _mainButton->setEnabled(!_busy);
    // Busy is tested first, so the progress text wins over the other two.
    if (_busy)
        _mainButton->setText(tr("Gönderiliyor…"));
    else if (_sent)
        _mainButton->setText(tr("Girişe Dön"));
    else
        _mainButton->setText(tr("Sıfırlama Kodu Gönder"));
}

QCoro::Task<> ForgotPasswordScreen::_submit()
{
    // submit() and the field reach this directly, without the checks in _onMainButton(), so the
    // guards are needed here too.
    if (_busy || _sent) co_return;
    if (_email->validate()) co_return;

    const LoadTicket t(this);
    // Set before the wait, this turns away a second request while the first is still running.
    _busy = true;
    _error.reset();
    _sent.reset();
    _render();

    const QString email = _email->text().trimmed();
    const Outcome<ResetRequestAnswer> sent = co_await attempt(_api.auth().forgotPassword(email));
    // If the ticket no longer holds, nothing of the page may be touched, not even to clear _busy.
    if (!t) co_return;
    if (!sent) _error = signInFailureText(sent.exception());
    _sent = sent ? std::optional<QString>(sent->message) : std::nullopt;
    // A failure leaves _mail as it was. After a failed first request it is still true, so the code
    // step stays available beside the error, and the button offers sending again.
    if (sent) _mail = sent->mail;
    _busy = false;
    _render();
    // The step is started as its own task after _busy is cleared and the page redrawn, so
    // _submit() ends without waiting for it. If the farmer leaves the step without a new password,
    // this page is still in its sent state: field locked, message shown, button leading back.
    if (sent && sent->mail) start(this, _openCodeStep(sent->message));
}

}  // namespace koravel
