/*
 * Builds the sign-in form, sends the login request and hands the resulting tokens to the
 * _onLoggedIn callback. Construction ends by drawing the initial state and starting a background
 * read of the last used e-mail. _submit() drives a login, while _reset() opens one of two reset
 * pages, waits for it to close and takes over the e-mail it returns. Both report through _error,
 * _notice and _resetSuggested, which _render() copies to the widgets, so a change to these or to
 * _busy needs a _render() call after it. Each coroutine holds a LoadTicket and tests it after a
 * wait, before it touches the screen again.
 */
#include "screens/sign_in/login_screen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/auth/session_store.h"
#include "core/load_ticket.h"
#include "screens/sign_in/forgot_password_screen.h"
#include "screens/sign_in/local_reset_screen.h"
#include "screens/sign_in/register_screen.h"
#include "screens/sign_in/sign_in_failure.h"
#include "screens/sign_in/sign_in_parts.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/text_field.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

std::optional<QString> emailRequired(const QString& text)
{
    if (text.trimmed().isEmpty()) return QObject::tr("E-posta gerekli");
    return std::nullopt;
}

// Tests for emptiness without trimming, unlike the e-mail rule: a password of three spaces passes,
// in keeping with _submit(), which sends the text unaltered.
std::optional<QString> passwordRequired(const QString& text)
{
    if (text.isEmpty()) return QObject::tr("Şifre gerekli");
    return std::nullopt;
}

// Whether the failure suggests a reset by e-mail.
bool suggestsReset(const std::exception_ptr& failure)
{
    // An exception_ptr can't be inspected directly, so it is rethrown to select by type. The
    // pointer must not be null, which holds for the caller: it asks only after a failed outcome. A
    // failure of another type, from the request or from the callback, gives false.
    try {
        std::rethrow_exception(failure);
    } catch (const LoginFailedException& e) {
        return e.passwordResetSuggested();
    } catch (...) {
        return false;
    }
}

}  // namespace

LoginScreen::LoginScreen(ApiClient& api, SessionStore& sessionStore, SessionStarted onLoggedIn,
                         SessionStarted onRegistered, std::optional<QString> localDataDir, QWidget* parent) :
    QWidget(parent),
    _api(api), _sessionStore(sessionStore), _onLoggedIn(std::move(onLoggedIn)), _onRegistered(std::move(onRegistered)),
    _localDataDir(std::move(localDataDir))
{
    setObjectName(QStringLiteral("loginScreen"));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = buildSignInColumn(this, pageLayout);

    column->addWidget(buildBrandBlock());

    auto* card = new SignInCard;
    QVBoxLayout* form = card->column();

    _email = new TextField(tr("E-posta"), QStringLiteral("mail"));
    _email->input()->setObjectName(QStringLiteral("emailField"));
    _email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _email->setRule(&emailRequired);
    form->addWidget(_email);

    _password = new TextField(tr("Şifre"), QStringLiteral("lock"));
    _password->input()->setObjectName(QStringLiteral("passwordField"));
    _password->setRule(&passwordRequired);
    _password->setPassword(true);
    _password->eyeButton()->setObjectName(QStringLiteral("passwordVisibilityButton"));
    form->addWidget(_password);

    _rememberMe = new QCheckBox(tr("Beni hatırla"));
    _rememberMe->setObjectName(QStringLiteral("rememberMeBox"));
    _rememberMe->setChecked(true);
    form->addWidget(_rememberMe);

    _noticeLabel = new QLabel;
    _noticeLabel->setTextFormat(Qt::PlainText);
    _noticeLabel->setObjectName(QStringLiteral("loginNotice"));
    _noticeLabel->setWordWrap(true);
    setTextRole(_noticeLabel, TextRole::Success);
    form->addWidget(_noticeLabel);

    _errorBox = new ErrorBox;
    _errorBox->setObjectName(QStringLiteral("loginError"));
    form->addWidget(_errorBox);

    _resetByMail = new QPushButton(appIcon(QStringLiteral("mail"), theme::accent), tr("Şifremi e-posta ile sıfırla"));
    _resetByMail->setObjectName(QStringLiteral("resetByMailButton"));
    setButtonKind(_resetByMail, ButtonKind::Outlined);
    form->addWidget(_resetByMail);

    _submitButton = new QPushButton(tr("Giriş Yap"));
    _submitButton->setObjectName(QStringLiteral("loginButton"));
    _submitButton->setDefault(true);
    setButtonKind(_submitButton, ButtonKind::Filled);
    form->addWidget(_submitButton);

    _forgot = new QPushButton(tr("Şifremi unuttum"));
    _forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    setButtonKind(_forgot, ButtonKind::Text);
    _register = new QPushButton(tr("Hesabınız yok mu? Kayıt olun"));
    _register->setObjectName(QStringLiteral("openRegisterButton"));
    setButtonKind(_register, ButtonKind::Text);
    auto* links = new QVBoxLayout;
    links->setSpacing(0);
    links->addWidget(_forgot, 0, Qt::AlignHCenter);
    links->addWidget(_register, 0, Qt::AlignHCenter);
    form->addLayout(links);

    column->addWidget(card);

    // Each call places its second widget after its first, so the calls must form one unbroken
    // chain. _resetByMail stays in the chain although it is often hidden, since Qt skips hidden
    // widgets when tabbing.
    setTabOrder(_email->input(), _password->input());
    setTabOrder(_password->input(), _rememberMe);
    setTabOrder(_rememberMe, _resetByMail);
    setTabOrder(_resetByMail, _submitButton);
    setTabOrder(_submitButton, _forgot);
    setTabOrder(_forgot, _register);
    setFocusProxy(_email->input());

    connect(_email, &TextField::submitted, this, [this] { _password->input()->setFocus(); });
    connect(_password, &TextField::submitted, this, [this] { start(this, _submit()); });
    connect(_submitButton, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    connect(_resetByMail, &QPushButton::clicked, this, &LoginScreen::_openReset);
    connect(_forgot, &QPushButton::clicked, this, &LoginScreen::_openReset);
    connect(_register, &QPushButton::clicked, this, &LoginScreen::_openRegistration);

    // The first _render() hides the notice and the reset button, as neither has a reason to show
    // yet. The stored address arrives later, without holding up construction.
    _render();
    start(this, _fillLastEmail());
}

QCoro::Task<> LoginScreen::_fillLastEmail()
{
    const LoadTicket t(this);
    // Two layers are unpacked below: whether the read succeeded, and whether an address was
    // stored. A failed read is treated like a missing address: the field stays empty and no error
    // is shown.
    const Outcome<std::optional<QString>> email = co_await attempt(_sessionStore.lastEmail());
    if (!t) co_return;
    // The user may have started typing meanwhile: never overwrite.
    if (email && *email && !(*email)->isEmpty() && _email->text().isEmpty()) _email->setText(**email);
}

void LoginScreen::_render()
{
    // Derives the widgets' state from the members alone, so it can be called repeatedly and in any
    // state. The e-mail and password fields are not disabled while busy, which is why _submit()
    // works on copies.
    _errorBox->setError(_error);
    _noticeLabel->setText(_notice.value_or(QString()));
    _noticeLabel->setVisible(_notice.has_value());
    _resetByMail->setVisible(_resetSuggested);
    _resetByMail->setEnabled(!_busy);
    _rememberMe->setEnabled(!_busy);
    _submitButton->setEnabled(!_busy);
    _submitButton->setText(_busy ? tr("Giriş yapılıyor…") : tr("Giriş Yap"));
    _forgot->setEnabled(!_busy);
    _register->setEnabled(!_busy);
}

QCoro::Task<> LoginScreen::_submit()
{
    if (_busy) co_return;
    // Both checks run before they are combined, so two empty fields show two messages at once
    // rather than one per attempt.
    const bool emailOk = !_email->validate();
    const bool passwordOk = !_password->validate();
    if (!emailOk || !passwordOk) co_return;

    const LoadTicket t(this);
    _busy = true;
    // Results of an earlier attempt or password change are cleared before the request, so an old
    // error or notice does not stand beside the busy text.
    _error.reset();
    _notice.reset();
    _resetSuggested = false;
    _render();

    const QString email = _email->text().trimmed();
    const QString password = _password->text();  // sent exactly as typed
    const bool rememberMe = _rememberMe->isChecked();
    SessionStarted onLoggedIn = _onLoggedIn;  // the screen may be replaced while this runs
    const Outcome<AuthResult> result = co_await attempt(_api.auth().login(email, password, rememberMe));
    // Narrows the login outcome to success or failure, dropping the tokens. A failed login keeps
    // its exception here; a successful one is replaced below by the outcome of the callback, so
    // both steps share one error path.
    Outcome<void> done = result;
    // The ticket is tested here as well as below: if the screen has gone while the request ran,
    // the tokens are not passed on and no session is started from it.
    if (result && t) {
        const QString token = result->token;
        const std::optional<QString> refresh = result->refreshToken;
        done = co_await attempt(onLoggedIn(token, refresh, rememberMe, email));
    }
    // The callback may have replaced this screen, so even after a success the members may be
    // touched only if the ticket still holds.
    if (!t) co_return;
    if (!done) {
        _error = signInFailureText(done.exception());
        _resetSuggested = suggestsReset(done.exception());
    }
    _busy = false;
    _render();
}

void LoginScreen::_openRegistration()
{
    PageStack* stack = PageStack::of(this);
    if (!stack) return;
    // Nothing is awaited here: RegisterScreen gets its own callback and reports a new account
    // through it, not through a page result.
    stack->push(new RegisterScreen(_api, _onRegistered));
}

void LoginScreen::_openReset()
{
    // The two reset buttons share this entry. They are disabled while busy, and this test keeps
    // the rule for a call that does not come from a click.
    if (_busy) return;
    start(this, _reset());
}

QCoro::Task<> LoginScreen::_reset()
{
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    const LoadTicket t(this);
    const QString email = _email->text().trimmed();
    QWidget* page = nullptr;
    // Only the presence of a value decides: with a folder set the password is changed on the local
    // page, with std::nullopt the page for a mailed code opens. Both start from the address typed
    // so far, even if it is incomplete.
    if (_localDataDir)
        page = new LocalResetScreen(_api, email, *_localDataDir);
    else
        page = new ForgotPasswordScreen(_api, email);
    // Suspends until the page closes, which can take as long as the user likes, so the ticket is
    // tested before the fields are used.
    const QVariant changed = co_await stack->push(page);
    if (!t) co_return;
    const QString changedEmail = changed.toString();
    // A page closed by its back button gives no address, and the form then stays as it was,
    // including a typed password and a shown error.
    if (changedEmail.isEmpty()) co_return;
    _email->setText(changedEmail);
    // The password typed before the change is outdated, so it is emptied and given the focus; the
    // address is already filled in.
    _password->setText(QString());
    _error.reset();
    _resetSuggested = false;
    _notice = passwordChangedMessage();
    _render();
    _password->input()->setFocus();
}

}  // namespace koravel
