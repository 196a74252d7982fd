/*
 * Builds the registration form, creates the account and hands its tokens to the _onRegistered
 * callback. _submit() validates the five fields, sends the request and then awaits the callback; a
 * failure in either step ends up in the same error box. _busy blocks a second submit and both ways
 * of leaving, and _render() copies it and _error to the widgets, so it has to follow each change
 * of them. The page does not close itself after a success, but leaves that to the callback.
 */
#include "screens/sign_in/register_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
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

// Shared by the username and farm name rules, which differ only in their message. Text made of
// spaces counts as empty, matching the trimming in _submit().
std::optional<QString> requiredTrimmed(const QString& text, const QString& message)
{
    if (text.trimmed().isEmpty()) return message;
    return std::nullopt;
}

std::optional<QString> emailRule(const QString& text)
{
    if (text.trimmed().isEmpty()) return QObject::tr("E-posta gerekli");
    if (!text.contains(QLatin1Char('@')) || !text.contains(QLatin1Char('.')))
        return QObject::tr("Geçerli bir e-posta adresi girin");
    return std::nullopt;
}

std::optional<QString> passwordRule(const QString& text)
{
    // size() counts UTF-16 units and includes spaces: "abcde" gives 5 and is refused, "abc de"
    // gives 6 and passes. The hint on the password field names the same limit, so change the two
    // together.
    if (text.size() < 6) return QObject::tr("Şifre en az 6 karakter olmalı");
    return std::nullopt;
}

}  // namespace

RegisterScreen::RegisterScreen(ApiClient& api, SessionStarted onRegistered, QWidget* parent) :
    QWidget(parent), _api(api), _onRegistered(std::move(onRegistered))
{
    setObjectName(QStringLiteral("registerScreen"));
    setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    QToolButton* back = nullptr;
    pageLayout->addWidget(buildPageTitleBar(tr("Kayıt Ol"), &back, this));
    _back = back;
    QVBoxLayout* column = buildSignInColumn(this, pageLayout);

    auto* card = new SignInCard;
    QVBoxLayout* form = card->column();

    _username = new TextField(tr("Kullanıcı adı"), QStringLiteral("person"));
    _username->input()->setObjectName(QStringLiteral("usernameField"));
    _username->setRule([](const QString& t) { return requiredTrimmed(t, QObject::tr("Kullanıcı adı gerekli")); });
    _farmName = new TextField(tr("Çiftlik adı"), QStringLiteral("agriculture"));
    _farmName->input()->setObjectName(QStringLiteral("farmNameField"));
    _farmName->setRule([](const QString& t) { return requiredTrimmed(t, QObject::tr("Çiftlik adı gerekli")); });
    _email = new TextField(tr("E-posta"), QStringLiteral("mail"));
    _email->input()->setObjectName(QStringLiteral("registerEmailField"));
    _email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _email->setRule(&emailRule);
    _password = new TextField(tr("Şifre"), QStringLiteral("lock"));
    _password->input()->setObjectName(QStringLiteral("registerPasswordField"));
    _password->setHint(tr("En az 6 karakter"));
    _password->setRule(&passwordRule);
    _password->setPassword(true);
    _password->eyeButton()->setObjectName(QStringLiteral("registerPasswordVisibilityButton"));
    _passwordAgain = new TextField(tr("Şifre (tekrar)"), QStringLiteral("lock"));
    _passwordAgain->input()->setObjectName(QStringLiteral("registerPasswordAgainField"));
    // Captures this because the comparison needs the password as it is when the rule runs, not as
    // it was at construction. Two empty fields match here; it is passwordRule that refuses them.
    _passwordAgain->setRule([this](const QString& t) -> std::optional<QString> {
        if (t != _password->text()) return tr("Şifreler eşleşmiyor");
        return std::nullopt;
    });
    // Masked directly on the input, as this field follows the eye of _password through the
    // maskToggled connection below. Its starting mode must therefore agree with setPassword(true)
    // above.
    _passwordAgain->input()->setEchoMode(QLineEdit::Password);
    for (TextField* field : {_username, _farmName, _email, _password, _passwordAgain}) form->addWidget(field);

    _errorBox = new ErrorBox;
    _errorBox->setObjectName(QStringLiteral("registerError"));
    form->addWidget(_errorBox);

    _submitButton = new QPushButton(tr("Hesap Oluştur"));
    _submitButton->setObjectName(QStringLiteral("registerButton"));
    _submitButton->setDefault(true);
    setButtonKind(_submitButton, ButtonKind::Filled);
    form->addWidget(_submitButton);

    _haveAccount = new QPushButton(tr("Zaten hesabım var"));
    _haveAccount->setObjectName(QStringLiteral("haveAccountButton"));
    setButtonKind(_haveAccount, ButtonKind::Text);
    form->addWidget(_haveAccount, 0, Qt::AlignHCenter);
    column->addWidget(card);

    // The eye shows or masks both password fields together.
    connect(_password, &TextField::maskToggled, this, [this](bool masked) {
        _passwordAgain->input()->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    });
    // Enter moves down the form; in the last field it submits.
    connect(_username, &TextField::submitted, this, [this] { _farmName->setFocus(); });
    connect(_farmName, &TextField::submitted, this, [this] { _email->setFocus(); });
    connect(_email, &TextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &TextField::submitted, this, [this] { _passwordAgain->setFocus(); });
    connect(_passwordAgain, &TextField::submitted, this, [this] { start(this, _submit()); });
    connect(_submitButton, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    // This button and the back arrow leave in the same way, so both obey the busy test in
    // _close().
    connect(_haveAccount, &QPushButton::clicked, this, &RegisterScreen::_close);
    connect(back, &QToolButton::clicked, this, &RegisterScreen::_close);
    setFocusProxy(_username->input());
    _render();
}

void RegisterScreen::_close()
{
    // While the account is being created the page stays, so that a failure still has a place to be
    // shown.
    if (_busy) return;
    if (PageStack* stack = PageStack::of(this)) stack->close(this);
}

void RegisterScreen::_render()
{
    _errorBox->setError(_error);
    _submitButton->setEnabled(!_busy);
    _submitButton->setText(_busy ? tr("Hesap oluşturuluyor…") : tr("Hesap Oluştur"));
    _haveAccount->setEnabled(!_busy);
    _back->setEnabled(!_busy);
}

QCoro::Task<> RegisterScreen::_submit()
{
    if (_busy) co_return;
    bool valid = true;
    // validate() is called before valid is read, so each of the fields is checked. With an empty
    // username and the rest correct, valid turns false at the first field and stays false, while
    // the other four still run their rules.
    for (TextField* field : {_username, _farmName, _email, _password, _passwordAgain})
        valid = !field->validate() && valid;
    if (!valid) co_return;

    const LoadTicket t(this);
    _busy = true;
    _error.reset();
    _render();

    // Taken before the wait, since the fields stay editable meanwhile. The callback then receives
    // the same address that was registered.
    const QString email = _email->text().trimmed();
    const QString farmName = _farmName->text().trimmed();
    const QString password = _password->text();  // sent exactly as typed
    const QString username = _username->text().trimmed();
    // The form has no checkbox for this, so a new account is always passed on as remembered.
    const bool rememberMe = true;
    SessionStarted onRegistered = _onRegistered;  // the page closes when the root takes over
    // All four arguments are QString, so a mistaken order would compile; it is e-mail, farm name,
    // password, username, which differs from the order on the form.
    const Outcome<AuthResult> result = co_await attempt(_api.auth().registerAccount(email, farmName, password, username));
    // Starts as the outcome of the request without its tokens. If that failed, the callback is
    // skipped and the exception is kept for the message below; otherwise the callback's own
    // outcome takes its place.
    Outcome<void> done = result;
    if (result && t) {
        const QString token = result->token;
        const std::optional<QString> refresh = result->refreshToken;
        done = co_await attempt(onRegistered(token, refresh, rememberMe, email));
    }
    // After a success the callback may have closed this page, so no member is touched unless the
    // ticket still holds.
    if (!t) co_return;
    // If the page is still open, busy ends after success and failure alike, so the buttons work
    // again. _error was cleared at the start and stays empty on success.
    if (!done) _error = signInFailureText(done.exception());
    _busy = false;
    _render();
}

}  // namespace koravel
