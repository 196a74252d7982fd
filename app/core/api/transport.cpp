#include "core/api/transport.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/api/transport_errors.h"
#include "core/load_ticket.h"

namespace koravel {

using namespace std::chrono_literals;

namespace {

// A file comes back: a document of one feature ("…/export") or the farm's take-out ("/export/…").
bool _answersWithFile(const QString& path)
{
    return path.endsWith(QLatin1String("/export")) || path.startsWith(QLatin1String("/export/"));
}

}  // namespace

std::chrono::milliseconds timeoutForPath(const QString& path)
{
    // An import sends a whole spreadsheet (up to 10 MiB) and waits while the service reads every row.
    const bool slow = _answersWithFile(path) || path.startsWith(QLatin1String("/import/"));
    return slow ? std::chrono::milliseconds(120s) : std::chrono::milliseconds(20s);
}

qint64 bodyLimitForPath(const QString& path)
{
    constexpr qint64 MiB = 1024 * 1024;
    return _answersWithFile(path) ? 64 * MiB : 8 * MiB;
}

QString answerTooLargeMessage(const QString& path)
{
    return _answersWithFile(path)
        ? QStringLiteral("Dosya çok büyük olduğu için indirilmedi (en fazla 64 MB).")
        : QStringLiteral("Sunucunun yanıtı beklenenden büyük olduğu için okunmadı.");
}

QString redirectRefusedMessage()
{
    return QStringLiteral(
        "Sunucu isteği başka bir adrese yönlendirmek istedi; güvenliğiniz için yönlendirme izlenmedi.");
}

std::chrono::milliseconds bodyBudget(std::chrono::milliseconds timeout, std::chrono::milliseconds elapsed,
                                     std::chrono::milliseconds minimum)
{
    const auto remaining = timeout - elapsed;
    return remaining <= 0ms ? minimum : remaining;
}

namespace {

// Opens once, whichever of the reply's signals comes first; while the body is awaited, also as
// soon as more than `limit` bytes are waiting to be read.
class ReplyGate : public QObject {
    Q_OBJECT
public:
    ReplyGate(QNetworkReply* reply, bool headOnly, qint64 limit = -1) : _reply(reply), _limit(limit)
    {
        if (headOnly) connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyGate::open);
        if (limit >= 0) connect(reply, &QNetworkReply::readyRead, this, &ReplyGate::checkSize);
        connect(reply, &QNetworkReply::finished, this, &ReplyGate::open);
        connect(reply, &QObject::destroyed, this, &ReplyGate::open);  // the client went away
    }
signals:
    void opened();

private:
    void open() { emit opened(); }
    void checkSize()
    {
        if (_reply && _reply->bytesAvailable() > _limit) open();
    }
    QPointer<QNetworkReply> _reply;
    qint64 _limit;
};

bool tooLarge(QNetworkReply* reply, qint64 limit)
{
    if (reply->bytesAvailable() > limit) return true;
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && announced > limit;
}

bool headArrived(QNetworkReply* reply)
{
    return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Waits until the head (or the end) arrived; false on time-out or when the reply is gone. A wake
// without a status (headers seen but no status yet) waits only for what is left of the budget.
QCoro::Task<bool> waitForHead(QPointer<QNetworkReply> reply, std::chrono::milliseconds budget)
{
    if (headArrived(reply)) co_return true;
    ReplyGate gate(reply, true);
    const QDeadlineTimer deadline(budget);
    while (reply && !headArrived(reply) && !deadline.hasExpired()) {
        const auto left = std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime()));
        const auto opened = co_await qCoro(&gate, &ReplyGate::opened, left);
        if (!opened) break;
    }
    co_return reply&& headArrived(reply);
}

// Waits for the end of the body; it also ends early once the body outgrew `limit`.
QCoro::Task<bool> waitForEnd(QPointer<QNetworkReply> reply, std::chrono::milliseconds budget, qint64 limit)
{
    if (reply->isFinished() || reply->bytesAvailable() > limit) co_return true;
    ReplyGate gate(reply, false, limit);
    const auto opened = co_await qCoro(&gate, &ReplyGate::opened, budget);
    co_return reply && (opened.has_value() || reply->isFinished() || reply->bytesAvailable() > limit);
}

// Aborts and releases the reply when the exchange ends, unless the network access went first.
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard()
    {
        if (!reply) return;
        if (!reply->isFinished()) reply->abort();
        reply->deleteLater();
    }
};

// The client was destroyed while a call waited: the call ends as a failed exchange.
[[noreturn]] void throwClientGone()
{
    throw NetworkException(describeTransportError({TransportFailure::Kind::Other, QString()}));
}

// Qt's codes 1-199 are connection and proxy failures; most others mirror HTTP statuses (a 400 is
// "invalid operation"), which are answers. A broken exchange is a protocol failure.
bool isTransportError(QNetworkReply::NetworkError code)
{
    const int value = int(code);
    return (value >= 1 && value <= 199) || code == QNetworkReply::ProtocolFailure ||
        code == QNetworkReply::ProtocolUnknownError;
}

[[noreturn]] void throwTransportFailure(QNetworkReply* reply)
{
    const TransportFailure failure = transportFailureFromReply(reply->error(), reply->errorString());
    throw NetworkException(describeTransportError(failure));
}

HttpResponse responseFrom(QNetworkReply* reply, const HttpRequest& request)
{
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto& pair : reply->rawHeaderPairs()) response.headers.append(pair);
    response.body = reply->readAll();
    response.request = request;
    response.redirected = reply->url() != request.url;
    return response;
}

}  // namespace

AuthRetryClient::AuthRetryClient(ApiClient& api, TransportTimings timings) : _api(api), _timings(std::move(timings))
{
    // Our own budgets decide; Qt's transfer time-out stays off. TLS errors are never ignored.
    _network.setTransferTimeout(0);
    // Never follow a redirect: it would carry the bearer or the refresh token to another address.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<HttpResponse> AuthRetryClient::send(HttpRequest request)
{
    const LoadTicket alive(&_network);
    const auto timeout = _timings.timeoutForPath(request.path());
    HttpResponse answer = co_await _sendRaw(request, timeout);
    if (answer.status != 401 || request.path().contains(QLatin1String("/auth/"))) co_return answer;
    // A 401 of an ended session neither refreshes nor retries with the tokens of the next one.
    if (request.session != _api.sessionGeneration()) throw SessionEndedError();

    // Also keeps the outcome as the client's last one while this session is still current.
    const RefreshOutcome outcome = co_await _api.tryRefreshSession();
    if (!alive) throwClientGone();
    if (request.session != _api.sessionGeneration()) throw SessionEndedError();
    if (outcome != RefreshOutcome::success) co_return answer;
    // No second retry: whatever the repeated request answers is the answer.
    const HttpRequest retry = _cloneWithFreshAuth(request);  // named: see docs/architecture.md on g++ 12
    co_return co_await _sendRaw(retry, timeout);
}

QCoro::Task<HttpResponse> AuthRetryClient::_sendRaw(HttpRequest request, std::chrono::milliseconds timeout)
{
    const LoadTicket alive(&_network);
    QElapsedTimer stopwatch;
    stopwatch.start();

    // Nothing leaves for anywhere but the configured origin.
    const QUrl origin(_api.baseUrl());
    if (request.url.scheme() != origin.scheme() || request.url.host() != origin.host() ||
        request.url.port() != origin.port() || !request.url.userInfo().isEmpty())
        throw NetworkException(QStringLiteral("İstek, ayarlanmış sunucu adresinin dışına gönderilmedi."));
    const qint64 limit = _timings.bodyLimitForPath(request.path());

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(0);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const ReplyGuard reply{request.body.isEmpty() && request.method != "POST" && request.method != "PATCH"
                               ? _network.sendCustomRequest(networkRequest, request.method)
                               : _network.sendCustomRequest(networkRequest, request.method, request.body)};

    const bool headInTime = co_await waitForHead(reply.reply, timeout);
    if (!alive || !reply.reply) throwClientGone();
    if (!headInTime) throw RequestTimeoutException();
    const int status = reply.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status <= 399) throw NetworkException(redirectRefusedMessage());
    if (tooLarge(reply.reply, limit)) throw NetworkException(answerTooLargeMessage(request.path()));

    // The body within what remains (kept in this body: g++ 12 mis-resumes a nested helper here).
    const auto remaining =
        bodyBudget(timeout, std::chrono::milliseconds(stopwatch.elapsed()), _timings.minimumBodyBudget);
    const bool endInTime = co_await waitForEnd(reply.reply, remaining, limit);
    if (!alive || !reply.reply) throwClientGone();
    if (tooLarge(reply.reply, limit)) throw NetworkException(answerTooLargeMessage(request.path()));
    if (!endInTime) throw RequestTimeoutException();
    co_return _readBody(reply.reply, request);
}

HttpResponse AuthRetryClient::_readBody(QNetworkReply* reply, const HttpRequest& request) const
{
    // An HTTP status means the service answered, whatever Qt calls an error; a connection or
    // protocol failure (also one that cut the body short) did not.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || isTransportError(reply->error()))
        throwTransportFailure(reply);
    return responseFrom(reply, request);
}

HttpRequest AuthRetryClient::_cloneWithFreshAuth(const HttpRequest& request) const
{
    HttpRequest clone = request;
    authorize(clone, _api.accessToken());
    return clone;
}

}  // namespace koravel

#include "transport.moc"
