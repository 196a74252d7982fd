// Local mode trusts what answers at the built-in address only when it proves, with the key in the
// local service's data folder, that it is that service. A program that merely gives the right name
// (another user's, taking the port first) never receives the farmer's e-mail and password.
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/api/api_client.h"
#include "core/local/local_service.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Plays the program on the port with a stub HTTP server and checks that the login request leaves
// the app only after a valid proof. Each data row picks what the stub answers as proof and what
// key file lies in the data folder. The stub builds its proof from the nonce in the request it has
// just received, so key, question and answer belong to one run. The start and the sign-in share
// one coroutine, so an exception from the first keeps the second from running. A further test
// probes the launcher twice and compares the nonces it sent.
const QString kEmail = QStringLiteral("ciftci@koravel.local");
const QString kPassword = QStringLiteral("gizli-parola-123");

// The array starts uninitialized, so the loop has to write each byte. bounded(256) gives 0 to 255,
// which covers the full range of a byte.
QByteArray randomBytes(int count)
{
    QByteArray raw(count, Qt::Uninitialized);
    for (char& c : raw) c = char(QRandomGenerator::system()->bounded(256));
    return raw;
}

// Computed here independently of the app's code.
QByteArray proofOf(const QByteArray& key, const QByteArray& nonce)
{
    // HMAC-SHA256 with the message first and the key second. The nonce goes in as the hex text
    // taken from the query, not decoded to bytes, and the result is 64 hex characters.
    return QMessageAuthenticationCode::hash("koravel-local-proof\n" + nonce, key, QCryptographicHash::Sha256).toHex();
}

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    // The chain stops at the first failure, and a short write counts as one. Permissions are set
    // explicitly at the end, so the file's mode does not depend on the umask of whoever runs the
    // test.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.setPermissions(permissions);
}

// Mode 0600 in Unix terms; the "open" row adds group and other read to it, giving 0644.
const QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// What appMain does: the local service first, the sign-in only once it is trusted.
QCoro::Task<> startThenSignIn(AppSettings settings, LocalServiceSetup setup)
{
    const std::function<void(const QString&)> noProgress;
    // The launcher stays in the coroutine's frame until the sign-in is over. When the start
    // throws, control leaves here and no ApiClient is ever made.
    const std::unique_ptr<LocalServiceLauncher> launcher =
        co_await startLocalServiceIfNeeded(settings, noProgress, setup);
    ApiClient api(settings.apiOrigin);
    const QString email = kEmail, password = kPassword;
    co_await api.auth().login(email, password, true);
}

}  // namespace

class LocalServiceTrustTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheProvenServiceGetsTheSignIn_data();
    void onlyTheProvenServiceGetsTheSignIn();
    void eachQuestionCarriesAFreshNonce();
};

// Rows with a bad proof have a good key file, and rows with a bad key file have the right proof.
// Each refused row therefore has a single fault, and a failure points at the check that broke.
void LocalServiceTrustTest::onlyTheProvenServiceGetsTheSignIn_data()
{
    QTest::addColumn<QString>("proof");    // what the program on the port answers as "proof"
    QTest::addColumn<QString>("keyFile");  // the key file the app finds in the data folder
    QTest::addColumn<bool>("trusted");
    QTest::newRow("the service, proving with the key") << "right" << "private" << true;
    QTest::newRow("right name, no proof") << "none" << "private" << false;
    QTest::newRow("proof not text") << "number" << "private" << false;
    QTest::newRow("made-up proof") << "random" << "private" << false;
    QTest::newRow("proof under another key") << "other key" << "private" << false;
    QTest::newRow("proof seen before, of another nonce") << "replayed" << "private" << false;
    QTest::newRow("proof cut short") << "truncated" << "private" << false;
    QTest::newRow("right proof, no key file to check it") << "right" << "missing" << false;
    QTest::newRow("right proof, key readable by others") << "right" << "open" << false;
    QTest::newRow("right proof, key file is a link") << "right" << "link" << false;
    QTest::newRow("right proof, key of 31 bytes") << "right" << "short" << false;
}

void LocalServiceTrustTest::onlyTheProvenServiceGetsTheSignIn()
{
    QFETCH(QString, proof);
    QFETCH(QString, keyFile);
    QFETCH(bool, trusted);
    QTemporaryDir data;
    const QString keyPath = data.filePath(QStringLiteral("local-proof.key"));
    // The stub signs with this same key, so even with 31 bytes its proof is the correct HMAC; only
    // the key's length is left as a reason to refuse. The "missing" row matches none of the
    // branches below and leaves the folder without a key.
    QByteArray key = randomBytes(keyFile == QLatin1String("short") ? 31 : 32);
    if (keyFile == QLatin1String("private") || keyFile == QLatin1String("short"))
        QVERIFY(writeFile(keyPath, key, kPrivate));
    if (keyFile == QLatin1String("open"))
        QVERIFY(writeFile(keyPath, key, kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    if (keyFile == QLatin1String("link")) {
        // The link's target holds the right key with private permissions, so being a link is the
        // only difference from the trusted row.
        QVERIFY(writeFile(data.filePath(QStringLiteral("elsewhere.key")), key, kPrivate));
        QVERIFY(QFile::link(data.filePath(QStringLiteral("elsewhere.key")), keyPath));
    }
    const QByteArray otherKey = randomBytes(32);
    const QByteArray earlierNonce = randomBytes(32).toHex();

    HttpStub stub;
    stub.setHandler([&](const StubRequest& r) -> std::optional<StubResponse> {
        // Anything but the health question is left to the login route registered below.
        if (r.path != QLatin1String("/health")) return std::nullopt;
        const QByteArray nonce = r.query().queryItemValue(QStringLiteral("nonce")).toLatin1();
        // For "none" no branch below applies, and the body goes out with the right name but
        // without a proof field.
        json body{{"status", "ok"}, {"service", "koravel-service"}, {"version", "1.0.0"}, {"schemaVersion", 1}};
        if (proof == QLatin1String("right")) body["proof"] = proofOf(key, nonce).toStdString();
        if (proof == QLatin1String("number")) body["proof"] = 7;
        if (proof == QLatin1String("random")) body["proof"] = randomBytes(32).toHex().toStdString();
        if (proof == QLatin1String("other key")) body["proof"] = proofOf(otherKey, nonce).toStdString();
        if (proof == QLatin1String("replayed")) body["proof"] = proofOf(key, earlierNonce).toStdString();
        // The first 32 of the 64 hex characters are correct, so a comparison over only the
        // received length would wrongly accept them.
        if (proof == QLatin1String("truncated")) body["proof"] = proofOf(key, nonce).left(32).toStdString();
        return StubResponse::json(200, body);
    });
    // Registered in the refused rows too, so a sign-in sent by mistake would be answered and show
    // up among the recorded requests.
    stub.on("POST", "/auth/login", StubResponse::json(200, {{"accessToken", "a1"}, {"refreshToken", "r1"}}));

    AppSettings settings;
    settings.apiOrigin = stub.origin();
    settings.localService = true;
    LocalServiceSetup setup;
    setup.dataDir = data.path();
    setup.program = data.filePath(QStringLiteral("bin/koravel-service"));  // nothing is started here
    const auto result = runTask(startThenSignIn(settings, setup));

    if (trusted) {
        QVERIFY2(!result.failed(), qPrintable(result.errorText()));
        QCOMPARE(stub.requests("POST", "/auth/login").size(), 1);  // the same setup does reach the sign-in
        return;
    }
    // The type alone would also fit other start failures; the exact text below pins the refusal to
    // a foreign program on the port.
    QVERIFY(result.failedWith<LocalServiceError>());
    QCOMPARE(result.errorText(),
             QStringLiteral("%1 adresinde Koravel yerel sunucusu yerine başka bir program çalışıyor. Bu programı "
                            "kapatın ya da --api-origin ile başka bir adres verin, sonra Koravel'i yeniden açın.")
                 .arg(stub.origin()));
    // Nothing but the question was ever sent: no sign-in, no password, no token.
    QVERIFY(!stub.requests().isEmpty());
    // Goes through all recorded requests rather than just looking for a login, so a call to some
    // other path fails the test as well.
    for (const StubRequest& request : stub.requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/health"));
        QVERIFY(request.body.isEmpty());
        QVERIFY(request.header("Authorization").isEmpty());
    }
    QVERIFY(stub.requests("POST", "/auth/login").isEmpty());
    QVERIFY(!QFile::exists(data.filePath(QStringLiteral("service.log"))));  // and nothing was started
}

void LocalServiceTrustTest::eachQuestionCarriesAFreshNonce()
{
    HttpStub stub;
    stub.on("GET", "/health", StubResponse::json(200, {{"status", "ok"}, {"service", "koravel-service"}}));
    QTemporaryDir data;
    LocalServiceSetup setup;
    setup.origin = stub.origin();
    setup.dataDir = data.path();
    LocalServiceLauncher launcher(setup);
    // The right name without a proof (the stub does not know one): not the service.
    QVERIFY(runTask(launcher.probe()).value == HealthAnswer::foreign);
    QVERIFY(runTask(launcher.probe()).value == HealthAnswer::foreign);
    const auto asked = stub.requests("GET", "/health");
    // One request per probe: the second answer is not taken from the first.
    QCOMPARE(asked.size(), 2);
    // 64 lowercase hex digits, that is 32 bytes.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{64}$"));
    QStringList nonces;
    for (const StubRequest& request : asked) {
        nonces << request.query().queryItemValue(QStringLiteral("nonce"));
        QVERIFY2(shape.match(nonces.last()).hasMatch(), qPrintable(nonces.last()));
    }
    QVERIFY(nonces.at(0) != nonces.at(1));
}

QTEST_GUILESS_MAIN(LocalServiceTrustTest)
#include "test_local_service_trust.moc"
