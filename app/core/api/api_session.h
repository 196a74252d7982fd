#pragma once
// What every feature's operations need from the client: one exchange with the service within the
// current session. ApiClient is that session. A feature's operations (core/api/<feature>_operations.*)
// hold it by reference and build their requests with the helpers below, so an endpoint is added in
// its feature's operations file alone.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/api/http_types.h"

namespace koravel {

// Query parameters in the order the endpoint gives them.
using QueryParams = QList<QPair<QString, QString>>;

// The file of an export: the body as received and the name the service proposes.
struct ReportExportFile {
    QByteArray bytes;
    QString fileName;
};

class ApiSession {
public:
    // Whether a request speaks for the signed-in user (the bearer goes along when a token is held).
    enum class Credentials { bearer, none };

    virtual ~ApiSession() = default;

    // The service's address ("https://host:port"); a request's path is appended to it.
    virtual QString origin() const = 0;
    // Bumped by every sign-in, sign-out and expiry; a request carries the one it was built in.
    virtual quint64 sessionGeneration() const = 0;
    // One exchange through the transport (time budget, whole body, a refresh and one repeat after
    // a 401 outside "/auth/"). The answer comes back as received, whatever its status.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request, Credentials credentials) = 0;
    // An answer that is not a success becomes the failure the user reads (ApiError with the
    // service's sentence); a 401 while a session is held ends it.
    virtual void checkAnswer(const HttpResponse& answer) = 0;

    // --- the operations' requests, built on the above -----------------------------------------------
    // `method` to `path` (+ query) of this session. Every POST carries an "Idempotency-Key":
    // `idempotencyKey` when the caller keeps one for the record being saved
    // (core/api/idempotency_key.h), else a fresh one for this call.
    HttpRequest request(const QByteArray& method, const QString& path, const std::optional<QueryParams>& query,
                        const std::optional<nlohmann::ordered_json>& body, const QString& idempotencyKey = {}) const;
    // Authenticated call; the decoded JSON of a 2xx answer (null for an empty body).
    QCoro::Task<nlohmann::json> call(QByteArray method, QString path, std::optional<QueryParams> query = std::nullopt,
                                     std::optional<nlohmann::ordered_json> body = std::nullopt,
                                     QString idempotencyKey = {});
    // Authenticated call of an operation without a result: the answer's body is ignored.
    QCoro::Task<> callWithoutResult(QByteArray method, QString path, std::optional<QueryParams> query = std::nullopt,
                                    std::optional<nlohmann::ordered_json> body = std::nullopt,
                                    QString idempotencyKey = {});
    // Call of the sign-in family: no bearer, the answer as received (the caller checks it; the
    // login reads its 401 itself).
    QCoro::Task<HttpResponse> callPublic(QByteArray method, QString path, nlohmann::ordered_json body);
    // Authenticated GET of a file: the body bytes and the name from content-disposition.
    QCoro::Task<ReportExportFile> exportFile(QString path, QueryParams query, QString defaultName);
};

// `origin` + `path` with the query percent-encoded as UTF-8, a space written as "+".
QUrl serviceUrl(const QString& origin, const QString& path, const std::optional<QueryParams>& query = std::nullopt);
// Puts the bearer on `request` when a token is held.
void authorize(HttpRequest& request, const std::optional<QString>& accessToken);
// Decodes a body as UTF-8 JSON whatever charset it declares; DecodeError when it is not JSON.
nlohmann::json decodeJsonBody(const QByteArray& body);

}  // namespace koravel
