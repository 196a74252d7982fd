#pragma once
// The real koravel-service for end-to-end tests: started on a free loopback port with a fresh
// temporary data folder, stopped (and its folder removed) when the object goes.
//
//   LocalService service;                       // binary from KORAVEL_SERVICE_BIN (set by CTest)
//   QVERIFY2(service.start(), qPrintable(service.failure()));
//   ApiClient api(service.origin());            // "http://127.0.0.1:<port>"
//
// `extraArgs` and `environment` reach the service as given (e.g. {"--demo"}, KORAVEL_TODAY).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace koravel::test {

class LocalService {
public:
    explicit LocalService(QStringList extraArgs = {},
                          QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    ~LocalService();

    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Starts the service and waits (up to `timeoutMs`) for the address it prints.
    bool start(int timeoutMs = 15000);
    void stop();
    // Stops the service and starts it again on the same data with `environment` (another
    // KORAVEL_TODAY: the days move on). The origin may change.
    bool restart(QProcessEnvironment environment, int timeoutMs = 15000);

    QString origin() const { return _origin; }
    QString dataDir() const { return _data.path(); }
    // Why start() failed: no binary, no address printed, early exit (with what it wrote).
    QString failure() const { return _failure; }

    // The binary named by KORAVEL_SERVICE_BIN, or empty.
    static QString binary();

private:
    QStringList _extraArgs;
    QProcessEnvironment _environment;
    QTemporaryDir _data;
    QProcess _process;
    QString _origin;
    QString _failure;
};

}  // namespace koravel::test
