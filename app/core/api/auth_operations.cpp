#include "core/api/auth_operations.h"

#include "core/json/request_body.h"

namespace koravel {

using nlohmann::json;

namespace {

const QByteArray kPost = "POST";
const QString kLoginPath = QStringLiteral("/auth/login");
const QString kRegisterPath = QStringLiteral("/auth/register");
const QString kForgotPath = QStringLiteral("/auth/forgot-password");
const QString kMePath = QStringLiteral("/auth/me");

QString wrongCredentials() { return QStringLiteral("E-posta veya şifre hatalı"); }

AuthResult authResult(const HttpResponse& answer) { return AuthResult::fromJson(decodeJsonBody(answer.body)); }

}  // namespace

QString AuthOperations::defaultResetSentMessage()
{
    return QStringLiteral(
        "Eğer bu e-posta bir hesaba bağlıysa, şifre sıfırlama bağlantısı gönderildi. Gelen kutunuzda göremezseniz "
        "Spam / Önemsiz klasörünü kontrol edin.");
}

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
            for (const auto& element : *found)
                parts << (element.is_string() ? QString::fromStdString(element.get<std::string>())
                                              : QString::fromStdString(element.dump()));
            message = parts.join(QLatin1Char(' '));
        }
    }
    const auto suggested = parsed.find("passwordResetSuggested");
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

QCoro::Task<QString> AuthOperations::forgotPassword(QString email)
{
    Body body;
    body["email"] = utf8(email);
    const HttpResponse answer = co_await _session.callPublic(kPost, kForgotPath, body);
    _session.checkAnswer(answer);
    // The sentence is optional; any answer without a usable one gets the built-in sentence.
    const json parsed = json::parse(answer.body.constBegin(), answer.body.constEnd(), nullptr, false);
    QString message = defaultResetSentMessage();
    if (parsed.is_object()) {
        const auto found = parsed.find("message");
        if (found != parsed.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
            message = QString::fromStdString(found->get<std::string>());
    }
    co_return message;
}

QCoro::Task<> AuthOperations::deleteAccount(QString password)
{
    Body body;
    body["password"] = utf8(password);
    const QByteArray method = "DELETE";
    co_await _session.callWithoutResult(method, kMePath, std::nullopt, body);
}

}  // namespace koravel
