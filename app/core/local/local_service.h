#pragma once
// Local mode: with the built-in loopback origin, the app makes sure a koravel-service answers there,
// starting the one installed beside it when nothing does. The service ends by itself a few seconds
// after the last app instance holding a ServiceLease is gone.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTask>

#include "core/local/service_lease.h"
#include "core/settings.h"

class QNetworkAccessManager;

namespace koravel {

// Why the local service cannot be used; the message is the user's Turkish sentence.
class LocalServiceError : public std::runtime_error {
public:
    explicit LocalServiceError(const QString& message) : std::runtime_error(message.toStdString()) { }
    QString message() const { return QString::fromUtf8(what()); }
};

struct LocalServiceSetup {
    QString origin;     // "http://127.0.0.1:8787"
    QString program;    // the koravel-service to start
    QString dataDir;    // its data folder (--data), where the app also reads the proof key
    QStringList extraArgs;
    std::chrono::milliseconds probeTimeout{1500};    // how long GET /health may take to say anything
    std::chrono::milliseconds startTimeout{60000};   // from the start to the first good /health
    std::chrono::milliseconds gateTimeout{20000};    // waiting for a service that is stopping
};

// What GET /health at the origin told: nobody answers; the koravel-service of `dataDir`, proven by
// the key in that folder (core/local/local_proof.h); anything else, a koravel-service that cannot
// prove it included. Only `koravel` is ever sent a password or a token.
enum class HealthAnswer { nothing, koravel, foreign };

enum class LocalServiceOutcome { alreadyRunning, started };

// The service's own default data folder: KORAVEL_DATA, else "koravel-service" in the user's
// application data ($XDG_DATA_HOME or ~/.local/share on Linux, %LOCALAPPDATA% on Windows).
QString defaultLocalDataDir();

// koravel-service beside the running program, else the one of the build tree (development).
QString defaultLocalServiceProgram();

// The sentences the user reads.
QString foreignProgramMessage(const QString& origin);
QString serviceMissingMessage(const QString& program);
QString serviceNotStartedMessage(const QString& origin, const QString& logFile);

class LocalServiceLauncher : public QObject {
    Q_OBJECT
public:
    explicit LocalServiceLauncher(LocalServiceSetup setup, QObject* parent = nullptr);
    ~LocalServiceLauncher() override;

    // Progress for the start-up screen (Turkish, one line).
    std::function<void(const QString&)> onProgress;

    // Takes this instance's lease, then uses the service answering at the origin or starts one and
    // waits for it. The lease is held by the launcher from then on. Throws LocalServiceError.
    QCoro::Task<LocalServiceOutcome> ensureRunning();

    QCoro::Task<HealthAnswer> probe();
    const ServiceLease* lease() const { return _lease.get(); }
    const LocalServiceSetup& setup() const { return _setup; }

private:
    void _progress(const QString& text);
    bool _startDetached(qint64* pid);
    LocalServiceSetup _setup;
    std::unique_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<ServiceLease> _lease;
};

// For the app's start: when `settings` name the built-in loopback origin, a launcher that has made
// sure the service runs (the caller keeps it for the whole run); otherwise nothing is done and null
// comes back. Throws LocalServiceError.
QCoro::Task<std::unique_ptr<LocalServiceLauncher>> startLocalServiceIfNeeded(
    AppSettings settings, std::function<void(const QString&)> onProgress, LocalServiceSetup setup = {});

}  // namespace koravel
