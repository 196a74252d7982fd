#pragma once
// Fertility: the day's action lists and the year's figures.
#include <QCoro/QCoroTask>

#include "core/api/api_session.h"
#include "core/json/request_body.h"

namespace koravel {

class FertilityOperations {
public:
    explicit FertilityOperations(ApiSession& session) : _session(session) { }

private:
    ApiSession& _session;
};

}  // namespace koravel
