// Gallery pages of the sign-in screens, in the states worth looking at.
#include <QCheckBox>
#include <QLineEdit>

#include "gallery.h"
#include "preview_service.h"
#include "screens/sign_in/forgot_password_screen.h"
#include "screens/sign_in/local_reset_screen.h"
#include "screens/sign_in/login_screen.h"
#include "screens/sign_in/register_screen.h"
#include "screens/sign_in/reset_code_screen.h"

namespace koravel::gallery {
namespace {

// A callback that completes at once, so a finished sign-in would lead nowhere. The lambda captures
// nothing, so its coroutine depends on no state that could be gone.
SessionStarted ignoreSession()
{
    return [](QString, std::optional<QString>, bool, QString) -> QCoro::Task<> { co_return; };
}

// Covers four pages with one screen. Status 0 with submit stays busy, because the server never
// answers; 401 with submit shows the error from the body; without submit the request is never made
// by this function.
QWidget* login(int status, const QByteArray& body, bool submit)
{
    PreviewWindow w(status, body);
    auto* screen = new LoginScreen(*w.services->api, *w.services->store, ignoreSession(), ignoreSession());
    w.stack->setFirstPage(screen);
    if (submit) {
        screen->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("ayse@yayla.tr"));
        screen->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("yanlis-sifre"));
        // The server's answer can arrive only while events run, which happens in main's settle,
        // after this function has returned.
        screen->submit();
    }
    return w.root;
}

// Fills the form with values that clash: an address without a dot after the @, a five-character
// password, and "123" as the repeat of "12345".
QWidget* registration()
{
    // Status 0 means that even a request that did go out would get no answer to change the page.
    PreviewWindow w(0, {});
    auto* screen = new RegisterScreen(*w.services->api, ignoreSession());
    w.stack->setFirstPage(screen);
    screen->findChild<QLineEdit*>(QStringLiteral("usernameField"))->setText(QStringLiteral("Ayşe"));
    screen->findChild<QLineEdit*>(QStringLiteral("registerEmailField"))->setText(QStringLiteral("ayse@yayla"));
    screen->findChild<QLineEdit*>(QStringLiteral("registerPasswordField"))->setText(QStringLiteral("12345"));
    screen->findChild<QLineEdit*>(QStringLiteral("registerPasswordAgainField"))->setText(QStringLiteral("123"));
    screen->submit();  // the rules run; nothing is sent
    return w.root;
}

QWidget* resetRequest(bool submit)
{
    // The two literals join into one JSON body. The first ends with a space inside the message,
    // which keeps the words apart where they meet.
    PreviewWindow w(200, R"({"message":"Bu sunucu e-posta gönderemiyor. Şifrenizi sıfırlamak için sunucunun )"
                         R"(yöneticisine başvurun.","mail":false})");
    auto* screen = new ForgotPasswordScreen(*w.services->api, QStringLiteral("ayse@yayla.tr"));
    w.stack->setFirstPage(screen);
    // Without submit the prepared answer goes unused and the page shows the form with its address
    // filled in.
    if (submit) screen->submit();
    return w.root;
}

QWidget* resetCode()
{
    PreviewWindow w(0, {});
    // The notice normally follows a request for a code; here it is passed in directly, so no
    // server answer is needed.
    auto* screen = new ResetCodeScreen(*w.services->api, QStringLiteral("ayse@yayla.tr"),
                                       QStringLiteral("Bu e-posta adresine bir hesap bağlıysa 6 haneli bir sıfırlama "
                                                      "kodu gönderildi. Kod 15 dakika geçerlidir."));
    w.stack->setFirstPage(screen);
    // Four digits where the notice speaks of six. The two passwords below are equal, so the code
    // is the field that stands out.
    screen->findChild<QLineEdit*>(QStringLiteral("resetCodeField"))->setText(QStringLiteral("1234"));
    screen->findChild<QLineEdit*>(QStringLiteral("newPasswordField"))->setText(QStringLiteral("yeni-sifre"));
    screen->findChild<QLineEdit*>(QStringLiteral("newPasswordAgainField"))->setText(QStringLiteral("yeni-sifre"));
    screen->submit();  // the rules run; nothing is sent
    return w.root;
}

// The same screen before and after a submit; the missing folder, not the server, decides what the
// second one shows.
QWidget* localReset(bool submit)
{
    PreviewWindow w(0, {});
    // A folder without a key: what a farmer signed in as another user of the computer sees.
    auto* screen = new LocalResetScreen(*w.services->api, QStringLiteral("ayse@yayla.tr"),
                                        QStringLiteral("/nonexistent/koravel-service"));
    w.stack->setFirstPage(screen);
    if (submit) {
        screen->findChild<QLineEdit*>(QStringLiteral("newPasswordField"))->setText(QStringLiteral("yeni-sifre"));
        // Matches the first password, so the pair gives no mismatch to report.
        screen->findChild<QLineEdit*>(QStringLiteral("newPasswordAgainField"))->setText(QStringLiteral("yeni-sifre"));
        screen->submit();
    }
    return w.root;
}

// sign_in_error and sign_in_reset_suggested send the same status and message and differ only in
// the passwordResetSuggested flag, so comparing the two pictures shows what that flag adds. Each
// lambda builds a fresh window with its own server, so no state passes from one page to the next.
const GalleryRegistration pages({
    {QStringLiteral("sign_in_idle"), [] { return login(0, {}, false); }},
    {QStringLiteral("sign_in_busy"), [] { return login(0, {}, true); }},
    {QStringLiteral("sign_in_error"), [] { return login(401, R"({"message":"E-posta veya şifre hatalı."})", true); }},
    {QStringLiteral("sign_in_reset_suggested"),
     [] { return login(401, R"({"message":"E-posta veya şifre hatalı.","passwordResetSuggested":true})", true); }},
    {QStringLiteral("sign_in_register_field_errors"), [] { return registration(); }},
    {QStringLiteral("sign_in_reset_request"), [] { return resetRequest(false); }},
    {QStringLiteral("sign_in_reset_no_mail"), [] { return resetRequest(true); }},
    {QStringLiteral("sign_in_reset_code"), [] { return resetCode(); }},
    {QStringLiteral("sign_in_local_reset_idle"), [] { return localReset(false); }},
    {QStringLiteral("sign_in_local_reset_no_key"), [] { return localReset(true); }},
});

}  // namespace
}  // namespace koravel::gallery
