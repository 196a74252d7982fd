#pragma once
// The one object through which the app talks to the service. Endpoint operations of later
// features are added as methods that use the request helpers below; see docs/architecture.md.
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
#include "core/api/auth_operations.h"
#include "core/api/export_file_name.h"  // exportFileName
#include "core/api/care_operations.h"
#include "core/api/finance_operations.h"
#include "core/api/http_types.h"
#include "core/api/notification_operations.h"
#include "core/api/report_operations.h"
#include "core/api/reproduction_operations.h"
#include "core/api/transport.h"

namespace koravel {

enum class RefreshOutcome { success, transient, rejected };

// Query parameters in the order the endpoint gives them (declared with the operations too).
using QueryParams = QList<QPair<QString, QString>>;

// The file of an export: the body as received and the name the service proposes.
struct ReportExportFile {
    QByteArray bytes;
    QString fileName;
};

class RefreshFlight;

// Each feature's endpoints are a mixin of operations (AnimalOperations, ...): `api.listAnimals(...)`.
class ApiClient : public QObject,
                  public AuthOperations,
                  public AnimalOperations,
                  public CareOperations,
                  public ReproductionOperations,
                  public NotificationOperations,
                  public FinanceOperations,
                  public ReportOperations {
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

    // Both tokens of a new session (sign-in, registration). Starts a new session generation.
    void setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken);
    // Sets both tokens to empty (end of a session). Starts a new session generation.
    void clearTokens();
    // Bumped by every sign-in, sign-out and expiry. A refresh or a retry belongs to the generation
    // that started it: its result is dropped once the generation moved on.
    quint64 sessionGeneration() const { return _session; }

    QCoro::Task<RefreshOutcome> tryRefreshSession();

    // POST "/auth/logout" when a refresh token is held; never fails.
    QCoro::Task<> logout();
    // The same with a token taken before the session's tokens were cleared.
    QCoro::Task<> logout(std::optional<QString> refreshToken);

private:
    // The operations build their requests with the helpers below; tests reach them as a friend.
    friend class AuthRetryClient;
    friend class AuthOperations;
    friend class AnimalOperations;
    friend class CareOperations;
    friend class ReproductionOperations;
    friend class NotificationOperations;
    friend class FinanceOperations;
    friend class ReportOperations;
    friend struct ApiClientProbe;

    QUrl _uri(const QString& path, const std::optional<QueryParams>& query = std::nullopt) const;
    HttpHeaders _headers() const;
    void _checkOk(const HttpResponse& response);
    static QString _extractMessage(const HttpResponse& response);

    QCoro::Task<RefreshOutcome> _ensureRefreshed();
    QCoro::Task<RefreshOutcome> _doRefresh(QString token);

    // --- request helpers for endpoint operations -------------------------------------------------
    // Authenticated call; returns the decoded JSON of a 2xx answer (null for an empty body).
    // Every POST carries an "Idempotency-Key": `idempotencyKey` when the caller keeps one for the
    // record being saved (core/api/idempotency_key.h), else a fresh one for this call.
    QCoro::Task<nlohmann::json> _call(QByteArray method, QString path, std::optional<QueryParams> query = std::nullopt,
                                      std::optional<nlohmann::ordered_json> body = std::nullopt,
                                      QString idempotencyKey = {});
    // Authenticated call of an operation without a result: the answer's body is ignored.
    QCoro::Task<> _callWithoutResult(QByteArray method, QString path, std::optional<QueryParams> query = std::nullopt,
                                     std::optional<nlohmann::ordered_json> body = std::nullopt,
                                     QString idempotencyKey = {});
    // Call of the sign-in family: only "Content-Type", the raw answer (no _checkOk), for callers
    // that read their own failures (the login reads its 401 itself).
    QCoro::Task<HttpResponse> _callPublic(QByteArray method, QString path, nlohmann::ordered_json body);
    // Authenticated GET of a file: the body bytes and the name from content-disposition.
    QCoro::Task<ReportExportFile> _export(QString path, QueryParams query, QString defaultName);

    AuthRetryClient& _transport();

    HttpRequest _request(const QByteArray& method, const QUrl& url, const HttpHeaders& headers,
                         const std::optional<nlohmann::ordered_json>& body, const QString& idempotencyKey = {}) const;
    QCoro::Task<> _runRefresh(std::shared_ptr<RefreshFlight> flight, QString token);

    QString _baseUrl;
    std::optional<QString> _accessToken;
    std::optional<QString> _refreshToken;
    TransportTimings _timings;
    std::unique_ptr<AuthRetryClient> _http;
    std::shared_ptr<RefreshFlight> _refreshInFlight;
    quint64 _session = 1;
};

// Decodes a body as UTF-8 JSON whatever charset it declares; DecodeError when it is not JSON.
nlohmann::json decodeJsonBody(const QByteArray& body);

}  // namespace koravel
