// The animal report (AnimalReport): the animal with its age and its three histories.
#pragma once

#include "db/sqlite.h"
#include "domain/herd.h"

#include <nlohmann/json.hpp>

namespace koravel::herd {

// One row of KORAVEL_REPORT_COLUMNS (10 columns) plus the histories.
nlohmann::ordered_json reportJson(db::Connection& c, const db::Stmt& row, const Date& today);

}  // namespace koravel::herd

#define KORAVEL_REPORT_COLUMNS                                                                                         \
    "a.id, a.animal_no, a.ear_tag_no, a.birth_date, a.gender, a.calving_count, a.magnet_applied, "                     \
    "a.magnet_applied_at, a.status, a.status_changed_at "
