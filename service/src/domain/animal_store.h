// Writing animals: shared by the herd endpoints, calf registration and the demo farm.
#pragma once

#include "db/connection.h"
#include "store/herd.h"

#include <optional>
#include <string>

namespace koravel::herd {

using AnimalFields = store::herd::AnimalFields;

// 409 naming the field when another animal of the farm has the same animal or ear tag number
// (compared case-insensitively, Turkish letters folded).
void checkUnique(db::Connection& c, const std::string& farmId, const AnimalFields& f, const std::string& exceptId = {});
std::string insertAnimal(db::Connection& c, const std::string& farmId, const AnimalFields& f);  // the new id
void updateAnimal(db::Connection& c, const std::string& id, const AnimalFields& f);
std::optional<AnimalFields> readAnimal(db::Connection& c, const std::string& farmId, const std::string& id);

}  // namespace koravel::herd
