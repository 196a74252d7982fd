#pragma once
// The transport under ApiClient: one timed exchange at a time, whole bodies, transport failures
// turned into NetworkException / RequestTimeoutException, and one retry after a 401.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

#include "core/api/http_types.h"

namespace koravel {

class ApiClient;

// 120 seconds for a path ending with "/export", otherwise 20 seconds.
std::chrono::milliseconds timeoutForPath(const QString& path);

// The largest answer read into memory: 64 MiB for a path ending with "/export" (a PDF of a whole
// large herd fits), 8 MiB for every JSON answer.
qint64 bodyLimitForPath(const QString& path);

// Time budgets and body limits, injectable so tests run in milliseconds with small bodies.
struct TransportTimings {
    std::function<std::chrono::milliseconds(const QString& path)> timeoutForPath = &koravel::timeoutForPath;
    // What the body read is still allowed when the head used up the whole budget.
    std::chrono::milliseconds minimumBodyBudget{1000};
    std::function<qint64(const QString& path)> bodyLimitForPath = &koravel::bodyLimitForPath;
    // The pause before a token refresh that got no answer is asked once more (0: at once).
    std::chrono::milliseconds refreshRetryPause{300};
};

// What the user reads when an answer is larger than its limit, or redirects elsewhere.
QString answerTooLargeMessage(const QString& path);
QString redirectRefusedMessage();

// What the body read may still take after the head arrived `elapsed` into a `timeout` budget.
std::chrono::milliseconds bodyBudget(std::chrono::milliseconds timeout, std::chrono::milliseconds elapsed,
                                     std::chrono::milliseconds minimum);

class AuthRetryClient {
public:
    AuthRetryClient(ApiClient& api, TransportTimings timings);
    AuthRetryClient(const AuthRetryClient&) = delete;
    AuthRetryClient& operator=(const AuthRetryClient&) = delete;

    // Every call goes through here: time-out, whole body, one retry after a 401 outside "/auth/".
    QCoro::Task<HttpResponse> send(HttpRequest request);

    const TransportTimings& timings() const { return _timings; }

private:
    // One timed exchange: the head within `timeout`, the body within what remains (at least the
    // minimum body budget).
    QCoro::Task<HttpResponse> _sendRaw(HttpRequest request, std::chrono::milliseconds timeout);

    // The finished exchange as an answer: status, headers, reason, the whole body, the request.
    HttpResponse _readBody(QNetworkReply* reply, const HttpRequest& request) const;

    // A copy carrying the current access token.
    HttpRequest _cloneWithFreshAuth(const HttpRequest& request) const;

    ApiClient& _api;
    TransportTimings _timings;
    // Calls in flight hold a LoadTicket of it after waiting: it dies with the client.
    QNetworkAccessManager _network;
};

}  // namespace koravel
