/*
 * Asks the service for its health and decodes the answer, going through the session's separate
 * steps instead of its one-step call so that it can send without credentials.
 */
#include "core/api/service_operations.h"

#include "core/json/record_reader.h"

namespace koravel {

ServiceHealth ServiceHealth::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("ServiceHealth"));
    ServiceHealth h;
    h.service = r.textOr("service", QString());
    h.version = r.text("version");
    h.schemaVersion = r.integerOr("schemaVersion", 0);
    return h;
}

QCoro::Task<ServiceHealth> ServiceOperations::health()
{
    const QByteArray method = "GET";
    const QString path = QStringLiteral("/health");
    const HttpRequest built = _session.request(method, path, std::nullopt, std::nullopt);
    const HttpResponse answer = co_await _session.send(built, ApiSession::Credentials::none);
    // Comes before the decoding, so a refused answer is not read as health data.
    _session.checkAnswer(answer);
    co_return ServiceHealth::fromJson(decodeJsonBody(answer.body));
}

}  // namespace koravel
