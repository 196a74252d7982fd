/*
 * Gives tests a static way into an ApiClient's request functions, adding no state, checks or
 * retries of its own. The functions that return a task hand back the one the client made, so
 * results and failures arrive just as the client produces them. The last two await nothing: they
 * return the headers and the URL directly, so a test can compare them without a reply.
 */
#pragma once
// The session's request helpers, for tests that send a raw request through the client's transport,
// headers and refresh rules without an operation of their own.
#include "core/api/api_client.h"

namespace koravel {

struct ApiClientProbe {
    static QCoro::Task<nlohmann::json> call(ApiClient& api, QByteArray method, QString path,
                                            std::optional<QueryParams> query = std::nullopt,
                                            std::optional<nlohmann::ordered_json> body = std::nullopt,
                                            QString idempotencyKey = {})
    {
        // This wrapper is not a coroutine, so its own parameters end when it returns, possibly
        // before the task finishes; hence they are moved on. `api` stays a reference and must
        // outlive the task.
        return api.call(std::move(method), std::move(path), std::move(query), std::move(body),
                        std::move(idempotencyKey));
    }
    static QCoro::Task<> callWithoutResult(ApiClient& api, QByteArray method, QString path,
                                           std::optional<QueryParams> query = std::nullopt,
                                           std::optional<nlohmann::ordered_json> body = std::nullopt,
                                           QString idempotencyKey = {})
    {
        return api.callWithoutResult(std::move(method), std::move(path), std::move(query), std::move(body),
                                     std::move(idempotencyKey));
    }
    static QCoro::Task<HttpResponse> callPublic(ApiClient& api, QByteArray method, QString path,
                                                nlohmann::ordered_json body)
    {
        return api.callPublic(std::move(method), std::move(path), std::move(body));
    }
    static QCoro::Task<ReportExportFile> exportFile(ApiClient& api, QString path, QueryParams query,
                                                    QString defaultName)
    {
        return api.exportFile(std::move(path), std::move(query), std::move(defaultName));
    }
    // The headers an authenticated request of `api` carries as it leaves for the transport.
    static HttpHeaders headers(const ApiClient& api)
    {
        // The token is added after the request is built, from what the client holds at this
        // moment; headers already returned don't follow a later token change.
        HttpRequest request = api.request("GET", QStringLiteral("/"), std::nullopt, std::nullopt);
        authorize(request, api.accessToken());
        return request.headers;
    }
    static QUrl uri(const ApiClient& api, const QString& path, const std::optional<QueryParams>& query = std::nullopt)
    {
        return serviceUrl(api.origin(), path, query);
    }
};

}  // namespace koravel
