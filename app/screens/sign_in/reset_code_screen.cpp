/*
 * Builds the page that takes a mailed code together with a new password, and sends both for the
 * address given at construction. The code is restricted twice: the input field limits what can be
 * typed, and codeRule decides on submit whether it is complete. _submit() closes the page with the
 * address as result on success; on failure it sets _error and the page stays open for another try.
 * As _busy and _error reach the widgets only through _render(), each change of them is followed by
 * that call.
 */
#include "screens/sign_in/reset_code_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "screens/sign_in/sign_in_failure.h"
#include "screens/sign_in/sign_in_parts.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/text_field.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

std::optional<QString> codeRule(const QString& text)
{
    // Static, so the pattern is compiled once and not on each validation. Both tests use the
    // trimmed text, as _submit() does: "12345" is refused, "123456" passes, and blank text gets
    // its own message first.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (text.trimmed().isEmpty()) return QObject::tr("Kod gerekli");
    if (!sixDigits.match(text.trimmed()).hasMatch()) return QObject::tr("Kod 6 haneli olmalı");
    return std::nullopt;
}

}  // namespace

QString ResetCodeScreen::spamHelpText()
{
    return tr("Kod birkaç dakika içinde gelmezse Spam / Önemsiz klasörüne bakın; oradaysa \"Spam değil\" olarak "
              "işaretlerseniz sonraki e-postalar doğrudan gelen kutunuza düşer.");
}

ResetCodeScreen::ResetCodeScreen(ApiClient& api, QString email, std::optional<QString> sentMessage, QWidget* parent) :
    QWidget(parent), _api(api), _email(std::move(email))
{
    setObjectName(QStringLiteral("resetCodeScreen"));
    setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    QToolButton* back = nullptr;
    pageLayout->addWidget(buildPageTitleBar(tr("Kod ile yeni şifre"), &back, this));
    _back = back;
    QVBoxLayout* column = buildSignInColumn(this, pageLayout);

    auto* card = new SignInCard;
    QVBoxLayout* form = card->column();

    if (sentMessage) {
        auto* sent = new QLabel(*sentMessage);
        // QLabel otherwise guesses whether a text is rich text. This sentence comes from the
        // caller, so it is fixed to plain text and any markup in it appears literally.
        sent->setTextFormat(Qt::PlainText);
        sent->setObjectName(QStringLiteral("resetCodeSentMessage"));
        sent->setWordWrap(true);
        setTextRole(sent, TextRole::Success);
        form->addWidget(sent);
    }
    // Reads the member, not the email parameter, which was moved from in the initializer list and
    // no longer holds the address reliably.
    auto* intro = new QLabel(tr("%1 adresine gelen 6 haneli kodu ve yeni şifrenizi girin.").arg(_email));
    intro->setTextFormat(Qt::PlainText);
    intro->setObjectName(QStringLiteral("resetCodeIntro"));
    intro->setWordWrap(true);
    setTextRole(intro, TextRole::Body);
    form->addWidget(intro);

    _code = new TextField(tr("Kod"), QStringLiteral("mail"));
    _code->input()->setObjectName(QStringLiteral("resetCodeField"));
    _code->input()->setMaxLength(6);
    _code->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern also accepts fewer digits, so a half-typed code such as "123" is valid input for
    // the field, and it is left to codeRule to report the missing digits. The input owns the
    // validator.
    _code->input()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), _code->input()));
    _code->setRule(&codeRule);
    const NewPasswordFields passwords = buildNewPasswordFields(this);
    _password = passwords.password;
    _passwordAgain = passwords.again;
    for (TextField* field : {_code, _password, _passwordAgain}) form->addWidget(field);

    auto* help = new QLabel(spamHelpText());
    help->setObjectName(QStringLiteral("resetCodeHelp"));
    help->setWordWrap(true);
    setTextRole(help, TextRole::Caption);
    form->addWidget(help);

    _errorBox = new ErrorBox;
    _errorBox->setObjectName(QStringLiteral("resetCodeError"));
    form->addWidget(_errorBox);

    _submitButton = new QPushButton(tr("Şifremi Değiştir"));
    _submitButton->setObjectName(QStringLiteral("changePasswordButton"));
    _submitButton->setDefault(true);
    setButtonKind(_submitButton, ButtonKind::Filled);
    form->addWidget(_submitButton);
    column->addWidget(card);

    connect(_code, &TextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &TextField::submitted, this, [this] { _passwordAgain->setFocus(); });
    connect(_passwordAgain, &TextField::submitted, this, [this] { start(this, _submit()); });
    connect(_submitButton, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    connect(back, &QToolButton::clicked, this, &ResetCodeScreen::_close);
    setFocusProxy(_code->input());
    _render();
}

void ResetCodeScreen::_close()
{
    // A running request keeps the page open, because its outcome is shown here or returned from
    // here.
    if (_busy) return;
    if (PageStack* stack = PageStack::of(this)) stack->close(this);
}

void ResetCodeScreen::_render()
{
    _errorBox->setError(_error);
    _submitButton->setEnabled(!_busy);
    _submitButton->setText(_busy ? tr("Değiştiriliyor…") : tr("Şifremi Değiştir"));
    _back->setEnabled(!_busy);
}

QCoro::Task<> ResetCodeScreen::_submit()
{
    if (_busy) co_return;
    bool valid = true;
    // With validate() on the left of &&, a wrong code does not keep the password fields from being
    // checked, so all messages appear together.
    for (TextField* field : {_code, _password, _passwordAgain}) valid = !field->validate() && valid;
    if (!valid) co_return;

    const LoadTicket t(this);
    _busy = true;
    _error.reset();
    _render();

    // These copies belong to the coroutine and not to the page, so they stay unchanged while the
    // request runs, whatever is typed in the meantime.
    const QString email = _email;
    const QString code = _code->text().trimmed();
    const QString password = _password->text();  // sent exactly as typed
    const Outcome<void> changed = co_await attempt(_api.auth().resetPasswordWithCode(email, code, password));
    // Past this point the page is known to be still in use. Before it, only locals may be read.
    if (!t) co_return;
    _busy = false;
    if (changed) {
        // The result tells the opener that the password was changed and for which address;
        // _close() passes nothing.
        if (PageStack* stack = PageStack::of(this)) stack->close(this, email);
        co_return;
    }
    // The prefix states that the old password still stands, and the text after it gives the
    // reason. The fields keep their content, so a mistyped code can be corrected alone.
    _error = passwordNotChangedPrefix() + signInFailureText(changed.exception());
    _render();
}

}  // namespace koravel
