/*
 * Turns an operation's method, path, query and body into a request stamped with the session
 * generation, sends it through the session and hands back what the caller needs. The authenticated
 * calls share one order: build, send with the bearer, checkAnswer, and only then use the body, so
 * a refused answer leaves as an exception before anything is decoded. callPublic stops after
 * sending and returns the answer unchecked.
 */
#include "core/api/api_session.h"

#include "core/api/errors.h"
#include "core/api/export_file_name.h"
#include "core/api/idempotency_key.h"

namespace koravel {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Percent-encodes as UTF-8 with a space written as "+".
QByteArray formEncode(const QString& text) { return QUrl::toPercentEncoding(text, " ").replace(' ', '+'); }

}  // namespace

QUrl serviceUrl(const QString& origin, const QString& path, const std::optional<QueryParams>& query)
{
    QUrl url(origin + path);
    if (query) {
        QByteArray encoded;
        for (const auto& [key, value] : *query) {
            if (!encoded.isEmpty()) encoded += '&';
            // A typed plus is already "%2B" by the time spaces become "+", so the two stay
            // distinct: "a b+c" goes out as "a+b%2Bc".
            encoded += formEncode(key) + '=' + formEncode(value);
        }
        // The text is encoded already and must be set as such; DecodedMode would turn "%2B" into
        // "%252B".
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

void authorize(HttpRequest& request, const std::optional<QString>& accessToken)
{
    if (accessToken && !accessToken->isEmpty()) request.setHeader("Authorization", "Bearer " + accessToken->toUtf8());
}

json decodeJsonBody(const QByteArray& body)
{
    try {
        // An empty body throws here too, so call() tests for a blank one before decoding.
        return json::parse(body.constBegin(), body.constEnd());
    } catch (const json::exception&) {
        throw DecodeError(QStringLiteral("Sunucunun yanıtı okunamadı."));
    }
}

HttpRequest ApiSession::request(const QByteArray& method, const QString& path, const std::optional<QueryParams>& query,
                                const std::optional<ordered_json>& body, const QString& idempotencyKey) const
{
    // The generation is fixed at build time: if the session changes while the request is under
    // way, checkAnswer can tell a late 401 from one of the current session.
    HttpRequest built{method, serviceUrl(origin(), path, query), {{"Content-Type", "application/json"}}, {},
                      sessionGeneration()};
    // Copied into the repeat after a refresh, and re-sent as it is by the HTTP stack itself.
    if (method == "POST")
        built.setHeader("Idempotency-Key",
                        (idempotencyKey.isEmpty() ? IdempotencyKey::fresh() : idempotencyKey).toUtf8());
    if (body) {
        const std::string text = body->dump();
        built.body = QByteArray(text.data(), qsizetype(text.size()));
        built.setHeader("Content-Type", "application/json; charset=utf-8");
    }
    return built;
}

// The parameters are taken by value so that they live in the coroutine's frame and outlast the
// caller's temporaries across the suspension.
QCoro::Task<json> ApiSession::call(QByteArray method, QString path, std::optional<QueryParams> query,
                                   std::optional<ordered_json> body, QString idempotencyKey)
{
    const HttpRequest built = request(method, path, query, body, idempotencyKey);
    const HttpResponse answer = co_await send(built, Credentials::bearer);
    checkAnswer(answer);
    if (answer.body.trimmed().isEmpty()) co_return json();
    co_return decodeJsonBody(answer.body);
}

QCoro::Task<> ApiSession::callWithoutResult(QByteArray method, QString path, std::optional<QueryParams> query,
                                            std::optional<ordered_json> body, QString idempotencyKey)
{
    const HttpRequest built = request(method, path, query, body, idempotencyKey);
    const HttpResponse answer = co_await send(built, Credentials::bearer);
    checkAnswer(answer);
}

QCoro::Task<HttpResponse> ApiSession::callPublic(QByteArray method, QString path, ordered_json body)
{
    // No key is passed on, so each POST made this way gets a fresh "Idempotency-Key".
    const HttpRequest built = request(method, path, std::nullopt, body);
    co_return co_await send(built, Credentials::none);
}

QCoro::Task<ReportExportFile> ApiSession::exportFile(QString path, QueryParams query, QString defaultName)
{
    const HttpRequest built = request("GET", path, query, std::nullopt);
    const HttpResponse answer = co_await send(built, Credentials::bearer);
    checkAnswer(answer);
    co_return ReportExportFile{answer.body, exportFileName(answer.header("content-disposition"), defaultName)};
}

}  // namespace koravel
