#pragma once
// This app instance's claim on the local service: while it is held, a koravel-service started with
// --exit-when-unused on the same data folder keeps running.
//
// The claim is an exclusive lock on a file of its own in `<data>/leases/`, so it ends with the process
// however the process ends (closed, crashed or killed). It is taken under the lock of
// `<data>/leases/gate`, which a service holds while it counts the leases and keeps once it has decided
// to stop; an instance that got its lease can therefore trust a /health answer that comes after it.
#include <QString>
#include <chrono>
#include <memory>

#include <QCoro/QCoroTask>

namespace koravel {

class ServiceLease {
public:
    ~ServiceLease();
    ServiceLease(const ServiceLease&) = delete;
    ServiceLease& operator=(const ServiceLease&) = delete;

    // Takes a lease in `dataDir` (made 0700 when missing), waiting up to `gateTimeout` for a service
    // that is stopping right now. Throws LocalServiceError.
    static QCoro::Task<std::unique_ptr<ServiceLease>> take(QString dataDir, std::chrono::milliseconds gateTimeout);

    QString path() const { return _path; }

private:
    ServiceLease(QString path, qintptr handle) : _path(std::move(path)), _handle(handle) { }
    QString _path;
    qintptr _handle;
};

}  // namespace koravel
