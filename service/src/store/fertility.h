// The rows of the fertility lists and figures (the rules: domain/fertility.h): two reads per request,
// never one per animal.
#pragma once

#include "db/connection.h"
#include "domain/fertility.h"

#include <string>
#include <vector>

namespace koravel::store::fertility {

// The farm's living females in the animal list's order, each with her events on or before `last`
// (YYYY-MM-DD), ids included.
std::vector<koravel::fertility::Animal> livingFemales(db::Connection& db, const std::string& farmId,
                                                      const std::string& last);

// The events that the figures of `year` rest on, of every female of the farm whatever her status or
// purpose now: up to the year's end, and back to her last calving before the year (all of them when
// she has none); one vector per animal (in no particular order); ids are left out.
std::vector<std::vector<koravel::fertility::Event>> femaleHistories(db::Connection& db, const std::string& farmId,
                                                                    int year);

// The farm's fertility version (schema triggers move it with every write that can change the
// figures); 0 for an unknown farm.
std::int64_t version(db::Connection& db, const std::string& farmId);

}  // namespace koravel::store::fertility
