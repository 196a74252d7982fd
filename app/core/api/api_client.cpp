#include "core/api/api_client.h"

#include <QRegularExpression>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <algorithm>

#include "core/api/errors.h"
#include "core/api/fertility_operations.h"
#include "core/api/field_error.h"
#include "core/api/health_operations.h"
#include "core/api/service_operations.h"
#include "core/load_ticket.h"
#include "core/log.h"

namespace koravel {

using nlohmann::json;
using nlohmann::ordered_json;

// The refresh in progress: every caller waits for the same outcome.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    explicit RefreshFlight(quint64 session_) : session(session_) { }
    const quint64 session;  // the session generation that started it
    std::optional<RefreshOutcome> outcome;
    void finish(RefreshOutcome value)
    {
        outcome = value;
        emit finished();
    }
signals:
    void finished();
};

namespace {

const QString kUnreachable = QStringLiteral("Sunucuya ulaşılamıyor. Bağlantınızı kontrol edip tekrar deneyin.");

bool held(const std::optional<QString>& token) { return token && !token->isEmpty(); }

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

ApiClient::ApiClient(QString baseUrl_, std::optional<QString> accessToken_, std::optional<QString> refreshToken_,
                     TransportTimings timings, QObject* parent) :
    QObject(parent),
    _baseUrl(std::move(baseUrl_)), _accessToken(std::move(accessToken_)), _refreshToken(std::move(refreshToken_)),
    _timings(std::move(timings)), _health(std::make_unique<HealthOperations>(*this)),
    _fertility(std::make_unique<FertilityOperations>(*this)), _service(std::make_unique<ServiceOperations>(*this))
{
}

ApiClient::~ApiClient() = default;

void ApiClient::setTokens(std::optional<QString> access, std::optional<QString> refresh)
{
    ++_session;
    _accessToken = std::move(access);
    _refreshToken = std::move(refresh);
}

void ApiClient::clearTokens()
{
    ++_session;
    _accessToken.reset();
    _refreshToken.reset();
}

AuthRetryClient& ApiClient::_transport()
{
    if (!_http) _http = std::make_unique<AuthRetryClient>(*this, _timings);
    return *_http;
}

QCoro::Task<HttpResponse> ApiClient::send(HttpRequest request, Credentials credentials)
{
    if (credentials == Credentials::bearer) authorize(request, _accessToken);
    return _transport().send(std::move(request));
}

void ApiClient::checkAnswer(const HttpResponse& response)
{
    if (isSuccess(response.status)) return;
    if (response.status == 401 && response.request.session != _session) throw SessionEndedError();
    if (response.status == 401 && (held(_accessToken) || held(_refreshToken))) {
        // A refresh that failed for a passing reason keeps the session.
        if (lastRefreshOutcome == RefreshOutcome::transient) throw ApiError(kUnreachable);
        ++_session;  // expired: a refresh still in flight for it is dropped
        if (onSessionExpired) onSessionExpired();
    }
    const QString message = _extractMessage(response);
    // A refusal of one field names it; only a plain key of the request is taken (never shown as it is).
    const json parsed = json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
    if (parsed.is_object() && message != unexpectedAnswerMessage(response.status)) {
        const auto field = parsed.find("field");
        static const QRegularExpression plainKey(QStringLiteral("^[A-Za-z][A-Za-z0-9_.]{0,63}$"));
        if (field != parsed.end() && field->is_string()) {
            const QString key = QString::fromStdString(field->get<std::string>());
            if (plainKey.match(key).hasMatch()) throw FieldError(message, key);
        }
    }
    throw ApiError(message);
}

QString ApiClient::_extractMessage(const HttpResponse& response)
{
    // Only the service's own sentence is shown. Anything else (a proxy's error page, a body cut
    // short) may be large, HTML or in another language: it is never shown, the status is named.
    const json parsed = json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
    if (parsed.is_object()) {
        const auto it = parsed.find("message");
        if (it != parsed.end()) {
            if (it->is_string() && !it->get_ref<const std::string&>().empty())
                return QString::fromStdString(it->get<std::string>());
            const auto isText = [](const json& element) { return element.is_string(); };
            if (it->is_array() && !it->empty() && std::all_of(it->begin(), it->end(), isText)) {
                QStringList parts;
                for (const auto& element : *it) parts << QString::fromStdString(element.get<std::string>());
                return parts.join(QLatin1Char(' '));
            }
        }
    }
    return unexpectedAnswerMessage(response.status);
}

QCoro::Task<RefreshOutcome> ApiClient::tryRefreshSession()
{
    const LoadTicket alive(this);
    const quint64 session = _session;
    const RefreshOutcome outcome = co_await _ensureRefreshed();
    if (alive && _session == session) lastRefreshOutcome = outcome;
    co_return outcome;
}

QCoro::Task<RefreshOutcome> ApiClient::_ensureRefreshed()
{
    if (!held(_refreshToken)) co_return RefreshOutcome::rejected;
    // Our own reference: a refresh that ends at once (before its first suspension) has already
    // emptied `_refreshInFlight` when the call below returns.
    std::shared_ptr<RefreshFlight> flight = _refreshInFlight;
    if (!flight || flight->session != _session) {
        // A flight of an ended session finishes for its own waiters only.
        flight = std::make_shared<RefreshFlight>(_session);
        _refreshInFlight = flight;
        _runRefresh(flight, *_refreshToken);  // runs on; every caller waits below
    }
    if (!flight->outcome) co_await qCoro(flight.get(), &RefreshFlight::finished);
    co_return *flight->outcome;
}

QCoro::Task<> ApiClient::_runRefresh(std::shared_ptr<RefreshFlight> flight, QString token)
{
    const LoadTicket alive(this);
    RefreshOutcome outcome = RefreshOutcome::transient;
    try {
        outcome = co_await _doRefresh(token);
    } catch (...) {
        qCDebug(lcSession) << "token refresh failed:" << failureKind(std::current_exception());
        outcome = RefreshOutcome::transient;
    }
    if (alive && _refreshInFlight == flight) _refreshInFlight.reset();
    flight->finish(outcome);
}

QCoro::Task<RefreshOutcome> ApiClient::_doRefresh(QString token)
{
    const LoadTicket alive(this);
    const quint64 session = _session;
    const HttpRequest request =
        this->request("POST", QStringLiteral("/auth/refresh"), std::nullopt,
                      ordered_json{{"refreshToken", token.toStdString()}});
    // A refresh whose answer was lost on the way has already replaced the token at the service.
    // Asked again at once with the same token, the service answers the same new pair (its refresh
    // grace); asked only later, it would take the old token for a stolen one and end the session.
    std::optional<HttpResponse> answer;
    try {
        answer = co_await _transport().send(request);
    } catch (const NetworkException&) {
        qCDebug(lcSession) << "token refresh not answered, asking once more:" << failureKind(std::current_exception());
    } catch (...) {
        qCDebug(lcSession) << "token refresh failed:" << failureKind(std::current_exception());
        co_return RefreshOutcome::transient;
    }
    if (!alive) co_return RefreshOutcome::transient;
    if (!answer && _session == session) {
        const std::chrono::milliseconds pause = _timings.refreshRetryPause;
        if (pause.count() > 0) co_await QCoro::sleepFor(pause);
        if (!alive) co_return RefreshOutcome::transient;
    }
    if (!answer && _session == session) {
        try {
            answer = co_await _transport().send(request);
        } catch (...) {
            qCDebug(lcSession) << "token refresh not answered:" << failureKind(std::current_exception());
            co_return RefreshOutcome::transient;
        }
        if (!alive) co_return RefreshOutcome::transient;
    }
    if (!answer || _session != session) {
        // Signed out, expired or signed in anew while the refresh was under way: its tokens are
        // stale and must reach neither the client nor the store.
        qCDebug(lcSession) << "token refresh of an ended session dropped";
        co_return RefreshOutcome::transient;
    }
    if (!isSuccess(answer->status)) qCDebug(lcSession) << "token refresh answered with status" << answer->status;
    if (!isSuccess(answer->status))
        co_return (answer->status == 401 || answer->status == 403) ? RefreshOutcome::rejected
                                                                   : RefreshOutcome::transient;

    const json parsed = json::parse(answer->body.constBegin(), answer->body.constEnd(), nullptr, false);
    if (!parsed.is_object()) co_return RefreshOutcome::transient;
    const auto access = parsed.find("accessToken");
    const auto refresh = parsed.find("refreshToken");
    if (access == parsed.end() || !access->is_string()) co_return RefreshOutcome::transient;
    if (refresh != parsed.end() && !refresh->is_string()) co_return RefreshOutcome::transient;

    _accessToken = QString::fromStdString(access->get<std::string>());
    if (refresh != parsed.end()) _refreshToken = QString::fromStdString(refresh->get<std::string>());
    if (!onTokensRefreshed) co_return RefreshOutcome::success;
    bool stored = true;
    try {
        co_await onTokensRefreshed(*_accessToken, _refreshToken);
    } catch (...) {
        qCDebug(lcStore) << "refreshed tokens not stored:" << failureKind(std::current_exception());
        stored = false;  // the new tokens stay in use for this run
    }
    co_return stored ? RefreshOutcome::success : RefreshOutcome::transient;
}

QCoro::Task<> ApiClient::logout() { return logout(_refreshToken); }

QCoro::Task<> ApiClient::logout(std::optional<QString> token)
{
    if (!held(token)) co_return;
    const HttpRequest request =
        this->request("POST", QStringLiteral("/auth/logout"), std::nullopt,
                      ordered_json{{"refreshToken", token->toStdString()}});
    try {
        co_await _transport().send(request);
    } catch (...) {
        // The local session ends whatever the service says.
        qCDebug(lcSession) << "logout call failed:" << failureKind(std::current_exception());
    }
}

}  // namespace koravel

#include "api_client.moc"
