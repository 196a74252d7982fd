/*
 * Runs the service binary as a child process and learns its address from the line it prints on
 * standard output. start() checks the binary and the data folder, launches the process and scans
 * its output; a failure leaves its reason in _failure. restart() chains stop() and start() on the
 * same _data folder.
 */
#include "local_service.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace koravel::test {

namespace {
const QByteArray kListening = "koravel-service: listening on ";
}  // namespace

QString LocalService::binary() { return qEnvironmentVariable("KORAVEL_SERVICE_BIN"); }

LocalService::LocalService(QStringList extraArgs, QProcessEnvironment environment) :
    _extraArgs(std::move(extraArgs)), _environment(std::move(environment))
{
}

LocalService::~LocalService() { stop(); }

bool LocalService::start(int timeoutMs)
{
    const QString program = binary();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        _failure = QStringLiteral("KORAVEL_SERVICE_BIN does not name the service binary: '%1'").arg(program);
        return false;
    }
    if (!_data.isValid()) {
        _failure = QStringLiteral("no temporary data folder");
        return false;
    }
    _process.setProcessEnvironment(_environment);
    // Keeps error output away from the scanned lines; it is read only for the failure text.
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), _data.path(),
                     QStringLiteral("--quiet")};
    args += _extraArgs;
    _process.start(program, args);
    if (!_process.waitForStarted(timeoutMs)) {
        _failure = QStringLiteral("cannot start %1: %2").arg(program, _process.errorString());
        return false;
    }
    // A fresh deadline after waitForStarted(), so the two waits together can take about twice
    // timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        if (_process.state() != QProcess::Running) break;
        // Short waits let the loop notice an early exit or the deadline even when nothing is
        // printed.
        _process.waitForReadyRead(50);
        output += _process.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(kListening)) {
                _origin = QString::fromUtf8(line.mid(kListening.size()).trimmed());
                return true;
            }
        }
    }
    _failure = QStringLiteral("no address from the service; it wrote: %1 %2")
                   .arg(QString::fromUtf8(output), QString::fromUtf8(_process.readAllStandardError()));
    stop();
    return false;
}

bool LocalService::restart(QProcessEnvironment environment, int timeoutMs)
{
    stop();
    _environment = std::move(environment);
    // Otherwise a failed restart would still report the previous address.
    _origin.clear();
    return start(timeoutMs);
}

void LocalService::stop()
{
    // Makes repeated calls harmless, such as the destructor's after an explicit stop().
    if (_process.state() == QProcess::NotRunning) return;
    _process.terminate();
    if (!_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(2000);
    }
}

}  // namespace koravel::test
