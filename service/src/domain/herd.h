// The herd's shared SQL pieces and the animal's JSON shape.
//
// Derived rules (also in service/README.md). Every query that uses them binds ?1 = the calf cut-off day
// (today minus 6 months) and ?2 = today.
//   category: born after the cut-off -> CALF; else purpose FATTENING -> FATTENING; else one calving
//             or more -> BREEDING_COW; else female -> HEIFER; else none (a breeding bull, or sex unknown).
//   dry period: the expected dry-off day of the open pregnancy has come, and the expected calving day
//             is less than 30 days behind.
#pragma once

#include "db/sqlite.h"
#include "domain/dates.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#define KORAVEL_CATEGORY_SQL                                                                                           \
    "(CASE WHEN a.birth_date IS NOT NULL AND a.birth_date > ?1 THEN 'CALF' "                                           \
    "WHEN a.purpose = 'FATTENING' THEN 'FATTENING' WHEN a.calving_count > 0 THEN 'BREEDING_COW' "                      \
    "WHEN a.gender = 'FEMALE' THEN 'HEIFER' END)"

#define KORAVEL_DRY_SQL                                                                                                \
    "(a.dry_off_date IS NOT NULL AND a.dry_off_date <= ?2 AND ?2 <= date(a.expected_calving_date, '+30 days'))"

// 14 columns, read by animalJson.
#define KORAVEL_ANIMAL_COLUMNS                                                                                         \
    "a.id, a.animal_no, a.ear_tag_no, a.farm_no, a.birth_date, a.gender, a.purpose, " KORAVEL_CATEGORY_SQL             \
    ", a.magnet_applied, a.magnet_applied_at, a.status, a.status_changed_at, a.mother_id, a.calving_count"

namespace koravel::herd {

using Json = nlohmann::ordered_json;

inline constexpr int kAnimalColumns = 14;

struct Clock {
    std::string calfCutoff;  // ?1
    std::string today;       // ?2
    static Clock now();
};

Json animalJson(const db::Stmt& row, int first = 0);
Json nullable(const std::optional<std::string>& v);

// The animal of this farm, or a 404 answer.
Json loadAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId);
void requireAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId);

// Recomputes the animal's calving count and open pregnancy (dry-off and calving days) from its events.
void refreshReproduction(db::Connection& c, const std::string& animalId);

}  // namespace koravel::herd
