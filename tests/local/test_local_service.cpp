// Local mode with the real koravel-service: the app starts it when nothing answers, uses one that
// runs, never starts one for an origin somebody set, and tells the user when another program holds
// the port. The service ends once the last instance's lease is gone.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "core/local/local_service.h"
#include "core/settings.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Empty when the variable is not set; initTestCase stops the run in that case.
QString serviceBinary() { return qEnvironmentVariable("KORAVEL_SERVICE_BIN"); }

int freePort()
{
    // Port 0 lets the system pick a free port. The probe closes when it goes out of scope, so the
    // test itself no longer holds the port when the service wants it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString originAt(int port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

LocalServiceSetup setupFor(int port, const QString& dataDir)
{
    // Both waits are set here for all launchers: half a second for a probe, so that polling stays
    // quick, and a minute for the service to come up on a slow machine.
    LocalServiceSetup s;
    s.origin = originAt(port);
    s.program = serviceBinary();
    s.dataDir = dataDir;
    s.probeTimeout = std::chrono::milliseconds(500);
    s.startTimeout = std::chrono::milliseconds(60000);
    return s;
}

// What an app whose local service keeps its data in `dataDir` makes of the answer at the port.
HealthAnswer probeAt(int port, const QString& dataDir = QDir::tempPath())
{
    LocalServiceLauncher launcher(setupFor(port, dataDir));
    // This launcher only asks and starts nothing. A probe task that ends without a value counts as
    // `nothing`.
    return runTask(launcher.probe()).value.value_or(HealthAnswer::nothing);
}

// Polls until nothing answers at the port any more.
bool endsWithin(int port, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // Probes with the default folder, so a running service may well read as `foreign` here;
        // only `nothing` counts as ended. The time is checked between probes, so the last one may
        // run a little past `ms`.
        if (probeAt(port) == HealthAnswer::nothing) return true;
        QTest::qWait(100);
    }
    return false;
}

// A program on the port that is not koravel-service: answers each connection with `answer`.
class ForeignServer : public QTcpServer {
public:
    explicit ForeignServer(QByteArray answer) : _answer(std::move(answer))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes all waiting connections, since more than one may have come in by the time the
            // signal is handled.
            while (QTcpSocket* s = nextPendingConnection()) {
                // The socket is the context object, so the connection goes away together with it.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write(_answer);
                    // The socket closes only after the written answer has gone out.
                    s->disconnectFromHost();
                });
                // Deleted later and not at once, because the socket is still emitting the signal
                // at this point.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray _answer;
};

// The length is counted from the body's bytes, not its letters: "Yönetim" has 7 letters but takes
// 8 bytes in UTF-8. The head is thus correct for each body, and a probe judges the content and not
// a broken answer.
QByteArray httpAnswer(const QByteArray& status, const QByteArray& type, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

class TestLocalService : public QObject {
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the test functions, so a missing binary shows up
    // once and not as a row of start failures.
    void initTestCase() { QVERIFY2(QFileInfo(serviceBinary()).isExecutable(), "KORAVEL_SERVICE_BIN is not set"); }

    void startsWhenNothingAnswersAndEndsWithTheApp()
    {
        QTemporaryDir data;
        const int port = freePort();
        // Makes sure the port is quiet first; otherwise a later `koravel` answer would not prove
        // that this launcher started the service.
        QCOMPARE(probeAt(port), HealthAnswer::nothing);
        QStringList progress;
        // Held by pointer so that the test can end the launcher's life midway, as closing the app
        // does. `progress` is declared earlier and so outlives the callback that refers to it.
        auto launcher = std::make_unique<LocalServiceLauncher>(setupFor(port, data.filePath("service")));
        launcher->onProgress = [&](const QString& line) { progress << line; };
        const auto outcome = runTask(launcher->ensureRunning(), 60000);
        QVERIFY2(outcome.value, qPrintable(outcome.errorText()));
        QCOMPARE(*outcome.value, LocalServiceOutcome::started);
        QVERIFY(progress.contains(QStringLiteral("Yerel sunucu başlatılıyor…")));
        // Probed with the launcher's own data folder: the service is recognised by the key kept
        // there, and another folder would give `foreign`.
        QCOMPARE(probeAt(port, data.filePath("service")), HealthAnswer::koravel);
        // The service's own data folder, for the user alone, with the database in it.
        QCOMPARE(QFileInfo(data.filePath("service")).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(QFileInfo::exists(data.filePath("service/koravel.db")));

        launcher.reset();  // the app closes: its lease goes
        QVERIFY2(endsWithin(port, 15000), "the service outlived the app that started it");
    }

    void secondInstanceUsesTheRunningOne()
    {
        QTemporaryDir data;
        const int port = freePort();
        auto first = std::make_unique<LocalServiceLauncher>(setupFor(port, data.path()));
        const auto started = runTask(first->ensureRunning(), 60000);
        QVERIFY2(started.value, qPrintable(started.errorText()));
        QCOMPARE(*started.value, LocalServiceOutcome::started);

        // Same port and same data folder as the first, so this launcher can recognise the running
        // service by its key.
        auto second = std::make_unique<LocalServiceLauncher>(setupFor(port, data.path()));
        const auto used = runTask(second->ensureRunning(), 60000);
        QVERIFY2(used.value, qPrintable(used.errorText()));
        QCOMPARE(*used.value, LocalServiceOutcome::alreadyRunning);

        first.reset();  // the instance that started it goes; the second still uses it
        // Gives a service that follows only its first instance time to end; the probe after it
        // must still find it running.
        QTest::qWait(4000);
        QCOMPARE(probeAt(port, data.path()), HealthAnswer::koravel);

        second.reset();
        QVERIFY2(endsWithin(port, 15000), "the service outlived the last app");
    }

    void usesAServiceStartedByHand()
    {
        QTemporaryDir data;
        const int port = freePort();
        QProcess byHand;
        byHand.start(serviceBinary(), {"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--data",
                                       data.filePath("shared"), "--quiet"});
        // This only tells that the process is running, not that it listens already, hence the
        // polling below.
        QVERIFY(byHand.waitForStarted());
        QElapsedTimer t;
        t.start();
        // The loop also ends after a minute without success; the outcome check further down then
        // fails the test.
        while (probeAt(port, data.filePath("shared")) != HealthAnswer::koravel && t.elapsed() < 60000)
            QTest::qWait(100);

        LocalServiceLauncher launcher(setupFor(port, data.filePath("shared")));
        const auto used = runTask(launcher.ensureRunning(), 60000);
        QVERIFY2(used.value, qPrintable(used.errorText()));
        QCOMPARE(*used.value, LocalServiceOutcome::alreadyRunning);
        // The launcher's service writes service.log into the data folder, so the missing file
        // shows that the launcher started nothing.
        QVERIFY2(!QFileInfo::exists(data.filePath("shared/service.log")), "a second service was started");
        // The test started this process itself, so it also ends it, before the temporary folder is
        // removed.
        byHand.terminate();
        byHand.waitForFinished();
    }

    void serviceProvesItselfOnlyToItsOwnDataFolder()
    {
        // The real service with its key; an app reads the key of its own data folder. Another user's
        // koravel-service on the port (its own folder, its own key) is "another program" to this app.
        QTemporaryDir data;
        const int port = freePort();
        QProcess theirs;
        theirs.start(serviceBinary(), {"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--data",
                                       data.filePath("theirs"), "--quiet"});
        QVERIFY(theirs.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (probeAt(port, data.filePath("theirs")) != HealthAnswer::koravel && t.elapsed() < 60000)
            QTest::qWait(100);
        // The loop above may have ended by its time limit, so the state is checked once more
        // before the rest builds on it.
        QCOMPARE(probeAt(port, data.filePath("theirs")), HealthAnswer::koravel);
        QFile key(data.filePath("theirs/local-proof.key"));
        QCOMPARE(key.size(), 32);
        // The mask 0x0077 covers Qt's permission bits for the group (0x0070) and for others
        // (0x0007); the result must be empty, so only the owner has access to the key.
        QCOMPARE(key.permissions() & 0x0077, QFileDevice::Permissions());

        // An app of another data folder: no key there, or a key of its own.
        QCOMPARE(probeAt(port, data.filePath("empty")), HealthAnswer::foreign);
        QVERIFY(QDir().mkpath(data.filePath("mine")));
        QFile mine(data.filePath("mine/local-proof.key"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        // As long as the real key but with other content, so the refusal comes from the key's
        // value and not from its size.
        mine.write(QByteArray(32, 'm'));
        mine.close();
        // Owner only, like the service's own key file, so the access rights are no reason for a
        // different answer.
        QVERIFY(mine.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(probeAt(port, data.filePath("mine")), HealthAnswer::foreign);

        LocalServiceLauncher launcher(setupFor(port, data.filePath("mine")));
        const auto result = runTask(launcher.ensureRunning(), 60000);
        // ensureRunning must fail here and not fall back to a start: the port is taken by a
        // service that cannot prove itself with this folder's key.
        QVERIFY(result.failedWith<LocalServiceError>());
        QCOMPARE(result.errorText(), foreignProgramMessage(originAt(port)));
        QVERIFY2(!QFileInfo::exists(data.filePath("mine/service.log")), "a service was started anyway");
        theirs.terminate();
        theirs.waitForFinished();
    }

    void userSetOriginNeverStartsOne_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("environmentOrigin");
        QTest::addColumn<QString>("buildDefault");
        // The first three rows name the very address that is also the default. What counts is that
        // somebody set it, not that it differs.
        const QString same = QString::fromLatin1(builtInApiOrigin);
        QTest::newRow("flag naming the default address") << QStringList{"--api-origin", same} << QString() << same;
        QTest::newRow("flag with =") << QStringList{"--api-origin=" + same} << QString() << same;
        QTest::newRow("environment variable") << QStringList{} << same << same;
        // Nothing is set at run time here; the build's own default is another address, and that
        // alone must turn local mode off.
        QTest::newRow("build option") << QStringList{} << QString() << QStringLiteral("http://127.0.0.1:9797");
    }

    void userSetOriginNeverStartsOne()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, environmentOrigin);
        QFETCH(QString, buildDefault);
        // A default-constructed environment is empty and not a copy of the system's, so a variable
        // set on the test machine has no influence.
        QProcessEnvironment env;
        if (!environmentOrigin.isEmpty()) env.insert("KORAVEL_API_ORIGIN", environmentOrigin);
        AppSettings settings = loadAppSettings(args, env, buildDefault);
        QVERIFY(!settings.localService);

        // Even with nothing at the address and a service at hand, nothing is started.
        QTemporaryDir data;
        const int port = freePort();
        // The address is swapped only after loadAppSettings has made its decision: localService
        // stays false, and the new port is known to be quiet.
        settings.apiOrigin = originAt(port);
        const auto result = startTask(startLocalServiceIfNeeded(settings, {}, setupFor(port, data.filePath("d"))));
        QVERIFY(waitUntil([&] { return result->finished; }));
        QVERIFY(!result->failed());
        // Success with a null launcher is the expected result: there was nothing to start and so
        // nothing to keep alive.
        QVERIFY(*result->value == nullptr);
        // The folder "d" was never made by the test, so finding it would mean that a start was at
        // least prepared.
        QVERIFY(!QFileInfo::exists(data.filePath("d")));
        // A service started by mistake needs a moment before it listens, so the probe waits for
        // half a second.
        QTest::qWait(500);
        QCOMPARE(probeAt(port), HealthAnswer::nothing);
    }

    // The counterpart to the rows above: no argument, no variable and the built-in default
    // together are what turns local mode on.
    void builtInDefaultIsLocalMode()
    {
        const AppSettings settings = loadAppSettings({}, QProcessEnvironment(), QString::fromLatin1(builtInApiOrigin));
        QVERIFY(settings.localService);
        QCOMPARE(settings.apiOrigin, QString::fromLatin1(builtInApiOrigin));
    }

    void foreignProgramOnThePort_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("web page") << httpAnswer("200 OK", "text/html", "<html><body>Yönetim paneli</body></html>");
        QTest::newRow("other JSON service") << httpAnswer("200 OK", "application/json", R"({"status":"ok"})");
        // Valid JSON with a good status is not enough; the name in "service" has to be right as
        // well.
        QTest::newRow("other service naming itself")
            << httpAnswer("200 OK", "application/json", R"({"status":"ok","service":"yazici"})");
        QTest::newRow("not found") << httpAnswer("404 Not Found", "text/plain", "not found");
        // Not even a status line, so the probe has to cope with an answer that cannot be read as
        // HTTP.
        QTest::newRow("not HTTP at all") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n");
    }

    void foreignProgramOnThePort()
    {
        QFETCH(QByteArray, answer);
        ForeignServer foreign(answer);
        QVERIFY(foreign.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir data;
        LocalServiceLauncher launcher(setupFor(foreign.serverPort(), data.path()));
        const auto result = runTask(launcher.ensureRunning(), 60000);
        QVERIFY(result.failedWith<LocalServiceError>());
        QCOMPARE(result.errorText(), foreignProgramMessage(originAt(foreign.serverPort())));
        // The line above compares with the helper that builds the message; this one spells the
        // text out, so a change of wording in the helper is noticed too.
        QCOMPARE(result.errorText(),
                 QStringLiteral("http://127.0.0.1:%1 adresinde Koravel yerel sunucusu yerine başka bir program "
                                "çalışıyor. Bu programı kapatın ya da --api-origin ile başka bir adres verin, sonra "
                                "Koravel'i yeniden açın.")
                     .arg(foreign.serverPort()));
        QVERIFY2(!QFileInfo::exists(data.filePath("service.log")), "a service was started anyway");
    }

    void silentProgramOnThePort()
    {
        // Accepts connections and never answers: looks like nothing, but the service cannot take the port.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir data;
        LocalServiceLauncher launcher(setupFor(silent.serverPort(), data.path()));
        // Longer than the 60 seconds of startTimeout, so the launcher's own limit ends the attempt
        // first and its message can be checked.
        const auto result = runTask(launcher.ensureRunning(), 90000);
        QVERIFY(result.failedWith<LocalServiceError>());
        // Unlike the foreign program's message, this one names the log, because here a start was
        // really tried.
        QCOMPARE(result.errorText(),
                 serviceNotStartedMessage(originAt(silent.serverPort()), data.filePath("service.log")));
        QVERIFY(result.errorText().startsWith(QStringLiteral("Koravel yerel sunucusu http://127.0.0.1:")));
    }

    void missingServiceProgram()
    {
        QTemporaryDir data;
        const int port = freePort();
        LocalServiceSetup setup = setupFor(port, data.path());
        // The temporary folder has no "bin", so the program cannot exist. The port is free, which
        // takes the launcher past the probe to the point where it needs the program.
        setup.program = data.filePath("bin/koravel-service");
        LocalServiceLauncher launcher(setup);
        const auto result = runTask(launcher.ensureRunning(), 60000);
        QVERIFY(result.failedWith<LocalServiceError>());
        QCOMPARE(result.errorText(), QStringLiteral("Koravel yerel sunucusu bulunamadı (%1). Lütfen Koravel'i "
                                                    "yeniden kurun.")
                                         .arg(setup.program));
    }
};

// No widgets are needed, so a QCoreApplication is enough to run the event loop that sockets and
// processes depend on.
QTEST_GUILESS_MAIN(TestLocalService)
#include "test_local_service.moc"
