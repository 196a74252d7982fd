#pragma once
// The one object through which the app talks to the service: the session (tokens, generation,
// refresh) and each feature's operations over it (`api.finance().deleteDebt(id)`). An endpoint is
// added in its feature's operations file; see docs/architecture.md.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/api/animal_operations.h"
#include "core/api/api_session.h"
#include "core/api/auth_operations.h"
#include "core/api/care_operations.h"
#include "core/api/finance_operations.h"
#include "core/api/http_types.h"
#include "core/api/notification_operations.h"
#include "core/api/report_operations.h"
#include "core/api/reproduction_operations.h"
#include "core/api/transport.h"

namespace koravel {

enum class RefreshOutcome { success, transient, rejected };

class RefreshFlight;
// Held behind pointers so that a change to their headers rebuilds only their own users.
class HealthOperations;
class FertilityOperations;
class ServiceOperations;

class ApiClient : public QObject, public ApiSession {
    Q_OBJECT

public:
    explicit ApiClient(QString baseUrl, std::optional<QString> accessToken = std::nullopt,
                       std::optional<QString> refreshToken = std::nullopt, TransportTimings timings = {},
                       QObject* parent = nullptr);
    ~ApiClient() override;

    QString baseUrl() const { return _baseUrl; }
    std::optional<QString> accessToken() const { return _accessToken; }
    std::optional<QString> refreshToken() const { return _refreshToken; }
    std::function<void()> onSessionExpired;
    std::function<QCoro::Task<>(QString accessToken, std::optional<QString> refreshToken)> onTokensRefreshed;
    RefreshOutcome lastRefreshOutcome = RefreshOutcome::rejected;

    // Each feature's endpoints.
    AuthOperations& auth() { return _auth; }
    AnimalOperations& animals() { return _animals; }
    CareOperations& care() { return _care; }
    ReproductionOperations& reproduction() { return _reproduction; }
    NotificationOperations& notifications() { return _notifications; }
    FinanceOperations& finance() { return _finance; }
    ReportOperations& reports() { return _reports; }
    HealthOperations& health() { return *_health; }
    FertilityOperations& fertility() { return *_fertility; }
    ServiceOperations& service() { return *_service; }

    // --- the session -----------------------------------------------------------------------------
    QString origin() const override { return _baseUrl; }
    // A refresh or a retry belongs to the generation that started it: its result is dropped once
    // the generation moved on.
    quint64 sessionGeneration() const override { return _session; }
    QCoro::Task<HttpResponse> send(HttpRequest request, Credentials credentials) override;
    void checkAnswer(const HttpResponse& answer) override;

    // Both tokens of a new session (sign-in, registration). Starts a new session generation.
    void setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken);
    // Sets both tokens to empty (end of a session). Starts a new session generation.
    void clearTokens();

    // Joins the refresh under way (every concurrent caller waits for the same one) or starts one;
    // the outcome is kept in `lastRefreshOutcome` while the session that asked is still current.
    QCoro::Task<RefreshOutcome> tryRefreshSession();

    // POST "/auth/logout" when a refresh token is held; never fails.
    QCoro::Task<> logout();
    // The same with a token taken before the session's tokens were cleared.
    QCoro::Task<> logout(std::optional<QString> refreshToken);

private:
    static QString _extractMessage(const HttpResponse& response);

    QCoro::Task<RefreshOutcome> _ensureRefreshed();
    QCoro::Task<RefreshOutcome> _doRefresh(QString token);

    AuthRetryClient& _transport();
    QCoro::Task<> _runRefresh(std::shared_ptr<RefreshFlight> flight, QString token);

    QString _baseUrl;
    std::optional<QString> _accessToken;
    std::optional<QString> _refreshToken;
    TransportTimings _timings;
    std::unique_ptr<AuthRetryClient> _http;
    std::shared_ptr<RefreshFlight> _refreshInFlight;
    quint64 _session = 1;

    AuthOperations _auth{*this};
    AnimalOperations _animals{*this};
    CareOperations _care{*this};
    ReproductionOperations _reproduction{*this};
    NotificationOperations _notifications{*this};
    FinanceOperations _finance{*this};
    ReportOperations _reports{*this};
    std::unique_ptr<HealthOperations> _health;
    std::unique_ptr<FertilityOperations> _fertility;
    std::unique_ptr<ServiceOperations> _service;
};

}  // namespace koravel
