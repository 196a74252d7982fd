// The animal of a request, or a 404 answer; the animal's pregnancy figures kept up to date.
// (The herd's SQL and its derived rules are in store/herd.h.)
#pragma once

#include "db/connection.h"
#include "domain/dates.h"
#include "store/herd.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace koravel::herd {

using Json = nlohmann::ordered_json;
using Clock = store::herd::Clock;

Json nullable(const std::optional<std::string>& v);

// The animal of this farm with its offspring (the animals whose mother it is), or a 404 answer.
Json loadAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId);
void requireAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId);

// Recomputes the animal's calving count and open pregnancy (dry-off and calving days) from its events.
void refreshReproduction(db::Connection& c, const std::string& animalId);

}  // namespace koravel::herd
