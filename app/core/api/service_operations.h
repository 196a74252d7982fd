#pragma once
// What the service says of itself (GET /health): its program and version, for the About page.
#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/api/api_session.h"

namespace koravel {

struct ServiceHealth {
    QString service;  // "koravel-service"
    QString version;
    qint64 schemaVersion = 0;

    static ServiceHealth fromJson(const nlohmann::json& json);
};

class ServiceOperations {
public:
    explicit ServiceOperations(ApiSession& session) : _session(session) { }

    // GET "/health"; no token goes with it.
    QCoro::Task<ServiceHealth> health();

private:
    ApiSession& _session;
};

}  // namespace koravel
