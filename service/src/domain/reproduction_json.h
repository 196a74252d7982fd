// The JSON of reproductive events (ReproductiveEventSummary, with animalId and createdAt).
// Optional keys without a value are left out (absent means "none" to the client).
#pragma once

#include "db/connection.h"

#include <nlohmann/json.hpp>

#include <string>

namespace koravel::reproduction {

nlohmann::ordered_json loadEvent(db::Connection& c, const std::string& farmId, const std::string& id);  // or 404
nlohmann::ordered_json historyOf(db::Connection& c, const std::string& animalId);                       // newest first

}  // namespace koravel::reproduction
