#pragma once
// Herd health: the farm's medicines and the treatments given to its animals.
#include <QCoro/QCoroTask>

#include "core/api/api_session.h"
#include "core/json/request_body.h"

namespace koravel {

class HealthOperations {
public:
    explicit HealthOperations(ApiSession& session) : _session(session) { }

private:
    ApiSession& _session;
};

}  // namespace koravel
