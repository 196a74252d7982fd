/*
 * Builds a page that sets a new password through the local service, using a key read from that
 * service's data folder. The last field and the main button both start _submit(), which validates
 * the fields, reads the key, sends the request, then either closes the page with the e-mail as its
 * result or shows an error. _busy and _error hold the page's state: code changes them first and
 * then calls _render() to copy them to the widgets. While _busy is set, a second submit and the
 * back button do nothing.
 */
#include "screens/sign_in/local_reset_screen.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "core/local/local_proof.h"
#include "screens/sign_in/sign_in_failure.h"
#include "screens/sign_in/sign_in_parts.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/text_field.h"
#include "ui_kit/theme.h"

namespace koravel {

QString LocalResetScreen::keyUnreadableMessage()
{
    return tr("Bu bilgisayardaki Koravel hizmetinin anahtarı okunamadı. Koravel'i bu bilgisayarda kuran "
              "kullanıcı hesabıyla açtığınızdan emin olun.");
}

LocalResetScreen::LocalResetScreen(ApiClient& api, QString initialEmail, QString dataDir, QWidget* parent) :
    QWidget(parent), _api(api), _dataDir(std::move(dataDir))
{
    setObjectName(QStringLiteral("localResetScreen"));
    setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    // buildPageTitleBar() hands the back button out through this pointer. The typed local is
    // needed for the clicked connection below, because _back is a plain QWidget*.
    QToolButton* back = nullptr;
    pageLayout->addWidget(buildPageTitleBar(tr("Şifremi Unuttum"), &back, this));
    _back = back;
    QVBoxLayout* column = buildSignInColumn(this, pageLayout);

    auto* card = new SignInCard;
    QVBoxLayout* form = card->column();

    auto* intro = new QLabel(tr("Koravel bu bilgisayarda çalışıyor: hesabınızın e-posta adresini ve yeni şifrenizi "
                                "girin, şifreniz hemen değişsin."));
    intro->setObjectName(QStringLiteral("localResetIntro"));
    intro->setWordWrap(true);
    setTextRole(intro, TextRole::Body);
    form->addWidget(intro);

    _email = new TextField(tr("E-posta"), QStringLiteral("mail"));
    _email->input()->setObjectName(QStringLiteral("localResetEmailField"));
    _email->input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _email->setRule([](const QString& t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QObject::tr("E-posta gerekli");
        return std::nullopt;
    });
    // A prefilled address also moves the initial focus to the password, see setFocusProxy() below.
    // A blank one such as "  " is not copied, so focus starts on the e-mail.
    if (!initialEmail.trimmed().isEmpty()) _email->setText(initialEmail.trimmed());
    const NewPasswordFields passwords = buildNewPasswordFields(this);
    _password = passwords.password;
    _passwordAgain = passwords.again;
    for (TextField* field : {_email, _password, _passwordAgain}) form->addWidget(field);

    _errorBox = new ErrorBox;
    _errorBox->setObjectName(QStringLiteral("localResetError"));
    form->addWidget(_errorBox);

    _submitButton = new QPushButton(tr("Şifremi Değiştir"));
    _submitButton->setObjectName(QStringLiteral("changePasswordButton"));
    _submitButton->setDefault(true);
    setButtonKind(_submitButton, ButtonKind::Filled);
    form->addWidget(_submitButton);
    column->addWidget(card);

    connect(_email, &TextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &TextField::submitted, this, [this] { _passwordAgain->setFocus(); });
    connect(_passwordAgain, &TextField::submitted, this, [this] { start(this, _submit()); });
    connect(_submitButton, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    connect(back, &QToolButton::clicked, this, &LocalResetScreen::_close);
    setFocusProxy(_email->text().isEmpty() ? _email->input() : _password->input());
    _render();
}

void LocalResetScreen::_close()
{
    // Leaving is refused during a request, so the page is still there to show how it ended.
    if (_busy) return;
    if (PageStack* stack = PageStack::of(this)) stack->close(this);
}

void LocalResetScreen::_render()
{
    _errorBox->setError(_error);
    _submitButton->setEnabled(!_busy);
    _submitButton->setText(_busy ? tr("Değiştiriliyor…") : tr("Şifremi Değiştir"));
    _back->setEnabled(!_busy);
}

QCoro::Task<> LocalResetScreen::_submit()
{
    if (_busy) co_return;
    bool valid = true;
    // validate() stands on the left so that each field is checked and can show its own message;
    // with valid first, && would skip the fields after a failure. Its result is truthy on an
    // error, hence the negation.
    for (TextField* field : {_email, _password, _passwordAgain}) valid = !field->validate() && valid;
    if (!valid) co_return;

    // The key is read anew on each attempt, so a later press can succeed once it is readable. This
    // comes before _busy is set, so the early return has no busy state to undo.
    const std::optional<QByteArray> key = readLocalProofKey(_dataDir);
    if (!key) {
        _error = keyUnreadableMessage();
        _render();
        co_return;
    }
    const LoadTicket t(this);
    _busy = true;
    _error.reset();
    _render();

    // The fields stay editable during the wait, so the values are copied first; the address
    // returned on close is then the one that was sent.
    const QString email = _email->text().trimmed();
    const QString password = _password->text();  // sent exactly as typed
    const qint64 issuedAt = QDateTime::currentSecsSinceEpoch();
    const Outcome<void> changed = co_await attempt(_api.auth().localReset(email, password, *key, issuedAt));
    if (!t) co_return;
    _busy = false;
    if (changed) {
        // Closes with the address as result. Going through _close() would pass none, which
        // LoginScreen::_reset() takes as no change.
        if (PageStack* stack = PageStack::of(this)) stack->close(this, email);
        co_return;
    }
    _error = passwordNotChangedPrefix() + signInFailureText(changed.exception());
    _render();
}

}  // namespace koravel
