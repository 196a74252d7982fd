/*
 * Finds a running local service or starts one, and returns only once it has proved itself.
 * startLocalServiceIfNeeded fills in the setup and awaits ensureRunning, which takes a lease,
 * probes the origin and, if nothing answers, starts the program and probes again until it answers,
 * ends or runs out of time. Each probe sorts the answer into nothing, koravel or foreign, and a
 * foreign one ends the attempt with an error. The launcher owns the lease and the network manager,
 * so code resuming after a wait first checks that the launcher still exists.
 */
#include "core/local/local_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

#include <nlohmann/json.hpp>

#include "core/local/local_proof.h"
#include "core/log.h"
#include "build_settings.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#include <cerrno>
#endif

namespace koravel {

namespace {

QString hostPort(const QUrl& url) { return url.host() + QLatin1Char(':') + QString::number(url.port(80)); }

// The started program is no longer running (it failed to start, e.g. the port is taken).
bool hasEnded(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only asks whether the process exists; ESRCH means it does not.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
    // Not our child (it was started detached): where nobody reaps orphans it lingers as a zombie.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The state letter follows the program name, which stands in parentheses and may contain a
        // ')' itself, hence the search from the end. In "1234 (koravel-service) Z 1" the letter
        // two places after the last ')' is Z, a zombie. Without /proc the open fails and the start
        // time-out decides.
        const auto close = line.lastIndexOf(')');
        return close > 0 && close + 2 < line.size() && (line.at(close + 2) == 'Z' || line.at(close + 2) == 'X');
    }
    return false;
#else
    Q_UNUSED(pid);
    return false;  // the start time-out decides
#endif
}

// Aborts the health question once its answer outgrows what a health answer can be, and says so.
void capHealthAnswer(QNetworkReply* reply, std::shared_ptr<bool> oversized)
{
    constexpr qint64 limit = 64 * 1024;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, oversized] {
        if (reply->bytesAvailable() <= limit) return;
        *oversized = true;
        // The flag is set before this call because abort finishes the reply, and the waiting probe
        // reads the flag when it resumes.
        reply->abort();
    });
}

}  // namespace

QString defaultLocalDataDir()
{
    const QString fromEnv = qEnvironmentVariable("KORAVEL_DATA");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/koravel-service");
}

QString defaultLocalServiceProgram()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("koravel-service.exe");
#else
    const QString name = QStringLiteral("koravel-service");
#endif
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString built = QStringLiteral(KORAVEL_BUILD_TREE_SERVICE);
    if (!built.isEmpty() && QFileInfo(built).isExecutable()) return built;
    // Nothing runnable was found, but the path is still returned: ensureRunning tests it again and
    // names it in the message to the user.
    return beside;
}

QString foreignProgramMessage(const QString& origin)
{
    return QStringLiteral(
               "%1 adresinde Koravel yerel sunucusu yerine başka bir program çalışıyor. Bu programı kapatın ya da "
               "--api-origin ile başka bir adres verin, sonra Koravel'i yeniden açın.")
        .arg(origin);
}

QString serviceMissingMessage(const QString& program)
{
    return QStringLiteral("Koravel yerel sunucusu bulunamadı (%1). Lütfen Koravel'i yeniden kurun.").arg(program);
}

QString serviceNotStartedMessage(const QString& origin, const QString& logFile)
{
    return QStringLiteral(
               "Koravel yerel sunucusu %1 adresinde başlatılamadı. Bağlantı noktası başka bir program tarafından "
               "kullanılıyor olabilir. Ayrıntılar: %2")
        .arg(origin, logFile);
}

LocalServiceLauncher::LocalServiceLauncher(LocalServiceSetup setup, QObject* parent)
    : QObject(parent), _setup(std::move(setup)), _network(std::make_unique<QNetworkAccessManager>())
{
    // A redirect is not followed. It arrives as a 3xx status, which probe counts as foreign
    // because it is not 200.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the full type to delete it.
LocalServiceLauncher::~LocalServiceLauncher() = default;

void LocalServiceLauncher::_progress(const QString& text)
{
    if (onProgress) onProgress(text);
}

QCoro::Task<HealthAnswer> LocalServiceLauncher::probe()
{
    // A fresh nonce for each question: the answer must carry its proof (core/local/local_proof.h).
    const QByteArray nonce = newLocalProofNonce();
    QUrl url(_setup.origin + QStringLiteral("/health"));
    url.setQuery(QStringLiteral("nonce=") + QString::fromLatin1(nonce));
    QNetworkRequest request(url);
    request.setTransferTimeout(int(_setup.probeTimeout.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QPointer<LocalServiceLauncher> self(this);
    QPointer<QNetworkReply> reply = _network->get(request);
    const auto oversized = std::make_shared<bool>(false);
    capHealthAnswer(reply, oversized);
    co_await reply.get();
    // The reply belongs to the network manager and goes with the launcher, so both pointers are
    // tested before either is used.
    if (!self || !reply) co_return HealthAnswer::nothing;
    reply->deleteLater();
    // Tested before the error code, since our own abort would otherwise look like a cancelled,
    // silent request.
    if (*oversized) co_return HealthAnswer::foreign;  // a health answer is a few dozen bytes
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all. Refused or silent: nothing is there (yet). Accepted and closed, or
        // answered with something that is not HTTP: another program holds the port (a koravel-service
        // always answers).
        qCDebug(lcLocal) << "no HTTP answer at" << _setup.origin << reply->error();
        // The transfer time-out also ends as a cancelled operation, so a silent port counts as
        // nothing and ensureRunning may go on to start the service.
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            co_return HealthAnswer::nothing;
        default:
            co_return HealthAnswer::foreign;
        }
    }
    if (status.toInt() != 200) co_return HealthAnswer::foreign;
    // With exceptions turned off, broken JSON gives a discarded value. That is not an object, so
    // it falls under foreign below.
    const auto body = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    if (!body.is_object() || body.value("status", nlohmann::json()) != "ok" ||
        body.value("service", nlohmann::json()) != "koravel-service")
        co_return HealthAnswer::foreign;
    // Any program can say its name; only the service of our data folder holds the key to prove it.
    const auto proof = body.find("proof");
    // The key is read again for each probe, so a key file that appears while the service is
    // starting is picked up by the next one.
    const std::optional<QByteArray> key = readLocalProofKey(_setup.dataDir);
    if (!key) qCDebug(lcLocal) << "no usable local-proof.key in the data folder";
    if (!key || proof == body.end() || !proof->is_string() ||
        !localProofMatches(*key, nonce, QByteArray::fromStdString(proof->get<std::string>()))) {
        qCDebug(lcLocal) << "the program at" << _setup.origin << "did not prove to be the local service";
        co_return HealthAnswer::foreign;
    }
    co_return HealthAnswer::koravel;
}

bool LocalServiceLauncher::_startDetached(qint64* pid)
{
    const QUrl origin(_setup.origin);
    QProcess process;
    process.setProgram(_setup.program);
    process.setArguments(QStringList{QStringLiteral("--listen"), hostPort(origin), QStringLiteral("--data"),
                                     _setup.dataDir, QStringLiteral("--exit-when-unused"), QStringLiteral("--quiet")} +
                         _setup.extraArgs);
    // The folder exists by now, because ServiceLease::take creates it before ensureRunning gets
    // here.
    process.setWorkingDirectory(_setup.dataDir);
    // It outlives this app: its few lines go to a file of its folder, not to a pipe that closes with us.
    const QString log = _setup.dataDir + QStringLiteral("/service.log");
    QFile logFile(log);
    // Opening for append creates the file if needed, so its permissions are narrowed before the
    // service writes its first line.
    if (logFile.open(QIODevice::Append))
        logFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // like the service's own files
    logFile.close();
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    // Success means only that the program was launched, not that it listens yet; ensureRunning
    // finds that out by probing.
    return process.startDetached(pid);
}

QCoro::Task<LocalServiceOutcome> LocalServiceLauncher::ensureRunning()
{
    QPointer<LocalServiceLauncher> self(this);
    _progress(tr("Yerel sunucu aranıyor…"));
    // The lease comes before the first probe. Taking it waits while a stopping service holds the
    // gate, so the probe does not find a service that is about to exit.
    auto lease = co_await ServiceLease::take(_setup.dataDir, _setup.gateTimeout);
    // If the launcher is gone, the lease is still local and is released on return. The outcome
    // then has no one to use it.
    if (!self) co_return LocalServiceOutcome::alreadyRunning;
    _lease = std::move(lease);

    HealthAnswer answer = co_await probe();
    if (!self) co_return LocalServiceOutcome::alreadyRunning;
    if (answer == HealthAnswer::koravel) co_return LocalServiceOutcome::alreadyRunning;
    if (answer == HealthAnswer::foreign) throw LocalServiceError(foreignProgramMessage(_setup.origin));

    if (!QFileInfo(_setup.program).isExecutable()) throw LocalServiceError(serviceMissingMessage(_setup.program));
    _progress(tr("Yerel sunucu başlatılıyor…"));
    qint64 pid = 0;
    if (!_startDetached(&pid)) throw LocalServiceError(serviceMissingMessage(_setup.program));
    qCDebug(lcLocal) << "local service started, pid" << pid;

    const QString log = _setup.dataDir + QStringLiteral("/service.log");
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        answer = co_await probe();
        if (!self) co_return LocalServiceOutcome::started;
        if (answer == HealthAnswer::koravel) co_return LocalServiceOutcome::started;
        if (answer == HealthAnswer::foreign) throw LocalServiceError(foreignProgramMessage(_setup.origin));
        // Ours ended without answering. Another instance's service may have won the port meanwhile.
        if (hasEnded(pid)) {
            if (co_await probe() == HealthAnswer::koravel) co_return LocalServiceOutcome::started;
            throw LocalServiceError(serviceNotStartedMessage(_setup.origin, log));
        }
        // The limit is tested between probes, so the wait can overrun. With the defaults, a check
        // just under 60000 ms is followed by a 100 ms pause and up to 1500 ms of a silent probe.
        if (clock.elapsed() > _setup.startTimeout.count())
            throw LocalServiceError(serviceNotStartedMessage(_setup.origin, log));
        _progress(tr("Yerel sunucu başlatılıyor… (%1 sn)").arg(clock.elapsed() / 1000));
        // A refused connection fails at once; without this pause the loop would send probes back
        // to back.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        if (!self) co_return LocalServiceOutcome::started;
    }
}

QCoro::Task<std::unique_ptr<LocalServiceLauncher>> startLocalServiceIfNeeded(
    AppSettings settings, std::function<void(const QString&)> onProgress, LocalServiceSetup setup)
{
    // The parameters are taken by value because the coroutine still needs them after a suspension,
    // when a caller's temporaries may be gone.
    if (!settings.localService) co_return std::unique_ptr<LocalServiceLauncher>();
    // The origin always comes from the settings, while a program or data folder already given in
    // setup is kept.
    setup.origin = settings.apiOrigin;
    if (setup.program.isEmpty()) setup.program = defaultLocalServiceProgram();
    if (setup.dataDir.isEmpty()) setup.dataDir = defaultLocalDataDir();
    auto launcher = std::make_unique<LocalServiceLauncher>(std::move(setup));
    launcher->onProgress = std::move(onProgress);
    // The progress callback has to be in place before this call, which reports through it. If it
    // throws, the launcher is destroyed and its lease released.
    co_await launcher->ensureRunning();
    co_return launcher;
}

}  // namespace koravel
