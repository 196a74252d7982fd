/*
 * Builds the JSON bodies of the account calls and turns the answers into results or exceptions.
 * Most go through callPublic, which leaves the status unread, so each of those methods must run
 * checkAnswer itself before it trusts the body; login reads its 401 even earlier. Deleting the
 * account is the exception: it needs the bearer and goes through callWithoutResult, which does the
 * check.
 */
#include "core/api/auth_operations.h"

#include "core/json/request_body.h"
#include "core/local/local_proof.h"

namespace koravel {

using nlohmann::json;

namespace {

const QByteArray kPost = "POST";
const QString kLoginPath = QStringLiteral("/auth/login");
const QString kRegisterPath = QStringLiteral("/auth/register");
const QString kForgotPath = QStringLiteral("/auth/forgot-password");
const QString kResetPath = QStringLiteral("/auth/reset-password");
const QString kLocalResetPath = QStringLiteral("/auth/local-reset");
const QString kMePath = QStringLiteral("/auth/me");

QString wrongCredentials() { return QStringLiteral("E-posta veya şifre hatalı"); }

// Call it only after checkAnswer has passed: a body that is not JSON raises DecodeError here.
AuthResult authResult(const HttpResponse& answer) { return AuthResult::fromJson(decodeJsonBody(answer.body)); }

}  // namespace

QString AuthOperations::defaultResetSentMessage()
{
    return QStringLiteral(
        "Bu e-posta adresine bir hesap bağlıysa 6 haneli bir sıfırlama kodu gönderildi. Gelen kutunuzda göremezseniz "
        "Spam / Önemsiz klasörünü kontrol edin.");
}

QString AuthOperations::noMailMessage()
{
    return QStringLiteral(
        "Bu sunucu e-posta gönderemiyor. Şifrenizi sıfırlamak için sunucunun yöneticisine başvurun.");
}

// Reads the body without throwing, so a 401 with an empty or HTML body still becomes a login
// failure, with the built-in sentence and no reset suggested. A missing or empty "message" keeps
// that sentence as well.
LoginFailedException parseLoginFailure(const QString& text)
{
    const QByteArray utf8Text = text.toUtf8();
    const json parsed = json::parse(utf8Text.constBegin(), utf8Text.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return LoginFailedException(wrongCredentials(), false);

    QString message = wrongCredentials();
    const auto found = parsed.find("message");
    if (found != parsed.end()) {
        if (found->is_string() && !found->get_ref<const std::string&>().empty()) {
            message = QString::fromStdString(found->get<std::string>());
        } else if (found->is_array() && !found->empty()) {
            QStringList parts;
            // Elements that are not strings are kept as their JSON text, so ["Hata", 5] reads
            // "Hata 5".
            for (const auto& element : *found)
                parts << (element.is_string() ? QString::fromStdString(element.get<std::string>())
                                              : QString::fromStdString(element.dump()));
            message = parts.join(QLatin1Char(' '));
        }
    }
    const auto suggested = parsed.find("passwordResetSuggested");
    // The type is tested before get<bool>(), which throws on any other type; a "true" sent as a
    // string therefore counts as false.
    const bool resetSuggested = suggested != parsed.end() && suggested->is_boolean() && suggested->get<bool>();
    return LoginFailedException(message, resetSuggested);
}

QCoro::Task<AuthResult> AuthOperations::login(QString email, QString password, bool rememberMe)
{
    Body body;
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    body["rememberMe"] = rememberMe;
    const HttpResponse answer = co_await _session.callPublic(kPost, kLoginPath, body);
    // This must come before checkAnswer, which would turn the 401 into a general ApiError and, if
    // tokens of the current session are still held, could expire that session over a mistyped
    // password.
    if (answer.status == 401) throw parseLoginFailure(QString::fromUtf8(answer.body));
    _session.checkAnswer(answer);
    co_return authResult(answer);
}

QCoro::Task<AuthResult> AuthOperations::registerAccount(QString email, QString farmName, QString password,
                                                        QString username)
{
    Body body;
    body["username"] = utf8(username);
    body["farmName"] = utf8(farmName);
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    body["rememberMe"] = true;
    const HttpResponse answer = co_await _session.callPublic(kPost, kRegisterPath, body);
    _session.checkAnswer(answer);
    co_return authResult(answer);
}

QCoro::Task<ResetRequestAnswer> AuthOperations::forgotPassword(QString email)
{
    Body body;
    body["email"] = utf8(email);
    const HttpResponse answer = co_await _session.callPublic(kPost, kForgotPath, body);
    _session.checkAnswer(answer);
    // The sentence is optional; any answer without a usable one gets the built-in sentence. Only an
    // answer that says so promises a mailed code.
    const json parsed = json::parse(answer.body.constBegin(), answer.body.constEnd(), nullptr, false);
    ResetRequestAnswer result;
    if (parsed.is_object()) {
        const auto mail = parsed.find("mail");
        // Only a JSON true counts. A missing key, null, 1 or "true" leaves `mail` false, so the
        // user is not told to wait for a code that was never announced.
        result.mail = mail != parsed.end() && mail->is_boolean() && mail->get<bool>();
        const auto found = parsed.find("message");
        if (found != parsed.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
            result.message = QString::fromStdString(found->get<std::string>());
    }
    // Chosen last because it depends on `mail`: {"mail": true} alone gives the sentence about the
    // sent code, while {} or an empty success body gives the one that points to the administrator.
    if (result.message.isEmpty()) result.message = result.mail ? defaultResetSentMessage() : noMailMessage();
    co_return result;
}

QCoro::Task<> AuthOperations::resetPasswordWithCode(QString email, QString code, QString newPassword)
{
    Body body;
    body["email"] = utf8(email);
    body["code"] = utf8(code);
    body["newPassword"] = utf8(newPassword);
    const HttpResponse answer = co_await _session.callPublic(kPost, kResetPath, body);
    _session.checkAnswer(answer);
}

QCoro::Task<> AuthOperations::localReset(QString email, QString newPassword, QByteArray key, qint64 issuedAt)
{
    // The same bytes go into the body and into the signature, along with the same `issuedAt`.
    // Altering one of them for the body alone, such as trimming the email, would leave a signature
    // over different data.
    const QByteArray emailBytes = email.toUtf8();
    const QByteArray passwordBytes = newPassword.toUtf8();
    Body body;
    body["email"] = emailBytes.toStdString();
    body["newPassword"] = passwordBytes.toStdString();
    body["issuedAt"] = issuedAt;
    body["signature"] = localResetSignature(key, emailBytes, issuedAt, passwordBytes).toStdString();
    const HttpResponse answer = co_await _session.callPublic(kPost, kLocalResetPath, body);
    _session.checkAnswer(answer);
}

QCoro::Task<> AuthOperations::deleteAccount(QString password)
{
    Body body;
    body["password"] = utf8(password);
    const QByteArray method = "DELETE";
    // A refusal arrives as an exception from checkAnswer inside this call, so returning normally
    // means the service answered with a 2xx status.
    co_await _session.callWithoutResult(method, kMePath, std::nullopt, body);
}

}  // namespace koravel
