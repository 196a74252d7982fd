// The transport and the token refresh, against a scripted loopback server.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/api/transport_errors.h"
#include "core/json/request_body.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const QString kUnreachable = QStringLiteral("Sunucuya ulaşılamıyor. Bağlantınızı kontrol edip tekrar deneyin.");
const QString kTimeout = QStringLiteral("Sunucu zamanında yanıt vermedi. Bağlantınız yavaş olabilir; tekrar deneyin.");
const QString kServerDown = QStringLiteral(
    "Sunucuya ulaşılamıyor. İnternetiniz varsa sunucu geçici olarak kapalı olabilir; birazdan tekrar deneyin.");

// Budgets of a few hundred milliseconds instead of 20 seconds.
TransportTimings fastTimings(int timeoutMs = 600, int minimumBodyMs = 300)
{
    TransportTimings timings;
    timings.timeoutForPath = [timeoutMs](const QString&) { return std::chrono::milliseconds(timeoutMs); };
    timings.minimumBodyBudget = std::chrono::milliseconds(minimumBodyMs);
    return timings;
}

// Answers 200 to the new bearer and 401 to anything else.
std::optional<StubResponse> acceptOnly(const StubRequest& request, const QByteArray& bearer)
{
    if (request.path.startsWith(QLatin1String("/auth/"))) return std::nullopt;
    if (request.header("Authorization") == "Bearer " + bearer)
        return StubResponse::json(200, {{"path", request.path.toStdString()}});
    return StubResponse::json(401, {{"message", "Oturum geçersiz."}});
}

struct Recorder {
    int expired = 0;
    QList<QPair<QString, std::optional<QString>>> stored;
};

QCoro::Task<> recordTokens(Recorder* recorder, QString access, std::optional<QString> refresh)
{
    recorder->stored.append({access, refresh});
    co_return;
}

QCoro::Task<> failToStore(QString, std::optional<QString>)
{
    throw SessionStoreException(QStringLiteral("yazılamadı"));
    co_return;
}

void wire(ApiClient& api, Recorder& recorder)
{
    api.onSessionExpired = [&recorder] { ++recorder.expired; };
    api.onTokensRefreshed = std::bind_front(&recordTokens, &recorder);
}

}  // namespace

class ApiClientTest : public QObject {
    Q_OBJECT
private slots:
    void uriEncodesQuery_data();
    void uriEncodesQuery();
    void headersCarryTheBearerOnlyWhenHeld();
    void timeoutForPath_data();
    void timeoutForPath();
    void bodyBudget_data();
    void bodyBudget();

    void errorBodies_data();
    void errorBodies();
    void unauthorizedBeforeSignInRunsNoCallback();
    void bodyIsUtf8JsonInTheGivenOrder();
    void answersAreReadAsUtf8WhateverTheirCharset();
    void brokenSuccessBodyIsADecodeError();

    void concurrentUnauthorizedCallsShareOneRefresh();
    void repeatedUnauthorizedEndsTheSession();
    void refreshOutcomes_data();
    void refreshOutcomes();
    void refreshWithoutNewRefreshTokenKeepsTheOldOne();
    void failingTokenCallbackMakesTheRefreshTransient();
    void tryRefreshSessionWithoutTokenIsRejectedWithoutRequest();

    void headAndBodyShareTheBudget_data();
    void headAndBodyShareTheBudget();
    void transportFailuresReadAsSentences_data();
    void transportFailuresReadAsSentences();
    void refusedAndDroppedConnections_data();
    void refusedAndDroppedConnections();

    void destroyingTheClientEndsCallsInFlight_data();
    void destroyingTheClientEndsCallsInFlight();
    void logoutSendsTheRefreshTokenAndNeverFails_data();
    void logoutSendsTheRefreshTokenAndNeverFails();
    void logoutWithoutRefreshTokenSendsNothing();
    void exportNamesTheFile_data();
    void exportNamesTheFile();
};

void ApiClientTest::uriEncodesQuery_data()
{
    QTest::addColumn<QueryParams>("query");
    QTest::addColumn<QString>("expected");
    QTest::newRow("space as plus") << QueryParams{{"search", "kara inek"}} << "search=kara+inek";
    QTest::newRow("utf-8") << QueryParams{{"search", "Şükrü"}} << "search=%C5%9E%C3%BCkr%C3%BC";
    QTest::newRow("order kept, reserved escaped")
        << QueryParams{{"page", "1"}, {"limit", "50"}, {"q", "a&b=c+d"}} << "page=1&limit=50&q=a%26b%3Dc%2Bd";
    QTest::newRow("blanks as typed") << QueryParams{{"search", "   "}} << "search=+++";
}

void ApiClientTest::uriEncodesQuery()
{
    QFETCH(QueryParams, query);
    QFETCH(QString, expected);
    ApiClient api(QStringLiteral("https://api.example.test"));
    const QUrl url = api._uri(QStringLiteral("/animals"), query);
    QCOMPARE(url.toString(QUrl::FullyEncoded), QStringLiteral("https://api.example.test/animals?") + expected);
    QCOMPARE(api._uri(QStringLiteral("/animals/a1")).toString(), QStringLiteral("https://api.example.test/animals/a1"));
}

void ApiClientTest::headersCarryTheBearerOnlyWhenHeld()
{
    ApiClient api(QStringLiteral("https://api.example.test"));
    QCOMPARE(api._headers(), (HttpHeaders{{"Content-Type", "application/json"}}));
    api.accessToken = QStringLiteral("tok");
    QCOMPARE(api._headers(), (HttpHeaders{{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}}));
}

void ApiClientTest::timeoutForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("seconds");
    QTest::newRow("finance export") << "/finance/summary/export" << 120;
    QTest::newRow("report export") << "/reports/animals/export" << 120;
    QTest::newRow("report list") << "/reports/animals" << 20;
    QTest::newRow("export followed by more") << "/reports/animals/export/extra" << 20;
    QTest::newRow("exports") << "/exports" << 20;
}

void ApiClientTest::timeoutForPath()
{
    QFETCH(QString, path);
    QFETCH(int, seconds);
    QCOMPARE(koravel::timeoutForPath(path), std::chrono::milliseconds(std::chrono::seconds(seconds)));
}

void ApiClientTest::bodyBudget_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("head after 19.5 s leaves 0.5 s") << 19500 << 500;
    QTest::newRow("nothing left still gets 1 s") << 20000 << 1000;
    QTest::newRow("overdrawn still gets 1 s") << 20300 << 1000;
    QTest::newRow("early head") << 100 << 19900;
}

void ApiClientTest::bodyBudget()
{
    QFETCH(int, elapsedMs);
    QFETCH(int, expectedMs);
    QCOMPARE(koravel::bodyBudget(20s, std::chrono::milliseconds(elapsedMs), 1s), std::chrono::milliseconds(expectedMs));
}

void ApiClientTest::errorBodies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("message text") << 400 << QByteArray(R"({"message":"X"})") << "Exception: X";
    QTest::newRow("message list") << 400 << QByteArray(R"({"message":["a","b"]})") << "Exception: a b";
    QTest::newRow("empty text") << 500 << QByteArray(R"({"message":""})")
                                << R"(Exception: API hatası (500): {"message":""})";
    QTest::newRow("empty list") << 500 << QByteArray(R"({"message":[]})")
                                << R"(Exception: API hatası (500): {"message":[]})";
    QTest::newRow("number") << 409 << QByteArray(R"({"message":7})") << R"(Exception: API hatası (409): {"message":7})";
    QTest::newRow("no message") << 500 << QByteArray(R"({"error":"x"})")
                                << R"(Exception: API hatası (500): {"error":"x"})";
    QTest::newRow("not json") << 502 << QByteArray("Bad Gateway") << "Exception: API hatası (502): Bad Gateway";
    QTest::newRow("empty body") << 500 << QByteArray() << "Exception: API hatası (500): ";
    QTest::newRow("404 is an answer") << 404 << QByteArray(R"({"message":"Hayvan bulunamadı."})")
                                      << "Exception: Hayvan bulunamadı.";
    QTest::newRow("403 only raises") << 403 << QByteArray(R"({"message":"Yetkiniz yok."})")
                                     << "Exception: Yetkiniz yok.";
}

void ApiClientTest::errorBodies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    HttpStub stub;
    stub.on("GET", "/animals", StubResponse::text(status, body, "application/json"));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings());
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(api._call("GET", QStringLiteral("/animals")));
    QCOMPARE(result.errorText(), expected);
    QVERIFY(result.failedWith<ApiError>());
    QCOMPARE(recorder.expired, 0);
    QVERIFY(stub.requests("POST", "/auth/refresh").isEmpty());
}

void ApiClientTest::unauthorizedBeforeSignInRunsNoCallback()
{
    HttpStub stub;
    stub.on("GET", "/animals", StubResponse::json(401, {{"message", "Giriş yapmanız gerekiyor."}}));
    ApiClient api(stub.origin(), std::nullopt, std::nullopt, fastTimings());
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(api._call("GET", QStringLiteral("/animals")));
    QCOMPARE(result.errorText(), QStringLiteral("Exception: Giriş yapmanız gerekiyor."));
    QCOMPARE(recorder.expired, 0);
    QVERIFY(stub.requests("POST", "/auth/refresh").isEmpty());
    QVERIFY(stub.requests("GET", "/animals").first().header("Authorization").isEmpty());
}

void ApiClientTest::bodyIsUtf8JsonInTheGivenOrder()
{
    HttpStub stub;
    stub.on("POST", "/milk", StubResponse::json(201, {{"id", "m1"}}));
    ApiClient api(stub.origin(), QStringLiteral("tok"), std::nullopt, fastTimings());
    Body body;
    body["date"] = "2024-03-05";
    body["liters"] = 20.0;
    body["count"] = 20;
    body["note"] = "Süt ölçümü";
    const auto result = runTask(api._call("POST", QStringLiteral("/milk"), std::nullopt, body));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->at("id").get<std::string>(), std::string("m1"));
    const StubRequest sent = stub.requests("POST", "/milk").first();
    QCOMPARE(sent.body, QByteArray(R"({"date":"2024-03-05","liters":20.0,"count":20,"note":"Süt ölçümü"})"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
}

void ApiClientTest::answersAreReadAsUtf8WhateverTheirCharset()
{
    HttpStub stub;
    stub.on("GET", "/x",
            StubResponse::text(200, QByteArray(R"({"name":"Şükrü Ağıl"})"), "application/json; charset=iso-8859-1"));
    ApiClient api(stub.origin(), std::nullopt, std::nullopt, fastTimings());
    const auto result = runTask(api._call("GET", QStringLiteral("/x")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(QString::fromStdString(result.value->at("name").get<std::string>()), QStringLiteral("Şükrü Ağıl"));
}

void ApiClientTest::brokenSuccessBodyIsADecodeError()
{
    HttpStub stub;
    stub.on("GET", "/x", StubResponse::text(200, "<html>proxy</html>", "text/html"));
    ApiClient api(stub.origin(), std::nullopt, std::nullopt, fastTimings());
    const auto result = runTask(api._call("GET", QStringLiteral("/x")));
    QVERIFY(result.failedWith<DecodeError>());
}

void ApiClientTest::concurrentUnauthorizedCallsShareOneRefresh()
{
    HttpStub stub;
    stub.setHandler([](const StubRequest& r) { return acceptOnly(r, "a2"); });
    stub.on("POST", "/auth/refresh",
            StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}}).delayed(150));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(2000));
    Recorder recorder;
    wire(api, recorder);

    auto first = startTask(api._call("GET", QStringLiteral("/a")));
    auto second = startTask(api._call("GET", QStringLiteral("/b")));
    auto third = startTask(api._call("GET", QStringLiteral("/c")));
    QVERIFY(waitUntil([&] { return first->finished && second->finished && third->finished; }));

    for (const auto& result : {first, second, third}) QVERIFY2(!result->failed(), qPrintable(result->errorText()));
    const auto refreshes = stub.requests("POST", "/auth/refresh");
    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(refreshes.first().json(), json({{"refreshToken", "r1"}}));
    QVERIFY(refreshes.first().header("Authorization").isEmpty());
    for (const QString path : {"/a", "/b", "/c"}) {
        const auto sent = stub.requests("GET", path);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer a1"));
        QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer a2"));
    }
    QCOMPARE(recorder.stored, (QList<QPair<QString, std::optional<QString>>>{{"a2", QStringLiteral("r2")}}));
    QCOMPARE(api.accessToken, std::optional<QString>(QStringLiteral("a2")));
    QCOMPARE(api.refreshToken, std::optional<QString>(QStringLiteral("r2")));
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::success);
    QCOMPARE(recorder.expired, 0);
}

void ApiClientTest::repeatedUnauthorizedEndsTheSession()
{
    HttpStub stub;
    stub.on("GET", "/a", StubResponse::json(401, {{"message", "Oturum kapatıldı."}}));
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}}));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings());
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(api._call("GET", QStringLiteral("/a")));
    QCOMPARE(result.errorText(), QStringLiteral("Exception: Oturum kapatıldı."));
    QCOMPARE(recorder.expired, 1);
    QCOMPARE(stub.requests("POST", "/auth/refresh").size(), 1);
    QCOMPARE(stub.requests("GET", "/a").size(), 2);
}

void ApiClientTest::refreshOutcomes_data()
{
    QTest::addColumn<StubResponse>("refreshAnswer");
    QTest::addColumn<int>("expectedOutcome");
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<int>("expectedExpired");
    const QString serviceMessage = QStringLiteral("Exception: Oturum geçersiz.");
    QTest::newRow("500") << StubResponse::json(500, {{"message", "x"}}) << int(RefreshOutcome::transient)
                         << "Exception: " + kUnreachable << 0;
    QTest::newRow("dropped") << StubResponse::dropped() << int(RefreshOutcome::transient)
                             << "Exception: " + kUnreachable << 0;
    QTest::newRow("never answered") << StubResponse::silent() << int(RefreshOutcome::transient)
                                    << "Exception: " + kUnreachable << 0;
    QTest::newRow("no access token") << StubResponse::json(200, {{"token", "a2"}}) << int(RefreshOutcome::transient)
                                     << "Exception: " + kUnreachable << 0;
    QTest::newRow("refresh token not text") << StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", 5}})
                                            << int(RefreshOutcome::transient) << "Exception: " + kUnreachable << 0;
    QTest::newRow("401") << StubResponse::json(401, {{"message", "r"}}) << int(RefreshOutcome::rejected)
                         << serviceMessage << 1;
    QTest::newRow("403") << StubResponse::json(403, {{"message", "r"}}) << int(RefreshOutcome::rejected)
                         << serviceMessage << 1;
}

void ApiClientTest::refreshOutcomes()
{
    QFETCH(StubResponse, refreshAnswer);
    QFETCH(int, expectedOutcome);
    QFETCH(QString, expectedError);
    QFETCH(int, expectedExpired);
    HttpStub stub;
    stub.setHandler([](const StubRequest& r) { return acceptOnly(r, "a2"); });
    stub.on("POST", "/auth/refresh", refreshAnswer);
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(400));
    Recorder recorder;
    wire(api, recorder);

    const auto result = runTask(api._call("GET", QStringLiteral("/a")));
    QCOMPARE(int(api.lastRefreshOutcome), expectedOutcome);
    QCOMPARE(result.errorText(), expectedError);
    QCOMPARE(recorder.expired, expectedExpired);
    QVERIFY(recorder.stored.isEmpty());
    QCOMPARE(stub.requests("GET", "/a").size(), 1);  // never repeated without a new token
    QCOMPARE(api.accessToken, std::optional<QString>(QStringLiteral("a1")));
    QCOMPARE(api.refreshToken, std::optional<QString>(QStringLiteral("r1")));
}

void ApiClientTest::refreshWithoutNewRefreshTokenKeepsTheOldOne()
{
    HttpStub stub;
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}}));
    ApiClient api(stub.origin(), std::nullopt, QStringLiteral("r1"), fastTimings());
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(api.tryRefreshSession());
    QCOMPARE(*result.value, RefreshOutcome::success);
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::success);
    QCOMPARE(recorder.stored, (QList<QPair<QString, std::optional<QString>>>{{"a2", QStringLiteral("r1")}}));
    QCOMPARE(api.refreshToken, std::optional<QString>(QStringLiteral("r1")));
}

void ApiClientTest::failingTokenCallbackMakesTheRefreshTransient()
{
    HttpStub stub;
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}}));
    ApiClient api(stub.origin(), std::nullopt, QStringLiteral("r1"), fastTimings());
    api.onTokensRefreshed = &failToStore;
    const auto result = runTask(api.tryRefreshSession());
    QCOMPARE(*result.value, RefreshOutcome::transient);
    QCOMPARE(api.accessToken, std::optional<QString>(QStringLiteral("a2")));  // kept for this run
    QCOMPARE(api.refreshToken, std::optional<QString>(QStringLiteral("r2")));
}

void ApiClientTest::tryRefreshSessionWithoutTokenIsRejectedWithoutRequest()
{
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("a1"), std::nullopt, fastTimings());
    api.lastRefreshOutcome = RefreshOutcome::success;
    const auto result = runTask(api.tryRefreshSession());
    QCOMPARE(*result.value, RefreshOutcome::rejected);
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::rejected);
    QVERIFY(stub.requests().isEmpty());
}

void ApiClientTest::headAndBodyShareTheBudget_data()
{
    // Budget 800 ms, minimum body budget 400 ms.
    QTest::addColumn<int>("headDelayMs");
    QTest::addColumn<int>("bodyStallMs");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("quick") << 0 << 0 << false;
    QTest::newRow("late head, quick body") << 500 << 50 << false;
    QTest::newRow("late head, body past the rest") << 500 << 600 << true;
    QTest::newRow("head past the budget") << 1200 << 0 << true;
    QTest::newRow("slow body alone") << 0 << 1200 << true;
}

void ApiClientTest::headAndBodyShareTheBudget()
{
    QFETCH(int, headDelayMs);
    QFETCH(int, bodyStallMs);
    QFETCH(bool, timesOut);
    HttpStub stub;
    stub.on("GET", "/x",
            StubResponse::json(200, {{"ok", true}, {"pad", "0123456789"}}).delayed(headDelayMs).stalled(bodyStallMs));
    ApiClient api(stub.origin(), std::nullopt, std::nullopt, fastTimings(800, 400));
    const auto result = runTask(api._call("GET", QStringLiteral("/x")));
    QVERIFY(result.finished);
    if (timesOut) {
        QVERIFY(result.failedWith<RequestTimeoutException>());
        QVERIFY(result.failedWith<NetworkException>());
        QCOMPARE(result.errorText(), kTimeout);
    } else {
        QVERIFY2(!result.failed(), qPrintable(result.errorText()));
        QCOMPARE(result.value->at("ok").get<bool>(), true);
    }
}

void ApiClientTest::transportFailuresReadAsSentences_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    using E = QNetworkReply::NetworkError;
    const QString noInternet = QStringLiteral("İnternet bağlantısı yok. Bağlantınızı kontrol edip tekrar deneyin.");
    const QString tls = QStringLiteral("Güvenli bağlantı kurulamadı. Ağınız bağlantıyı engelliyor olabilir.");
    QTest::newRow("text: failed host lookup")
        << int(E::UnknownNetworkError) << "SocketException: Failed host lookup: 'x'" << noInternet;
    QTest::newRow("text: no address") << int(E::UnknownNetworkError) << "No address associated with hostname"
                                      << noInternet;
    QTest::newRow("text: certificate any case") << int(E::UnknownNetworkError) << "bad Certificate chain" << tls;
    QTest::newRow("text: handshake") << int(E::UnknownNetworkError) << "HandshakeException: x" << tls;
    QTest::newRow("text: reset") << int(E::UnknownNetworkError) << "Connection reset by peer" << kServerDown;
    QTest::newRow("text: timed out") << int(E::UnknownNetworkError) << "operation timed out" << kServerDown;
    QTest::newRow("text: no route") << int(E::UnknownNetworkError) << "No route to host" << kServerDown;
    QTest::newRow("text: lookup wins over refused")
        << int(E::UnknownNetworkError) << "Failed host lookup; Connection refused" << noInternet;
    QTest::newRow("text: unknown") << int(E::UnknownNetworkError) << "something odd" << kUnreachable;
    QTest::newRow("code: host not found") << int(E::HostNotFoundError) << "Host x not found" << noInternet;
    QTest::newRow("code: refused") << int(E::ConnectionRefusedError) << "Connection refused" << kServerDown;
    QTest::newRow("code: closed") << int(E::RemoteHostClosedError) << "Remote host closed the connection"
                                  << kServerDown;
    QTest::newRow("code: socket time-out") << int(E::TimeoutError) << "Socket operation timed out" << kServerDown;
    QTest::newRow("code: unreachable text of Qt")
        << int(E::UnknownNetworkError) << "Network unreachable" << kServerDown;
    QTest::newRow("code: tls") << int(E::SslHandshakeFailedError) << "SSL handshake failed" << tls;
    QTest::newRow("code: protocol") << int(E::ProtocolFailure) << "Protocol failure" << kUnreachable;
}

void ApiClientTest::transportFailuresReadAsSentences()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describeTransportError(transportFailureFromReply(QNetworkReply::NetworkError(code), text)), expected);
    QCOMPARE(describeTransportError({TransportFailure::Kind::Timeout, text}), kTimeout);
}

void ApiClientTest::refusedAndDroppedConnections_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("refused") << true;
    QTest::newRow("dropped") << false;
}

void ApiClientTest::refusedAndDroppedConnections()
{
    QFETCH(bool, refused);
    QString origin;
    auto stub = std::make_unique<HttpStub>();
    stub->on("GET", "/x", StubResponse::dropped());
    origin = stub->origin();
    if (refused) stub.reset();  // nobody listens on that port any more
    ApiClient api(origin, std::nullopt, std::nullopt, fastTimings(3000));
    const auto result = runTask(api._call("GET", QStringLiteral("/x")));
    QVERIFY(result.failedWith<NetworkException>());
    QVERIFY(!result.failedWith<RequestTimeoutException>());
    QCOMPARE(result.errorText(), kServerDown);
}

void ApiClientTest::destroyingTheClientEndsCallsInFlight_data()
{
    QTest::addColumn<bool>("duringRefresh");
    QTest::newRow("waiting for the answer") << false;
    QTest::newRow("waiting for the refresh") << true;
}

void ApiClientTest::destroyingTheClientEndsCallsInFlight()
{
    QFETCH(bool, duringRefresh);
    HttpStub stub;
    stub.on("GET", "/x", duringRefresh ? StubResponse::json(401, {{"message", "x"}}) : StubResponse::silent());
    stub.on("POST", "/auth/refresh", StubResponse::silent());
    auto api =
        std::make_unique<ApiClient>(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(3000));
    auto pending = startTask(api->_call("GET", QStringLiteral("/x")));
    const QString waitedPath = duringRefresh ? QStringLiteral("/auth/refresh") : QStringLiteral("/x");
    QVERIFY(waitUntil([&] {
        return std::any_of(stub.requests().begin(), stub.requests().end(),
                           [&](const StubRequest& r) { return r.path == waitedPath; });
    }));
    api.reset();  // the screen that owned the call is gone, and with it the client
    QVERIFY(waitUntil([&] { return pending->finished; }, 2000));
    QVERIFY(pending->failedWith<NetworkException>());
}

void ApiClientTest::logoutSendsTheRefreshTokenAndNeverFails_data()
{
    QTest::addColumn<StubResponse>("answer");
    QTest::newRow("204") << StubResponse::text(204, "");
    QTest::newRow("500") << StubResponse::json(500, {{"message", "x"}});
    QTest::newRow("401") << StubResponse::json(401, {{"message", "x"}});
    QTest::newRow("dropped") << StubResponse::dropped();
    QTest::newRow("never") << StubResponse::silent();
}

void ApiClientTest::logoutSendsTheRefreshTokenAndNeverFails()
{
    QFETCH(StubResponse, answer);
    HttpStub stub;
    stub.on("POST", "/auth/logout", answer);
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(300));
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(api.logout());
    QVERIFY(result.finished);
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    // Qt's HTTP stack itself sends a request once more when the connection drops before any answer.
    const auto sent = stub.requests("POST", "/auth/logout");
    QVERIFY(!sent.isEmpty());
    for (const auto& request : sent) {
        QCOMPARE(request.json(), json({{"refreshToken", "r1"}}));
        QVERIFY(request.header("Authorization").isEmpty());
    }
    QCOMPARE(recorder.expired, 0);
    QVERIFY(stub.requests("POST", "/auth/refresh").isEmpty());
}

void ApiClientTest::logoutWithoutRefreshTokenSendsNothing()
{
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("a1"), std::nullopt, fastTimings());
    QVERIFY(runTask(api.logout()).finished);
    QVERIFY(stub.requests().isEmpty());
}

void ApiClientTest::exportNamesTheFile_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("given name") << QByteArray(R"(attachment; filename="rapor-2024.pdf")") << "rapor-2024.pdf";
    QTest::newRow("no header") << QByteArray() << "hayvan-raporu.pdf";
    QTest::newRow("no quotes") << QByteArray("attachment; filename=rapor.pdf") << "hayvan-raporu.pdf";
    QTest::newRow("path parts dropped") << QByteArray(R"(attachment; filename="../../etc/evil.pdf")") << "evil.pdf";
    QTest::newRow("windows path dropped") << QByteArray(R"(attachment; filename="C:\Users\x\a.xlsx")") << "a.xlsx";
    QTest::newRow("only dots") << QByteArray(R"(attachment; filename="..")") << "hayvan-raporu.pdf";
}

void ApiClientTest::exportNamesTheFile()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, expected);
    HttpStub stub;
    StubResponse answer = StubResponse::text(200, QByteArray("%PDF-1.4\x00\x01", 10), "application/pdf");
    if (!disposition.isEmpty()) answer.withHeader("Content-Disposition", disposition);
    stub.on("GET", "/reports/animals/export", answer);
    ApiClient api(stub.origin(), QStringLiteral("a1"), std::nullopt, fastTimings());
    const auto result = runTask(api._export(QStringLiteral("/reports/animals/export"), {{"format", "pdf"}},
                                            QStringLiteral("hayvan-raporu.pdf")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->fileName, expected);
    QCOMPARE(result.value->bytes, QByteArray("%PDF-1.4\x00\x01", 10));
    QCOMPARE(stub.requests().first().rawQuery, QByteArray("format=pdf"));
}

QTEST_MAIN(ApiClientTest)
#include "test_api_client.moc"
