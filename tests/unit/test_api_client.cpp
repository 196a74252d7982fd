// The transport and the token refresh, against a scripted loopback server.
#include <QTest>

#include "api_client_probe.h"
#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/api/export_file_name.h"
#include "core/api/idempotency_key.h"
#include "core/api/transport_errors.h"
#include "core/json/request_body.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using namespace std::chrono_literals;
using nlohmann::json;
using OptionalToken = std::optional<QString>;
// Lets a data column carry an optional token, where an empty one means that the client holds none.
Q_DECLARE_METATYPE(OptionalToken)

namespace {

// The general sentence: used when nothing more exact is known about a failure, and for calls that
// fail because their refresh did for a passing reason.
const QString kUnreachable = QStringLiteral("Sunucuya ulaşılamıyor. Bağlantınızı kontrol edip tekrar deneyin.");
// Belongs to the client's own time budget. A time-out reported by the socket reads as kServerDown
// instead.
const QString kTimeout = QStringLiteral("Sunucu zamanında yanıt vermedi. Bağlantınız yavaş olabilir; tekrar deneyin.");
// For a server that refuses, drops or cannot be reached, as opposed to a device without internet.
const QString kServerDown = QStringLiteral(
    "Sunucuya ulaşılamıyor. İnternetiniz varsa sunucu geçici olarak kapalı olabilir; birazdan tekrar deneyin.");

// Budgets of a few hundred milliseconds instead of 20 seconds.
TransportTimings fastTimings(int timeoutMs = 600, int minimumBodyMs = 300)
{
    TransportTimings timings;
    // The budget is captured by value, because the function is called long after fastTimings has
    // returned.
    timings.timeoutForPath = [timeoutMs](const QString&) { return std::chrono::milliseconds(timeoutMs); };
    timings.minimumBodyBudget = std::chrono::milliseconds(minimumBodyMs);
    return timings;
}

// Answers 200 to the new bearer and 401 to anything else.
std::optional<StubResponse> acceptOnly(const StubRequest& request, const QByteArray& bearer)
{
    // No value from the handler leaves the request to the answers registered with on(), which is
    // how the tests script the refresh separately.
    if (request.path.startsWith(QLatin1String("/auth/"))) return std::nullopt;
    // The path is sent back in the body so that the answer is a JSON object the client can decode.
    if (request.header("Authorization") == "Bearer " + bearer)
        return StubResponse::json(200, {{"path", request.path.toStdString()}});
    return StubResponse::json(401, {{"message", "Oturum geçersiz."}});
}

// Collects what the client reports through its callbacks. wire hands out a reference and a pointer
// to it, so it must stay alive for as long as a callback can run.
struct Recorder {
    int expired = 0;
    // One entry for each call of the token callback, in order, so a second refresh would show up
    // as a second entry.
    QList<QPair<QString, std::optional<QString>>> stored;
};

// The tokens are taken by value, since a coroutine may go on after its caller's arguments are
// gone. co_return is what makes this function a coroutine.
QCoro::Task<> recordTokens(Recorder* recorder, QString access, std::optional<QString> refresh)
{
    recorder->stored.append({access, refresh});
    co_return;
}

QCoro::Task<> failToStore(QString, std::optional<QString>)
{
    // Because the function is a coroutine, the exception is kept in the task and reaches the
    // client when it awaits the callback, not when it calls it.
    throw SessionStoreException(QStringLiteral("yazılamadı"));
    // Not reached, but without a co_ keyword the function would be an ordinary one and would throw
    // straight from the call.
    co_return;
}

// Connects both callbacks. The expiry callback only counts and does not clear the tokens, so a
// test can see what the client itself does with them.
void wire(ApiClient& api, Recorder& recorder)
{
    api.onSessionExpired = [&recorder] { ++recorder.expired; };
    api.onTokensRefreshed = std::bind_front(&recordTokens, &recorder);
}

}  // namespace

// Each slot builds its own stub server and client, so tokens, callbacks and recorded requests
// never pass from one test to another. ApiClientProbe is used to make single requests without
// going through an endpoint.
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
    void lostRefreshAnswerIsAskedOnceMore_data();
    void lostRefreshAnswerIsAskedOnceMore();
    void refreshThatEndsBeforeItsFirstSuspension();
    void refreshWithoutNewRefreshTokenKeepsTheOldOne();
    void failingTokenCallbackMakesTheRefreshTransient();
    void tryRefreshSessionWithoutTokenIsRejectedWithoutRequest();
    void sessionEndingDuringARefreshDropsItsResult_data();
    void sessionEndingDuringARefreshDropsItsResult();
    void unauthorizedAnswerOfAnEndedSessionTouchesNothing();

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
    void bareFileName_data();
    void bareFileName();

    void everyPostCarriesAnIdempotencyKey();
    void theKeySurvivesTheRepeatAfterARefresh();
    void aFormKeyIsKeptUntilSaved();

    void redirectsAreNeverFollowed_data();
    void redirectsAreNeverFollowed();
    void oversizedAnswersFail_data();
    void oversizedAnswersFail();
};

// Queries are form-encoded: a blank becomes a plus, so a plus that was typed has to be escaped as
// %2B or it would be read as a blank.
void ApiClientTest::uriEncodesQuery_data()
{
    QTest::addColumn<QueryParams>("query");
    QTest::addColumn<QString>("expected");
    QTest::newRow("space as plus") << QueryParams{{"search", "kara inek"}} << "search=kara+inek";
    // Each letter outside ASCII is escaped byte by byte from its UTF-8 form, so Ş gives C5 9E and
    // ü gives C3 BC.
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
    const QUrl url = ApiClientProbe::uri(api, QStringLiteral("/animals"), query);
    // The fully encoded form is compared, as the default text of a QUrl may show some escapes as
    // plain letters.
    QCOMPARE(url.toString(QUrl::FullyEncoded), QStringLiteral("https://api.example.test/animals?") + expected);
    // Without parameters no question mark is added.
    QCOMPARE(ApiClientProbe::uri(api, QStringLiteral("/animals/a1")).toString(),
             QStringLiteral("https://api.example.test/animals/a1"));
}

void ApiClientTest::headersCarryTheBearerOnlyWhenHeld()
{
    ApiClient api(QStringLiteral("https://api.example.test"));
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(ApiClientProbe::headers(api), (HttpHeaders{{"Content-Type", "application/json"}}));
    // A client may hold an access token without a refresh token; the bearer depends on the access
    // token alone.
    api.setTokens(QStringLiteral("tok"), std::nullopt);
    QCOMPARE(ApiClientProbe::headers(api),
             (HttpHeaders{{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}}));
}

// The rows draw the border of the long budget: a path ending in /export, and paths below /export/
// or /import/, get 120 seconds. A similar word elsewhere, as in /exports or /animals/import, stays
// at 20.
void ApiClientTest::timeoutForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("seconds");
    QTest::newRow("finance export") << "/finance/summary/export" << 120;
    QTest::newRow("report export") << "/reports/animals/export" << 120;
    QTest::newRow("report list") << "/reports/animals" << 20;
    QTest::newRow("export followed by more") << "/reports/animals/export/extra" << 20;
    QTest::newRow("exports") << "/exports" << 20;
    QTest::newRow("take-out") << "/export/takeout" << 120;
    QTest::newRow("import") << "/import/animals" << 120;
    QTest::newRow("importer elsewhere") << "/animals/import" << 20;
}

void ApiClientTest::timeoutForPath()
{
    QFETCH(QString, path);
    QFETCH(int, seconds);
    // The qualified name is needed, since the test slot of the same name hides the function.
    QCOMPARE(koravel::timeoutForPath(path), std::chrono::milliseconds(std::chrono::seconds(seconds)));
}

// The total is 20 seconds and the minimum 1 second. The minimum steps in only when nothing is left
// and does not lift a small rest.
void ApiClientTest::bodyBudget_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<int>("expectedMs");
    // 20000 - 19500 = 500, which stays 500 although it is below the minimum.
    QTest::newRow("head after 19.5 s leaves 0.5 s") << 19500 << 500;
    QTest::newRow("nothing left still gets 1 s") << 20000 << 1000;
    // 20000 - 20300 = -300, so the minimum of 1000 is given instead of a negative time.
    QTest::newRow("overdrawn still gets 1 s") << 20300 << 1000;
    QTest::newRow("early head") << 100 << 19900;
}

void ApiClientTest::bodyBudget()
{
    QFETCH(int, elapsedMs);
    QFETCH(int, expectedMs);
    // Qualified for the same reason as in timeoutForPath: the slot hides the function.
    QCOMPARE(koravel::bodyBudget(20s, std::chrono::milliseconds(elapsedMs), 1s), std::chrono::milliseconds(expectedMs));
}

void ApiClientTest::errorBodies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("message text") << 400 << QByteArray(R"({"message":"X"})") << "Exception: X";
    // Several sentences are joined with a blank.
    QTest::newRow("message list") << 400 << QByteArray(R"({"message":["a","b"]})") << "Exception: a b";
    // Without a sentence of the service the status is named, and nothing of the body is shown.
    const auto unexpected = [](int status) {
        return QStringLiteral("Exception: Sunucu beklenmeyen bir yanıt verdi (HTTP %1). Lütfen biraz sonra tekrar "
                              "deneyin.")
            .arg(status);
    };
    // An empty message counts as none, so the user sees the general sentence and not an empty
    // error.
    QTest::newRow("empty text") << 500 << QByteArray(R"({"message":""})") << unexpected(500);
    QTest::newRow("empty list") << 500 << QByteArray(R"({"message":[]})") << unexpected(500);
    // One element that is not text makes the whole list unusable; the readable "a" is not shown
    // alone.
    QTest::newRow("list with a non-text") << 400 << QByteArray(R"({"message":["a",{"b":1}]})") << unexpected(400);
    QTest::newRow("number") << 409 << QByteArray(R"({"message":7})") << unexpected(409);
    QTest::newRow("no message") << 500 << QByteArray(R"({"error":"x"})") << unexpected(500);
    QTest::newRow("not json") << 502 << QByteArray("Bad Gateway") << unexpected(502);
    QTest::newRow("empty body") << 500 << QByteArray() << unexpected(500);
    // The beginning of a sentence is in the body, but cut JSON does not parse and no part of it is
    // taken.
    QTest::newRow("json cut short") << 500 << QByteArray(R"({"message":"Kayıt bulun)") << unexpected(500);
    QTest::newRow("html page") << 503 << QByteArray("<html><body><h1>503 Service Unavailable</h1></body></html>")
                               << unexpected(503);
    // A status other than success with a readable message is shown in the service's own words; 404
    // has no wording of its own.
    QTest::newRow("404 is an answer") << 404 << QByteArray(R"({"message":"Hayvan bulunamadı."})")
                                      << "Exception: Hayvan bulunamadı.";
    // The client holds tokens in this test, yet a 403 on a data path neither refreshes nor ends
    // the session. Only the refresh itself treats a 403 as a rejection.
    QTest::newRow("403 only raises") << 403 << QByteArray(R"({"message":"Yetkiniz yok."})")
                                     << "Exception: Yetkiniz yok.";
}

void ApiClientTest::errorBodies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    HttpStub stub;
    // Each row is announced as JSON, even the HTML page, so the outcome depends on the body and
    // not on its declared type.
    stub.on("GET", "/animals", StubResponse::text(status, body, "application/json"));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings());
    // The recorder is connected to prove a negative: none of these statuses may run a callback.
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/animals")));
    QCOMPARE(result.errorText(), expected);
    // Checks the type as well as the text, as callers tell an answer of the service from a broken
    // connection by it.
    QVERIFY(result.failedWith<ApiError>());
    QCOMPARE(recorder.expired, 0);
    QVERIFY(stub.requests("POST", "/auth/refresh").isEmpty());
}

// A 401 without any token is an ordinary error: there is nothing to refresh and no session to end,
// so the service's sentence goes straight to the caller.
void ApiClientTest::unauthorizedBeforeSignInRunsNoCallback()
{
    HttpStub stub;
    stub.on("GET", "/animals", StubResponse::json(401, {{"message", "Giriş yapmanız gerekiyor."}}));
    ApiClient api(stub.origin(), std::nullopt, std::nullopt, fastTimings());
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/animals")));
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
    // The keys are added in an order that is not alphabetical, so a body that sorted its keys
    // would put count first and fail the comparison.
    Body body;
    body["date"] = "2024-03-05";
    // A floating-point 20.0 keeps its decimal in the text, while the integer below is written as
    // 20.
    body["liters"] = 20.0;
    body["count"] = 20;
    body["note"] = "Süt ölçümü";
    const auto result = runTask(ApiClientProbe::call(api, "POST", QStringLiteral("/milk"), std::nullopt, body));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->at("id").get<std::string>(), std::string("m1"));
    const StubRequest sent = stub.requests("POST", "/milk").first();
    QCOMPARE(sent.body, QByteArray(R"({"date":"2024-03-05","liters":20.0,"count":20,"note":"Süt ölçümü"})"));
    // The request names the charset, although the client's own header list, checked in
    // headersCarryTheBearerOnlyWhenHeld, has the type without it.
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
}

void ApiClientTest::answersAreReadAsUtf8WhateverTheirCharset()
{
    HttpStub stub;
    // The bytes are UTF-8 while the header claims another charset. Following the header would turn
    // each Turkish letter into two wrong ones.
    stub.on("GET", "/x",
            StubResponse::text(200, QByteArray(R"({"name":"Şükrü Ağıl"})"), "application/json; charset=iso-8859-1"));
    ApiClient api(stub.origin(), std::nullopt, std::nullopt, fastTimings());
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/x")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(QString::fromStdString(result.value->at("name").get<std::string>()), QStringLiteral("Şükrü Ağıl"));
}

// A 200 whose body is not JSON, as a proxy may send it, is a decoding error and not an ApiError,
// since the status itself reported success.
void ApiClientTest::brokenSuccessBodyIsADecodeError()
{
    HttpStub stub;
    stub.on("GET", "/x", StubResponse::text(200, "<html>proxy</html>", "text/html"));
    ApiClient api(stub.origin(), std::nullopt, std::nullopt, fastTimings());
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/x")));
    QVERIFY(result.failedWith<DecodeError>());
}

void ApiClientTest::concurrentUnauthorizedCallsShareOneRefresh()
{
    HttpStub stub;
    // The handler looks at the bearer, so the same path is refused with a1 and accepted with a2;
    // the refresh is left to the scripted answer.
    stub.setHandler([](const StubRequest& r) { return acceptOnly(r, "a2"); });
    // The delay keeps the refresh open long enough for all three 401 answers to arrive while it is
    // running.
    stub.on("POST", "/auth/refresh",
            StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}}).delayed(150));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(2000));
    Recorder recorder;
    wire(api, recorder);

    // The three calls are started without waiting in between, so they are in flight together, each
    // sent with a1.
    auto first = startTask(ApiClientProbe::call(api, "GET", QStringLiteral("/a")));
    auto second = startTask(ApiClientProbe::call(api, "GET", QStringLiteral("/b")));
    auto third = startTask(ApiClientProbe::call(api, "GET", QStringLiteral("/c")));
    QVERIFY(waitUntil([&] { return first->finished && second->finished && third->finished; }));

    for (const auto& result : {first, second, third}) QVERIFY2(!result->failed(), qPrintable(result->errorText()));
    const auto refreshes = stub.requests("POST", "/auth/refresh");
    // The first 401 starts the refresh and the other two calls wait for its result. A second
    // exchange would send r1 again after it had been replaced.
    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(refreshes.first().json(), json({{"refreshToken", "r1"}}));
    // The refresh is authorised by the token in its body and goes out without the old bearer.
    QVERIFY(refreshes.first().header("Authorization").isEmpty());
    // Each call is sent twice: once with a1, which is refused, and once with the token from the
    // shared refresh.
    for (const QString path : {"/a", "/b", "/c"}) {
        const auto sent = stub.requests("GET", path);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer a1"));
        QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer a2"));
    }
    // One refresh means one call of the callback, whatever the number of calls that waited for it.
    QCOMPARE(recorder.stored, (QList<QPair<QString, std::optional<QString>>>{{"a2", QStringLiteral("r2")}}));
    QCOMPARE(api.accessToken(), std::optional<QString>(QStringLiteral("a2")));
    QCOMPARE(api.refreshToken(), std::optional<QString>(QStringLiteral("r2")));
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::success);
    QCOMPARE(recorder.expired, 0);
}

void ApiClientTest::repeatedUnauthorizedEndsTheSession()
{
    HttpStub stub;
    // The path refuses any bearer, so the repeat with a2 is answered 401 as well.
    stub.on("GET", "/a", StubResponse::json(401, {{"message", "Oturum kapatıldı."}}));
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}}));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings());
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/a")));
    QCOMPARE(result.errorText(), QStringLiteral("Exception: Oturum kapatıldı."));
    // The second 401 ends the session at once. Counting one expiry, one refresh and two sends
    // shows that the client does not go round in a loop.
    QCOMPARE(recorder.expired, 1);
    QCOMPARE(stub.requests("POST", "/auth/refresh").size(), 1);
    QCOMPARE(stub.requests("GET", "/a").size(), 2);
}

// Sorts the answers to a refresh into two outcomes. Only 401 and 403 reject and end the session;
// the other rows are transient and leave the user signed in.
void ApiClientTest::refreshOutcomes_data()
{
    QTest::addColumn<StubResponse>("refreshAnswer");
    QTest::addColumn<int>("expectedOutcome");
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<int>("expectedExpired");
    QTest::addColumn<bool>("askedAgain");  // an answer is never asked for again, a lost one is
    // The text of the original 401 from acceptOnly. After a rejected refresh the caller gets this
    // one, not the refresh's own message "r".
    const QString serviceMessage = QStringLiteral("Exception: Oturum geçersiz.");
    QTest::newRow("500") << StubResponse::json(500, {{"message", "x"}}) << int(RefreshOutcome::transient)
                         << "Exception: " + kUnreachable << 0 << false;
    QTest::newRow("dropped") << StubResponse::dropped() << int(RefreshOutcome::transient)
                             << "Exception: " + kUnreachable << 0 << true;
    QTest::newRow("never answered") << StubResponse::silent() << int(RefreshOutcome::transient)
                                    << "Exception: " + kUnreachable << 0 << true;
    // A 200 without the expected key counts as a passing failure, so a faulty answer does not sign
    // the user out.
    QTest::newRow("no access token") << StubResponse::json(200, {{"token", "a2"}}) << int(RefreshOutcome::transient)
                                     << "Exception: " + kUnreachable << 0 << false;
    // The access token in this answer is usable, but the pair is taken as a whole or not at all:
    // a2 is not adopted.
    QTest::newRow("refresh token not text")
        << StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", 5}}) << int(RefreshOutcome::transient)
        << "Exception: " + kUnreachable << 0 << false;
    QTest::newRow("401") << StubResponse::json(401, {{"message", "r"}}) << int(RefreshOutcome::rejected)
                         << serviceMessage << 1 << false;
    QTest::newRow("403") << StubResponse::json(403, {{"message", "r"}}) << int(RefreshOutcome::rejected)
                         << serviceMessage << 1 << false;
}

void ApiClientTest::refreshOutcomes()
{
    QFETCH(StubResponse, refreshAnswer);
    QFETCH(int, expectedOutcome);
    QFETCH(QString, expectedError);
    QFETCH(int, expectedExpired);
    QFETCH(bool, askedAgain);
    HttpStub stub;
    stub.setHandler([](const StubRequest& r) { return acceptOnly(r, "a2"); });
    stub.on("POST", "/auth/refresh", refreshAnswer);
    // The silent row uses up this budget for each of its attempts, so a longer one would make the
    // test slower.
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(1500));
    Recorder recorder;
    wire(api, recorder);

    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/a")));
    // The outcome is compared as an int, the form in which the data column holds it.
    QCOMPARE(int(api.lastRefreshOutcome), expectedOutcome);
    QCOMPARE(result.errorText(), expectedError);
    QCOMPARE(recorder.expired, expectedExpired);
    QVERIFY(recorder.stored.isEmpty());
    QCOMPARE(stub.requests("GET", "/a").size(), 1);  // never repeated without a new token
    // Lost: asked once more by the client (Qt itself may also resend on a connection the peer closed).
    const auto refreshes = stub.requests("POST", "/auth/refresh");
    // A lower bound only, since the HTTP stack may add a request of its own; for an answered
    // refresh the number has to be exact.
    if (askedAgain)
        QVERIFY2(refreshes.size() >= 2, qPrintable(QString::number(refreshes.size())));
    else
        QCOMPARE(refreshes.size(), 1);
    // A repeated attempt has to carry the same token, as no new one was received.
    for (const auto& refresh : refreshes) QCOMPARE(refresh.json(), json({{"refreshToken", "r1"}}));
    // The tokens stay even after a rejection: the client only reports the expiry, and clearing
    // them is left to the callback, which here just counts.
    QCOMPARE(api.accessToken(), std::optional<QString>(QStringLiteral("a1")));
    QCOMPARE(api.refreshToken(), std::optional<QString>(QStringLiteral("r1")));
}

void ApiClientTest::lostRefreshAnswerIsAskedOnceMore_data()
{
    // (A connection closed before any answer is sent again by Qt's HTTP stack itself when it was a
    // kept-alive one, so that case would pass without the client's own retry.)
    QTest::addColumn<StubResponse>("firstAnswer");
    // The body is long so that part of it is already on its way when the connection is reset. The
    // client then has a status of 200 but no complete answer, and must not adopt the token in it.
    QTest::newRow("answer cut short")
        << StubResponse::json(200, {{"accessToken", std::string(3000, 'x')}}).resetMidBody();
    // Nothing arrives at all, so the first attempt ends with the time budget.
    QTest::newRow("answer never came") << StubResponse::silent();
}

void ApiClientTest::lostRefreshAnswerIsAskedOnceMore()
{
    // The service replaced r1 with r2 on the first exchange, whose answer was lost. Within its grace it
    // answers the same pair to r1 again; later, r1 would count as reused and end the session.
    // The budget (1.5 s per exchange) only has to outlast a loaded machine: four exchanges must fit.
    QFETCH(StubResponse, firstAnswer);
    HttpStub stub;
    stub.setHandler([](const StubRequest& r) { return acceptOnly(r, "a2"); });
    // Two answers for the same path are served in the order they are registered: the lost one
    // first, then the complete pair.
    stub.on("POST", "/auth/refresh", firstAnswer);
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}}));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(1500));
    Recorder recorder;
    wire(api, recorder);

    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/a")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::success);
    const auto refreshes = stub.requests("POST", "/auth/refresh");
    // The exact number shows that the client asks once more and then stops.
    QCOMPARE(refreshes.size(), 2);
    // Both attempts send r1, because the client never learned of r2 from the first answer.
    for (const auto& refresh : refreshes) QCOMPARE(refresh.json(), json({{"refreshToken", "r1"}}));
    // The session stays, with the new pair in use and stored.
    QCOMPARE(recorder.expired, 0);
    QCOMPARE(recorder.stored, (QList<QPair<QString, std::optional<QString>>>{{"a2", QStringLiteral("r2")}}));
    QCOMPARE(api.refreshToken(), std::optional<QString>(QStringLiteral("r2")));
    const auto sent = stub.requests("GET", "/a");
    // The call itself is repeated once, after the second attempt has brought a2; the lost answer
    // alone causes no repeat.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer a2"));
}

void ApiClientTest::refreshThatEndsBeforeItsFirstSuspension()
{
    // A refresh can fail before it ever waits (here: an origin carrying user info is refused before
    // anything is sent). Its flight has then already ended when the single-flight code looks at it.
    HttpStub stub;
    TransportTimings timings = fastTimings();
    // A pause before the second attempt would be a real wait. With zero the refresh can run to its
    // end without giving control back.
    timings.refreshRetryPause = std::chrono::milliseconds(0);
    // Adds a user name to the stub's address, which is the part that makes the client refuse it.
    const QString origin = stub.origin().replace(QStringLiteral("http://"), QStringLiteral("http://someone@"));
    ApiClient api(origin, std::nullopt, QStringLiteral("r1"), timings);
    const auto first = runTask(api.tryRefreshSession());
    // A value has to be there: the failure is reported as an outcome and not as an exception.
    QVERIFY(first.value);
    QCOMPARE(*first.value, RefreshOutcome::transient);
    // If the ended flight were still held as the running one, this call would join it instead of
    // starting anew.
    const auto again = runTask(api.tryRefreshSession());  // a later refresh starts a flight of its own
    QVERIFY(again.value);
    QCOMPARE(*again.value, RefreshOutcome::transient);
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::transient);
    // A transient end leaves the refresh token in place, so a later attempt remains possible.
    QCOMPARE(api.refreshToken(), std::optional<QString>(QStringLiteral("r1")));
    QVERIFY(stub.requests().isEmpty());
}

void ApiClientTest::refreshWithoutNewRefreshTokenKeepsTheOldOne()
{
    HttpStub stub;
    // The answer has no refreshToken key, which is allowed; a key of the wrong type is not, as
    // refreshOutcomes shows.
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}}));
    ApiClient api(stub.origin(), std::nullopt, QStringLiteral("r1"), fastTimings());
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(api.tryRefreshSession());
    QCOMPARE(*result.value, RefreshOutcome::success);
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::success);
    // The callback gets the full pair, with r1 filled in, so the store can write both values
    // without knowing which of them changed.
    QCOMPARE(recorder.stored, (QList<QPair<QString, std::optional<QString>>>{{"a2", QStringLiteral("r1")}}));
    QCOMPARE(api.refreshToken(), std::optional<QString>(QStringLiteral("r1")));
}

void ApiClientTest::failingTokenCallbackMakesTheRefreshTransient()
{
    HttpStub stub;
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}}));
    ApiClient api(stub.origin(), std::nullopt, QStringLiteral("r1"), fastTimings());
    // Stands for a store that cannot be written. The exchange with the service itself succeeds.
    api.onTokensRefreshed = &failToStore;
    const auto result = runTask(api.tryRefreshSession());
    // The exception of the callback does not reach the caller; it turns into a transient outcome.
    QCOMPARE(*result.value, RefreshOutcome::transient);
    QCOMPARE(api.accessToken(), std::optional<QString>(QStringLiteral("a2")));  // kept for this run
    // r2 is kept in memory although it was not stored. Going back to r1 would mean using a token
    // the service has already exchanged.
    QCOMPARE(api.refreshToken(), std::optional<QString>(QStringLiteral("r2")));
}

void ApiClientTest::tryRefreshSessionWithoutTokenIsRejectedWithoutRequest()
{
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("a1"), std::nullopt, fastTimings());
    // Set to the opposite first, so that the rejected outcome checked below must have been written
    // by this call.
    api.lastRefreshOutcome = RefreshOutcome::success;
    const auto result = runTask(api.tryRefreshSession());
    // Without a refresh token there is nothing to ask the service, so the answer is known at once
    // and no request is made.
    QCOMPARE(*result.value, RefreshOutcome::rejected);
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::rejected);
    QVERIFY(stub.requests().isEmpty());
}

void ApiClientTest::sessionEndingDuringARefreshDropsItsResult_data()
{
    // What happens to the session while the call's refresh is held by the service.
    QTest::addColumn<QString>("event");
    // What the client has to hold at the end: nothing, or the tokens of the new account, but never
    // a2 and r2 from the late answer.
    QTest::addColumn<OptionalToken>("accessAfter");
    QTest::addColumn<OptionalToken>("refreshAfter");
    QTest::newRow("sign-out") << "signOut" << OptionalToken() << OptionalToken();
    QTest::newRow("another account signs in") << "signIn" << OptionalToken("b1") << OptionalToken("rb1");
    QTest::newRow("expiry") << "expiry" << OptionalToken() << OptionalToken();
}

void ApiClientTest::sessionEndingDuringARefreshDropsItsResult()
{
    QFETCH(QString, event);
    QFETCH(OptionalToken, accessAfter);
    QFETCH(OptionalToken, refreshAfter);
    HttpStub stub;
    // This handler also answers the refresh itself, because the reply depends on the token: r1 is
    // held for 300 ms, while any other token gets b2 at once.
    stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
        // Comes first, so /auth/me is refused whatever bearer it carries.
        if (r.path == QLatin1String("/auth/me")) return StubResponse::json(401, {{"message", "Oturum bitti."}});
        if (r.path == QLatin1String("/auth/refresh") && r.json().value("refreshToken", "") == "r1")
            return StubResponse::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}}).delayed(300);
        if (r.path == QLatin1String("/auth/refresh")) return StubResponse::json(200, {{"accessToken", "b2"}});
        return acceptOnly(r, "a2");
    });
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(2000));
    Recorder recorder;
    wire(api, recorder);
    // Replaces the counting callback from wire with one that also clears the tokens, which is what
    // makes the session really end in the expiry row.
    api.onSessionExpired = [&] {
        ++recorder.expired;
        api.clearTokens();  // as the root does
    };

    auto pending = startTask(ApiClientProbe::call(api, "GET", QStringLiteral("/a")));
    // Waits until the refresh has reached the stub. The event below then falls into its 300 ms and
    // not before the refresh has started.
    QVERIFY(waitUntil([&] { return !stub.requests("POST", "/auth/refresh").isEmpty(); }));
    if (event == QLatin1String("signOut")) api.clearTokens();
    if (event == QLatin1String("signIn")) {
        // Clears first and then sets, so the old session ends before the new account's tokens
        // arrive.
        api.clearTokens();
        api.setTokens(QStringLiteral("b1"), QStringLiteral("rb1"));
    }
    if (event == QLatin1String("expiry")) {
        // Another call, not retried, finds the session refused.
        const auto refused = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/auth/me")));
        QCOMPARE(refused.errorText(), QStringLiteral("Exception: Oturum bitti."));
        QCOMPARE(recorder.expired, 1);
    }
    // The call ends only after the held refresh has been answered or dropped, so the checks below
    // see the final state.
    QVERIFY(waitUntil([&] { return pending->finished; }));
    QTest::qWait(50);  // anything the late refresh would still do

    // A type of its own, so callers can tell a session that ended from a refused or failed
    // request.
    QVERIFY(pending->failedWith<SessionEndedError>());
    QCOMPARE(pending->errorText(), QStringLiteral("Oturum kapandığı için işlem tamamlanmadı."));
    const auto sent = stub.requests("GET", "/a");
    QCOMPARE(sent.size(), 1);  // never retried, with no bearer at all
    QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer a1"));
    for (const StubRequest& request : stub.requests()) {
        // Passes unless both parts apply: the old account's call on /a must not go out with the
        // new account's bearer.
        QVERIFY(request.header("Authorization") != QByteArray("Bearer b1") || request.path != QLatin1String("/a"));
        // The token from the late answer is not used for any request, not even on another path.
        QVERIFY(request.header("Authorization") != QByteArray("Bearer a2"));
    }
    QCOMPARE(api.accessToken(), accessAfter);
    QCOMPARE(api.refreshToken(), refreshAfter);
    QVERIFY(recorder.stored.isEmpty());                          // nothing reached the store
    QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::rejected);  // untouched by the dropped refresh
    // Only the expiry row reports an end, and only once: the 401 of /auth/me counts, the dropped
    // refresh adds nothing.
    QCOMPARE(recorder.expired, event == QLatin1String("expiry") ? 1 : 0);

    // A new session refreshes on its own, with its own token.
    if (event == QLatin1String("signIn")) {
        // The dropped refresh must not block the new session: this one starts an exchange of its
        // own and sends rb1.
        const auto renewed = runTask(api.tryRefreshSession());
        QCOMPARE(*renewed.value, RefreshOutcome::success);
        QCOMPARE(stub.requests("POST", "/auth/refresh").last().json(), json({{"refreshToken", "rb1"}}));
        QCOMPARE(api.accessToken(), std::optional<QString>(QStringLiteral("b2")));
    }
}

void ApiClientTest::unauthorizedAnswerOfAnEndedSessionTouchesNothing()
{
    // A's call is answered 401 only after B signed in: no refresh with B's token, no expiry of B.
    HttpStub stub;
    // The delay leaves time to change the account between the arrival of the request and its
    // refusal.
    stub.on("GET", "/a", StubResponse::json(401, {{"message", "Oturum geçersiz."}}).delayed(200));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(2000));
    Recorder recorder;
    wire(api, recorder);
    auto pending = startTask(ApiClientProbe::call(api, "GET", QStringLiteral("/a")));
    // The call has to be sent with a1 before the tokens change; otherwise it would simply belong
    // to the new session.
    QVERIFY(waitUntil([&] { return !stub.requests("GET", "/a").isEmpty(); }));
    api.clearTokens();
    api.setTokens(QStringLiteral("b1"), QStringLiteral("rb1"));
    QVERIFY(waitUntil([&] { return pending->finished; }));
    // When the 401 arrives the client does hold a refresh token, but that of another session. The
    // call has to remember the session it started in.
    QVERIFY(pending->failedWith<SessionEndedError>());
    QVERIFY(stub.requests("POST", "/auth/refresh").isEmpty());
    QCOMPARE(stub.requests("GET", "/a").size(), 1);
    // An expiry reported here would sign out the account that has just signed in.
    QCOMPARE(recorder.expired, 0);
    QCOMPARE(api.accessToken(), std::optional<QString>(QStringLiteral("b1")));
}

void ApiClientTest::headAndBodyShareTheBudget_data()
{
    // Budget 800 ms, minimum body budget 400 ms.
    QTest::addColumn<int>("headDelayMs");
    QTest::addColumn<int>("bodyStallMs");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("quick") << 0 << 0 << false;
    // 500 + 50 = 550 ms, within the 800.
    QTest::newRow("late head, quick body") << 500 << 50 << false;
    // After 500 ms for the head 300 ms are left, and the body stalls for 600. Counted alone the
    // body would fit into 800, so this row fails if the budget starts again with the head.
    QTest::newRow("late head, body past the rest") << 500 << 600 << true;
    QTest::newRow("head past the budget") << 1200 << 0 << true;
    // The head comes at once, so almost the whole 800 ms are left for the body, and 1200 is still
    // too long.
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
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/x")));
    QVERIFY(result.finished);
    if (timesOut) {
        // The time-out is a kind of network failure, so both checks hold: callers that handle only
        // NetworkException catch it as well.
        QVERIFY(result.failedWith<RequestTimeoutException>());
        QVERIFY(result.failedWith<NetworkException>());
        QCOMPARE(result.errorText(), kTimeout);
    } else {
        QVERIFY2(!result.failed(), qPrintable(result.errorText()));
        QCOMPARE(result.value->at("ok").get<bool>(), true);
    }
}

// The rows called "text" use the unknown error code, so only the wording can decide. Most of the
// "code" rows have an error code that says more.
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
    // The capital letter shows that the words are looked for without regard to case.
    QTest::newRow("text: certificate any case") << int(E::UnknownNetworkError) << "bad Certificate chain" << tls;
    QTest::newRow("text: handshake") << int(E::UnknownNetworkError) << "HandshakeException: x" << tls;
    QTest::newRow("text: reset") << int(E::UnknownNetworkError) << "Connection reset by peer" << kServerDown;
    // A time-out of the connection is the server's side, so it does not read as kTimeout.
    QTest::newRow("text: timed out") << int(E::UnknownNetworkError) << "operation timed out" << kServerDown;
    QTest::newRow("text: no route") << int(E::UnknownNetworkError) << "No route to host" << kServerDown;
    // Both phrases are in the text. The name lookup has to be tested first, since it points to the
    // device's own connection.
    QTest::newRow("text: lookup wins over refused")
        << int(E::UnknownNetworkError) << "Failed host lookup; Connection refused" << noInternet;
    // An unknown text with an unknown code ends with the general sentence.
    QTest::newRow("text: unknown") << int(E::UnknownNetworkError) << "something odd" << kUnreachable;
    QTest::newRow("code: host not found") << int(E::HostNotFoundError) << "Host x not found" << noInternet;
    QTest::newRow("code: refused") << int(E::ConnectionRefusedError) << "Connection refused" << kServerDown;
    QTest::newRow("code: closed") << int(E::RemoteHostClosedError) << "Remote host closed the connection"
                                  << kServerDown;
    QTest::newRow("code: socket time-out") << int(E::TimeoutError) << "Socket operation timed out" << kServerDown;
    // Qt gives this case no code of its own, so its wording has to be recognised like the other
    // texts.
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
    // For a time-out the kind alone decides. The row's text is passed along to show that it has no
    // influence.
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
    // Held by a pointer so that the stub can be closed before the call while its address is still
    // in use.
    auto stub = std::make_unique<HttpStub>();
    stub->on("GET", "/x", StubResponse::dropped());
    origin = stub->origin();
    // The address was copied above, as the stub can no longer be asked for it after this.
    if (refused) stub.reset();  // nobody listens on that port any more
    // Long enough that the failure comes from the connection and not from the budget, which the
    // check against RequestTimeoutException confirms.
    ApiClient api(origin, std::nullopt, std::nullopt, fastTimings(3000));
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/x")));
    QVERIFY(result.failedWith<NetworkException>());
    QVERIFY(!result.failedWith<RequestTimeoutException>());
    // A refused and a dropped connection give the user the same sentence.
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
    // The 401 leads the call into a refresh that is never answered, so it waits there; otherwise
    // the call itself gets no answer.
    stub.on("GET", "/x", duringRefresh ? StubResponse::json(401, {{"message", "x"}}) : StubResponse::silent());
    stub.on("POST", "/auth/refresh", StubResponse::silent());
    auto api =
        std::make_unique<ApiClient>(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(3000));
    auto pending = startTask(ApiClientProbe::call(*api, "GET", QStringLiteral("/x")));
    const QString waitedPath = duringRefresh ? QStringLiteral("/auth/refresh") : QStringLiteral("/x");
    // The client must not be destroyed before the request has arrived, or the test would cover a
    // call that was not yet under way.
    QVERIFY(waitUntil([&] {
        return std::any_of(stub.requests().begin(), stub.requests().end(),
                           [&](const StubRequest& r) { return r.path == waitedPath; });
    }));
    api.reset();  // the screen that owned the call is gone, and with it the client
    // The wait of 2000 ms is shorter than the budget of 3000, so a call that ended only by its
    // time-out would fail here.
    QVERIFY(waitUntil([&] { return pending->finished; }, 2000));
    // The waiting caller gets an ordinary network failure and is not left suspended for good.
    QVERIFY(pending->failedWith<NetworkException>());
}

// The rows go from a normal answer to none at all. Signing out has to end without an error in
// each, since the user leaves in any case.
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
    // A short budget, because the silent row waits until it has run out.
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(300));
    Recorder recorder;
    wire(api, recorder);
    const auto result = runTask(api.logout());
    QVERIFY(result.finished);
    // Finished and not failed: errors of the request stay inside logout.
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    // Qt's HTTP stack itself sends a request once more when the connection drops before any answer.
    const auto sent = stub.requests("POST", "/auth/logout");
    QVERIFY(!sent.isEmpty());
    for (const auto& request : sent) {
        QCOMPARE(request.json(), json({{"refreshToken", "r1"}}));
        // The token in the body is enough, so no bearer is sent along.
        QVERIFY(request.header("Authorization").isEmpty());
    }
    // The 401 row is the reason for these two checks: a refused sign-out must neither start a
    // refresh nor be reported as an expiry.
    QCOMPARE(recorder.expired, 0);
    QVERIFY(stub.requests("POST", "/auth/refresh").isEmpty());
}

void ApiClientTest::logoutWithoutRefreshTokenSendsNothing()
{
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("a1"), std::nullopt, fastTimings());
    // Without a refresh token there is nothing to hand back, so the task ends at once; the access
    // token alone causes no request.
    QVERIFY(runTask(api.logout()).finished);
    QVERIFY(stub.requests().isEmpty());
}

// The name comes from the header when it can be used; otherwise it is the default that
// exportNamesTheFile passes in. The rules for the name itself are covered in full by
// bareFileName_data.
void ApiClientTest::exportNamesTheFile_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("given name") << QByteArray(R"(attachment; filename="rapor-2024.pdf")") << "rapor-2024.pdf";
    QTest::newRow("no header") << QByteArray() << "hayvan-raporu.pdf";
    // Only a quoted name is read, so this one falls back to the default although it would be a
    // good name.
    QTest::newRow("no quotes") << QByteArray("attachment; filename=rapor.pdf") << "hayvan-raporu.pdf";
    // A path does not lead to the default: its last part is used.
    QTest::newRow("path parts dropped") << QByteArray(R"(attachment; filename="../../etc/evil.pdf")") << "evil.pdf";
    QTest::newRow("windows path dropped") << QByteArray(R"(attachment; filename="C:\Users\x\a.xlsx")") << "a.xlsx";
    QTest::newRow("only dots") << QByteArray(R"(attachment; filename="..")") << "hayvan-raporu.pdf";
    // There is no separator to cut at, so the colon stays in the name and the name is refused.
    QTest::newRow("drive relative") << QByteArray(R"(attachment; filename="C:x.pdf")") << "hayvan-raporu.pdf";
    QTest::newRow("stream") << QByteArray(R"(attachment; filename="a.pdf:s")") << "hayvan-raporu.pdf";
    QTest::newRow("device") << QByteArray(R"(attachment; filename="CON.pdf")") << "hayvan-raporu.pdf";
    QTest::newRow("trailing dot and space") << QByteArray(R"(attachment; filename="rapor.pdf. ")") << "rapor.pdf";
}

// The expected names follow from these steps: keep what comes after the last slash or backslash,
// trim blanks and trailing dots, then refuse the rest if it holds a forbidden character, is a
// device name or is too long. Refused names are dropped, not repaired.
void ApiClientTest::bareFileName_data()
{
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("expected");  // empty: the endpoint's default name is used
    QTest::newRow("plain") << "rapor-2024.pdf"
                           << "rapor-2024.pdf";
    QTest::newRow("turkish letters") << "Süt Raporu Şubat.xlsx"
                                     << "Süt Raporu Şubat.xlsx";
    // Both kinds of separator count on each platform, as the name comes from the server and not
    // from the local system.
    QTest::newRow("posix path") << "../../etc/evil.pdf"
                                << "evil.pdf";
    QTest::newRow("windows path") << "C:\\Users\\x\\a.xlsx"
                                  << "a.xlsx";
    QTest::newRow("unc path") << "\\\\srv\\share\\b.pdf"
                              << "b.pdf";
    // On Windows this means a file in the current folder of drive C, so the colon rules it out
    // even without a backslash.
    QTest::newRow("drive relative") << "C:x.pdf"
                                    << "";
    QTest::newRow("alternate stream") << "a.pdf:s"
                                      << "";
    QTest::newRow("stream type") << "a.pdf::$DATA"
                                 << "";
    // Windows reserves these names in any case and with any extension. The rows below show that
    // the part before the first dot decides: NUL.tar.gz is refused as NUL.
    QTest::newRow("CON") << "CON"
                         << "";
    QTest::newRow("con with extension") << "con.pdf"
                                        << "";
    QTest::newRow("NUL two extensions") << "NUL.tar.gz"
                                        << "";
    QTest::newRow("PRN") << "prn.xlsx"
                         << "";
    QTest::newRow("AUX") << "Aux.pdf"
                         << "";
    QTest::newRow("COM1") << "COM1.pdf"
                          << "";
    QTest::newRow("COM9") << "com9"
                          << "";
    QTest::newRow("LPT1") << "LPT1.txt"
                          << "";
    QTest::newRow("LPT9") << "lpt9.pdf"
                          << "";
    // Only the digits 1 to 9 make a device here, so COM0 passes.
    QTest::newRow("COM0 is a name") << "COM0.pdf"
                                    << "COM0.pdf";
    // The whole part before the dot has to match; a name that merely begins with CON is fine.
    QTest::newRow("CONSOLE is a name") << "CONSOLE.pdf"
                                       << "CONSOLE.pdf";
    // The blank before the dot is ignored when comparing, so "CON " still counts as CON.
    QTest::newRow("device with space before dot") << "CON .pdf"
                                                  << "";
    // This row and the ones down to "all forbidden" use characters that Windows does not allow in
    // file names.
    QTest::newRow("less than") << "a<b.pdf"
                               << "";
    QTest::newRow("greater than") << "a>b.pdf"
                                  << "";
    QTest::newRow("quote") << "a\"b.pdf"
                           << "";
    QTest::newRow("pipe") << "a|b.pdf"
                          << "";
    QTest::newRow("question") << "a?.pdf"
                              << "";
    QTest::newRow("star") << "*.pdf"
                          << "";
    QTest::newRow("all forbidden") << "<>|?*"
                                   << "";
    // Control characters are refused as well, from the line break to the delete character at 7F.
    QTest::newRow("newline") << "a\nb.pdf"
                             << "";
    QTest::newRow("tab") << "a\tb.pdf"
                         << "";
    // The length is given because the text holds a zero character, at which a plain C string would
    // end: a, zero, b and .pdf make 7.
    QTest::newRow("nul char") << QString::fromUtf8("a\0b.pdf", 7) << "";
    QTest::newRow("escape") << "a\x1b[31m.pdf"
                            << "";
    QTest::newRow("delete") << "a\x7f.pdf"
                            << "";
    // Windows drops dots and blanks at the end of a name, so they are cut off here instead of
    // making the name unusable.
    QTest::newRow("trailing dots") << "rapor.pdf..."
                                   << "rapor.pdf";
    QTest::newRow("trailing spaces") << "rapor.pdf   "
                                     << "rapor.pdf";
    QTest::newRow("leading spaces") << "  rapor.pdf"
                                    << "rapor.pdf";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("dot dot") << ".."
                             << "";
    // Nothing is left after trimming, so the default name is used.
    QTest::newRow("only spaces and dots") << " . . "
                                          << "";
    // The part after the last slash is empty. The folder's name is not taken in its place.
    QTest::newRow("trailing separator") << "rapor/"
                                        << "";
    // Dots are trimmed only at the end; one at the beginning belongs to the name.
    QTest::newRow("hidden name kept") << ".rapor"
                                      << ".rapor";
    // 300 letters and 4 for the extension make 304, above the limit of 255. The name is refused
    // and not shortened.
    QTest::newRow("too long") << QString(300, QLatin1Char('a')) + ".pdf"
                              << "";
    // 251 + 4 = 255, exactly the limit, so the name is still accepted.
    QTest::newRow("255 bytes") << QString(251, QLatin1Char('a')) + ".pdf" << QString(251, QLatin1Char('a')) + ".pdf";
}

void ApiClientTest::bareFileName()
{
    QFETCH(QString, proposed);
    QFETCH(QString, expected);
    // Qualified, since the slot of the same name hides the function.
    QCOMPARE(koravel::bareFileName(proposed), expected);
}

void ApiClientTest::everyPostCarriesAnIdempotencyKey()
{
    HttpStub stub;
    // Answers any request, so no call here is refused and repeated, and each one is recorded as a
    // single request.
    stub.setHandler([](const StubRequest&) { return StubResponse::json(200, {{"ok", true}}); });
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings());
    QVERIFY(!runTask(ApiClientProbe::call(api, "POST", QStringLiteral("/p1"), std::nullopt, Body{{"a", 1}})).failed());
    QVERIFY(!runTask(ApiClientProbe::callWithoutResult(api, "POST", QStringLiteral("/p2"))).failed());
    QVERIFY(!runTask(ApiClientProbe::callPublic(api, "POST", QStringLiteral("/auth/login"), Body{{"email", "x"}}))
                 .failed());
    // Signing out is a POST too and counts below, although it is not made through the probe.
    QVERIFY(runTask(api.logout()).finished);
    QVERIFY(!runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/g"))).failed());
    QVERIFY(!runTask(ApiClientProbe::call(api, "PATCH", QStringLiteral("/u"), std::nullopt, Body{{"a", 1}})).failed());
    QVERIFY(!runTask(ApiClientProbe::callWithoutResult(api, "DELETE", QStringLiteral("/d"))).failed());

    QSet<QByteArray> keys;
    for (const StubRequest& request : stub.requests()) {
        // The key belongs to POST alone; GET, PATCH and DELETE have to go out without it.
        const QByteArray key = request.header("Idempotency-Key");
        if (request.method != "POST") {
            QVERIFY2(key.isEmpty(), request.method.constData());
            continue;
        }
        // The key has to parse as a UUID; an absent or malformed one gives the null UUID.
        QVERIFY2(!QUuid::fromString(QString::fromLatin1(key)).isNull(), qPrintable(request.path));
        keys.insert(key);
    }
    // The set merges equal keys, so 4 means that /p1, /p2, the login and the logout each had a
    // different one.
    QCOMPARE(keys.size(), 4);  // a fresh key for each call that brings none
}

void ApiClientTest::theKeySurvivesTheRepeatAfterARefresh()
{
    HttpStub stub;
    stub.setHandler([](const StubRequest& r) { return acceptOnly(r, "a2"); });
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}}));
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings());
    // A fixed key handed in by the caller, as a form does, to be told apart from one the client
    // makes up.
    const QString key = QStringLiteral("5b0c6a52-0b7e-4d0c-9a53-1f0f6f9d2c11");
    const auto result =
        runTask(ApiClientProbe::call(api, "POST", QStringLiteral("/animals"), std::nullopt, Body{{"a", 1}}, key));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    const auto sent = stub.requests("POST", "/animals");
    // The first send is refused because of a1, the second goes out with a2 after the refresh.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).header("Idempotency-Key"), key.toUtf8());
    // The same key on both sends lets the service see them as one record, even if the first had
    // been carried out.
    QCOMPARE(sent.at(1).header("Idempotency-Key"), key.toUtf8());
    QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer a2"));
    const QByteArray refreshKey = stub.requests("POST", "/auth/refresh").first().header("Idempotency-Key");
    QVERIFY(!refreshKey.isEmpty());
    // The refresh is a POST of its own and gets its own key; sharing the caller's would mix up two
    // different requests.
    QVERIFY(refreshKey != key.toUtf8());
}

// The key stays the same however often it is read, so sending a form again repeats the same
// request. Only saved() makes way for a new one.
void ApiClientTest::aFormKeyIsKeptUntilSaved()
{
    IdempotencyKey key;
    const QString first = key.value();
    QVERIFY(!first.isEmpty());
    QCOMPARE(key.value(), first);  // "Kaydet" again after a failure
    key.saved();
    const QString second = key.value();
    QVERIFY(second != first);  // the next record
    QCOMPARE(key.value(), second);
}

// Covers temporary and permanent redirects on the three ways a request leaves the client: a data
// call, an export and the refresh.
void ApiClientTest::redirectsAreNeverFollowed_data()
{
    QTest::addColumn<QString>("redirectedPath");
    QTest::addColumn<int>("status");
    QTest::newRow("307 from a data path") << "/a" << 307;
    QTest::newRow("302 from a data path") << "/a" << 302;
    QTest::newRow("308 from an export") << "/reports/animals/export" << 308;
    QTest::newRow("307 from the refresh") << "/auth/refresh" << 307;
    QTest::newRow("301 from the refresh") << "/auth/refresh" << 301;
}

void ApiClientTest::redirectsAreNeverFollowed()
{
    QFETCH(QString, redirectedPath);
    QFETCH(int, status);
    HttpStub elsewhere;
    // Answers with a usable access token, so following the redirect would also show up in the
    // tokens and not just as a request.
    elsewhere.setHandler([](const StubRequest&) { return StubResponse::json(200, {{"accessToken", "stolen"}}); });
    HttpStub stub;
    const QByteArray target = (elsewhere.origin() + QStringLiteral("/collect")).toUtf8();
    // The order matters: in the data rows /a is the redirected path and never reaches the 401
    // below, while in the refresh rows that 401 is what starts the refresh.
    stub.setHandler([&](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.path == redirectedPath) return StubResponse::text(status, "").withHeader("Location", target);
        if (r.path == QLatin1String("/a")) return StubResponse::json(401, {{"message", "Oturum geçersiz."}});
        return std::nullopt;
    });
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), fastTimings(1500));
    Recorder recorder;
    wire(api, recorder);

    const bool isExport = redirectedPath.endsWith(QLatin1String("/export"));
    QString error;
    if (isExport) {
        error = runTask(ApiClientProbe::exportFile(api, redirectedPath, {}, QStringLiteral("r.pdf"))).errorText();
    } else {
        const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/a")));
        QVERIFY(result.failed());
        error = result.errorText();
    }
    // Gives a redirect followed late the time to show up before the other server's requests are
    // counted.
    QTest::qWait(100);
    QVERIFY2(elsewhere.requests().isEmpty(), "a request reached another origin");
    if (redirectedPath == QLatin1String("/auth/refresh")) {
        // The refresh failed for a passing reason: the session stays, the call is not repeated.
        QCOMPARE(error, "Exception: " + kUnreachable);
        QCOMPARE(api.lastRefreshOutcome, RefreshOutcome::transient);
        QCOMPARE(api.accessToken(), std::optional<QString>(QStringLiteral("a1")));
        QCOMPARE(stub.requests("GET", "/a").size(), 1);
    } else {
        // Outside the refresh the caller is told that the redirect was refused.
        QCOMPARE(error, redirectRefusedMessage());
    }
    // In none of the rows are tokens stored or the session ended, whichever request was
    // redirected.
    QVERIFY(recorder.stored.isEmpty());
    QCOMPARE(recorder.expired, 0);
}

void ApiClientTest::oversizedAnswersFail_data()
{
    // Limits: 1,000 bytes of JSON, 4,000 bytes of export.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<bool>("sized");  // Content-Length announced, or the body ends with the connection
    QTest::addColumn<QString>("expectedError");
    const QString json = QStringLiteral("Sunucunun yanıtı beklenenden büyük olduğu için okunmadı.");
    // The 64 MB are part of a fixed sentence, so it reads the same although the test sets a far
    // lower limit.
    const QString file = QStringLiteral("Dosya çok büyük olduğu için indirilmedi (en fazla 64 MB).");
    QTest::newRow("json within") << "/a" << 900 << true << "";
    // The announced length alone is above the limit, so the answer can be refused before its body
    // is read.
    QTest::newRow("json announced too large") << "/a" << 5000 << true << json;
    // No length is announced, so the client has to count what arrives and stop on the way.
    QTest::newRow("json growing too large") << "/a" << 200000 << false << json;
    // 3900 is above the JSON limit but below that of an export, so this row fails if the wrong
    // limit is used.
    QTest::newRow("export within") << "/r/export" << 3900 << true << "";
    QTest::newRow("export announced too large") << "/r/export" << 5000 << true << file;
    QTest::newRow("export growing too large") << "/r/export" << 200000 << false << file;
}

void ApiClientTest::oversizedAnswersFail()
{
    QFETCH(QString, path);
    QFETCH(int, bodyBytes);
    QFETCH(bool, sized);
    QFETCH(QString, expectedError);
    const bool isExport = path.endsWith(QLatin1String("/export"));
    HttpStub stub;
    // The text around the padding takes 10 bytes, 8 before and 2 after, so the body is exactly
    // bodyBytes long and still valid JSON.
    QByteArray body = R"({"pad":")" + QByteArray(bodyBytes - 10, 'x') + R"("})";
    StubResponse answer = StubResponse::text(200, body, "application/json");
    if (!sized) answer.unsized();
    stub.on("GET", path, answer);
    TransportTimings timings = fastTimings(3000);
    // Replaces the limits of 8 and 64 MB by small ones, so that the rows need no large bodies.
    timings.bodyLimitForPath = [](const QString& p) { return p.endsWith(QLatin1String("/export")) ? 4000 : 1000; };
    ApiClient api(stub.origin(), QStringLiteral("a1"), std::nullopt, timings);
    QString error;
    if (isExport) {
        const auto result = runTask(ApiClientProbe::exportFile(api, path, {}, QStringLiteral("r.pdf")));
        error = result.errorText();
        // A file within the limit has to arrive complete and must not be cut off.
        if (!result.failed()) QCOMPARE(result.value->bytes.size(), body.size());
    } else {
        error = runTask(ApiClientProbe::call(api, "GET", path)).errorText();
    }
    // For the rows within the limit the expected text is empty, as a successful call has no error
    // text.
    QCOMPARE(error, expectedError);
    // These four check the real limits, which the rows above replace; they do not depend on the
    // row.
    QCOMPARE(koravel::bodyLimitForPath(QStringLiteral("/finance/summary/export")), qint64(64) * 1024 * 1024);
    QCOMPARE(koravel::bodyLimitForPath(QStringLiteral("/animals")), qint64(8) * 1024 * 1024);
    QCOMPARE(koravel::bodyLimitForPath(QStringLiteral("/export/takeout")), qint64(64) * 1024 * 1024);
    // An import has the long time budget of an export but the small limit, as its answer is JSON
    // and not a file.
    QCOMPARE(koravel::bodyLimitForPath(QStringLiteral("/import/animals")), qint64(8) * 1024 * 1024);
}

void ApiClientTest::exportNamesTheFile()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, expected);
    HttpStub stub;
    // The length is given because the bytes include a zero: 8 for the marker and 2 after it. The
    // client must not treat a file as text.
    StubResponse answer = StubResponse::text(200, QByteArray("%PDF-1.4\x00\x01", 10), "application/pdf");
    // The row without a value leaves the header off completely instead of sending an empty one.
    if (!disposition.isEmpty()) answer.withHeader("Content-Disposition", disposition);
    stub.on("GET", "/reports/animals/export", answer);
    ApiClient api(stub.origin(), QStringLiteral("a1"), std::nullopt, fastTimings());
    // The last argument is the default name, which the data rows expect whenever the header gives
    // no usable one.
    const auto result = runTask(ApiClientProbe::exportFile(api, QStringLiteral("/reports/animals/export"),
                                                           {{"format", "pdf"}}, QStringLiteral("hayvan-raporu.pdf")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->fileName, expected);
    // The file is handed on byte for byte, including the zero in it.
    QCOMPARE(result.value->bytes, QByteArray("%PDF-1.4\x00\x01", 10));
    QCOMPARE(stub.requests().first().rawQuery, QByteArray("format=pdf"));
}

// Creates the application object, whose event loop drives the network replies and the waiting
// coroutines.
QTEST_MAIN(ApiClientTest)
#include "test_api_client.moc"
