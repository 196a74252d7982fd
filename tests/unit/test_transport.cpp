// The transport against misbehaving peers on loopback: every fault ends as the sentence the user
// reads, within its budget, and nothing is sent on after a fault.
#include <QProcess>
#include <algorithm>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "api_client_probe.h"
#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Sends requests through ApiClient to local servers that misbehave in a chosen way, and checks the
// exception type, the exact sentence and that nothing further was requested. faults_data() names
// the fault; faults() then prepares the stub or swaps the origin before a single GET goes out.
// fastTimings() shrinks the budgets so that timeouts and size limits are reached quickly. The last
// test covers recovery instead: many calls refused at once must get through with one shared token
// refresh.
const QString kTimeout = QStringLiteral("Sunucu zamanında yanıt vermedi. Bağlantınız yavaş olabilir; tekrar deneyin.");
const QString kServerDown = QStringLiteral(
    "Sunucuya ulaşılamıyor. İnternetiniz varsa sunucu geçici olarak kapalı olabilir; birazdan tekrar deneyin.");
const QString kNoInternet = QStringLiteral("İnternet bağlantısı yok. Bağlantınızı kontrol edip tekrar deneyin.");
const QString kTls = QStringLiteral("Güvenli bağlantı kurulamadı. Ağınız bağlantıyı engelliyor olabilir.");
const QString kUnexpected =
    QStringLiteral("Sunucu beklenmeyen bir yanıt verdi (HTTP %1). Lütfen biraz sonra tekrar deneyin.");
// What a reverse proxy sends when the service behind it is down.
const QByteArray kProxyPage = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
                              "Gateway</h1></center>\r\n<hr><center>nginx/1.22.1</center>\r\n</body>\r\n</html>\r\n";

// The time budgets stay well below the 3000 ms stall used later. The 4096-byte limit sits between
// the 3000-character padding of the reset row, which should fail by the reset alone, and the 20000
// characters of the oversized one.
TransportTimings fastTimings()
{
    TransportTimings timings;
    timings.timeoutForPath = [](const QString&) { return std::chrono::milliseconds(800); };
    timings.minimumBodyBudget = std::chrono::milliseconds(300);
    timings.bodyLimitForPath = [](const QString&) { return qint64(4096); };
    return timings;
}

// Port 0 makes the system choose an unused port. The listener closes when the probe goes out of
// scope, which frees the number for the server started next.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// `openssl s_server` with a certificate it signed itself, on a loopback port.
class SelfSignedTlsServer {
public:
    ~SelfSignedTlsServer()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }

    // Empty when openssl is missing or the server did not come up.
    QString start()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !_dir.isValid()) return {};
        const QString key = _dir.filePath(QStringLiteral("key.pem"));
        const QString cert = _dir.filePath(QStringLiteral("cert.pem"));
        QProcess make;
        // The certificate is signed with its own key, so no chain leads to an authority the client
        // knows. "-nodes" leaves the key unencrypted, so s_server can start without asking for a
        // passphrase.
        make.start(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout",
                    key, "-out", cert});
        if (!make.waitForFinished(30000) || make.exitCode() != 0) return {};
        const int port = freePort();
        _process.start(openssl,
                       {"s_server", "-quiet", "-accept", QString::number(port), "-cert", cert, "-key", key, "-www"});
        if (!_process.waitForStarted(5000)) return {};
        // Ready once it accepts connections.
        const bool up = waitUntil(
            [port] {
                // Each attempt uses a new socket and waits at most 100 ms; waitUntil repeats it
                // for up to 10 seconds.
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, quint16(port));
                return probe.waitForConnected(100);
            },
            10000);
        return up ? QStringLiteral("https://127.0.0.1:%1").arg(port) : QString();
    }

private:
    // Declared before the process, so it is destroyed after it: the key files outlive the server
    // that uses them.
    QTemporaryDir _dir;
    QProcess _process;
};

}  // namespace

class TransportTest : public QObject {
    Q_OBJECT
private slots:
    void faults_data();
    void faults();
    void fiftyConcurrentUnauthorizedCallsShareOneRefresh();
};

void TransportTest::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("kind");  // "network", "timeout" (a RequestTimeoutException) or "answer" (ApiError)
    QTest::newRow("connection refused") << "refused" << kServerDown << "network";
    QTest::newRow("reset in the middle of the body") << "reset" << kServerDown << "network";
    QTest::newRow("head never comes") << "silent" << kTimeout << "timeout";
    QTest::newRow("body stalls") << "stall" << kTimeout << "timeout";
    QTest::newRow("self-signed TLS certificate") << "tls" << kTls << "network";
    QTest::newRow("name does not resolve") << "invalid" << kNoInternet << "network";
    QTest::newRow("oversized answer") << "oversized"
                                      << QStringLiteral("Sunucunun yanıtı beklenenden büyük olduğu için okunmadı.")
                                      << "network";
    QTest::newRow("redirect") << "redirect" << redirectRefusedMessage() << "network";
    // A proxy in front of the service answers with its own page: the farmer reads one sentence
    // naming the status, never the page.
    QTest::newRow("proxy's HTML 502 page") << "html 502" << kUnexpected.arg(502) << "answer";
    QTest::newRow("plain-text 504") << "text 504" << kUnexpected.arg(504) << "answer";
    QTest::newRow("oversized HTML 502 page") << "huge html 502"
                                             << QStringLiteral("Sunucunun yanıtı beklenenden büyük olduğu için "
                                                               "okunmadı.")
                                             << "network";
}

void TransportTest::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    QFETCH(QString, kind);
    auto stub = std::make_unique<HttpStub>();
    // Target of the redirect row. A request arriving here would show that the client had followed
    // it.
    HttpStub elsewhere;
    // Copied before the stub may be destroyed, because the refused row still needs the address of
    // the port it gave up.
    QString origin = stub->origin();
    SelfSignedTlsServer tls;
    const json big{{"pad", std::string(20000, 'x')}};
    if (fault == QLatin1String("refused")) stub.reset();  // nobody listens on that port any more
    if (fault == QLatin1String("reset"))
        stub->on("GET", "/x", StubResponse::json(200, {{"pad", std::string(3000, 'x')}}).resetMidBody());
    if (fault == QLatin1String("silent")) stub->on("GET", "/x", StubResponse::silent());
    if (fault == QLatin1String("stall")) stub->on("GET", "/x", StubResponse::json(200, {{"ok", true}}).stalled(3000));
    // The top-level domain "invalid" is reserved and never resolves, whatever network the test
    // runs on.
    if (fault == QLatin1String("invalid")) origin = QStringLiteral("http://koravel.invalid");
    if (fault == QLatin1String("oversized")) stub->on("GET", "/x", StubResponse::json(200, big).unsized());
    if (fault == QLatin1String("redirect"))
        stub->on("GET", "/x", StubResponse::text(302, "").withHeader("Location", (elsewhere.origin() + "/x").toUtf8()));
    if (fault == QLatin1String("html 502")) stub->on("GET", "/x", StubResponse::text(502, kProxyPage, "text/html"));
    if (fault == QLatin1String("text 504")) stub->on("GET", "/x", StubResponse::text(504, "upstream timed out"));
    // The page has 157 bytes, so a hundred copies make 15700, far above 4096. The size fault wins
    // over the status, which is why this row expects "network" and not "answer".
    if (fault == QLatin1String("huge html 502"))
        stub->on("GET", "/x", StubResponse::text(502, kProxyPage.repeated(100), "text/html"));
    if (fault == QLatin1String("tls")) {
        origin = tls.start();
        // Skips this row only; the other faults do not need openssl.
        if (origin.isEmpty()) QSKIP("openssl s_server is not available");
    }

    ApiClient api(origin, QStringLiteral("a1"), QStringLiteral("r1"), fastTimings());
    int expired = 0;
    // Counts forced sign-outs: a fault on the way to the server must not cost the user the
    // session.
    api.onSessionExpired = [&expired] { ++expired; };
    const auto result = runTask(ApiClientProbe::call(api, "GET", QStringLiteral("/x")), 15000);
    QVERIFY(result.finished);
    // An ApiError's text carries the prefix "Exception: ", while the network kinds give the bare
    // sentence.
    QCOMPARE(result.errorText(), kind == QLatin1String("answer") ? "Exception: " + expected : expected);
    // A timeout is a NetworkException as well, so a "timeout" row has to satisfy this check and
    // the next one.
    QCOMPARE(result.failedWith<NetworkException>(), kind != QLatin1String("answer"));
    QCOMPARE(result.failedWith<RequestTimeoutException>(), kind == QLatin1String("timeout"));
    QCOMPARE(result.failedWith<ApiError>(), kind == QLatin1String("answer"));
    QVERIFY(!result.errorText().contains(QLatin1String("nginx")));
    QCOMPARE(expired, 0);
    QVERIFY(elsewhere.requests().isEmpty());
    // The stub is null in the refused row. In the others, no fault may be taken for an expired
    // token and set off a refresh.
    if (stub) QVERIFY(stub->requests("POST", "/auth/refresh").isEmpty());
}

void TransportTest::fiftyConcurrentUnauthorizedCallsShareOneRefresh()
{
    HttpStub stub;
    stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
        // Returning nullopt leaves the request to the routes registered with on(), which is how
        // the refresh gets its answer.
        if (r.path.startsWith(QLatin1String("/auth/"))) return std::nullopt;
        // Echoes the path so that each answer can be matched to the call that asked for it.
        if (r.header("Authorization") == "Bearer a2") return StubResponse::json(200, {{"path", r.path.toStdString()}});
        return StubResponse::json(401, {{"message", "Oturum geçersiz."}});
    });
    // The delay keeps the refresh open while further 401 answers come in, so those calls have to
    // join it instead of starting their own.
    stub.on("POST", "/auth/refresh", StubResponse::json(200, {{"accessToken", "a2"}}).delayed(200));
    TransportTimings timings;
    timings.timeoutForPath = [](const QString&) { return std::chrono::milliseconds(10000); };
    ApiClient api(stub.origin(), QStringLiteral("a1"), QStringLiteral("r1"), timings);
    int expired = 0;
    api.onSessionExpired = [&expired] { ++expired; };

    QList<std::shared_ptr<TaskResult<json>>> calls;
    // Starts all fifty without waiting for one another, each on its own path so that its requests
    // can be counted separately.
    for (int i = 0; i < 50; ++i) calls << startTask(ApiClientProbe::call(api, "GET", QStringLiteral("/c%1").arg(i)));
    QVERIFY(waitUntil(
        [&] { return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c->finished; }); }, 30000));
    for (int i = 0; i < 50; ++i) {
        QVERIFY2(!calls.at(i)->failed(), qPrintable(calls.at(i)->errorText()));
        QCOMPARE(QString::fromStdString(calls.at(i)->value->at("path").get<std::string>()),
                 QStringLiteral("/c%1").arg(i));
        const auto sent = stub.requests("GET", QStringLiteral("/c%1").arg(i));
        QCOMPARE(sent.size(), 2);  // once refused, once repeated with the new bearer
        // The order proves the overlap: even the last call went out with the old token, and its
        // repeat carried the new one.
        QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer a1"));
        QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer a2"));
    }
    QCOMPARE(stub.requests("POST", "/auth/refresh").size(), 1);
    // A 401 that a refresh can cure must not be reported as an expired session, not even by one of
    // the fifty.
    QCOMPARE(expired, 0);
}

QTEST_GUILESS_MAIN(TransportTest)
#include "test_transport.moc"
