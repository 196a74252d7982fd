// Reading the herd: animals with their derived category and dry period, the herd's counts, the
// breeding-animal report, and the target groups of a bulk care application.
//
// Derived rules (also in service/README.md), computed for a calf cut-off day (today minus 6 months)
// and today:
//   category: born after the cut-off -> CALF; else purpose FATTENING -> FATTENING; else one calving
//             or more -> BREEDING_COW; else female -> HEIFER; else none (a breeding bull, or sex unknown).
//   dry period: the expected dry-off day of the open pregnancy has come, and the expected calving day
//             is less than 30 days behind.
#pragma once

#include "db/connection.h"
#include "domain/dates.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace koravel::store::herd {

using Json = nlohmann::ordered_json;

struct Clock {
    std::string calfCutoff;
    std::string today;
    static Clock now();
};

std::optional<Json> animal(db::Connection& db, const Clock& clock, const std::string& farmId, const std::string& id);
bool animalExists(db::Connection& db, const std::string& farmId, const std::string& id);
bool deleteAnimal(db::Connection& db, const std::string& farmId, const std::string& id);

struct Filter {
    std::optional<std::string> search;      // folded text within the animal or ear tag number
    std::optional<std::string> category;    // CALF, HEIFER, BREEDING_COW, FATTENING (living animals)
    bool dryPeriod = false;                 // only living animals in their dry period
    std::optional<std::string> withdrawal;  // "milk", "meat" or "any": living animals in such a withdrawal today
};
std::int64_t countAnimals(db::Connection& db, const Clock& clock, const std::string& farmId, const Filter& f);
// A page of the list, ordered by animal number (shorter numbers first, so 2 comes before 10).
Json animals(db::Connection& db, const Clock& clock, const std::string& farmId, const Filter& f, std::int64_t limit,
             std::int64_t offset);
Json stats(db::Connection& db, const Clock& clock, const std::string& farmId);

// The breeding-animal report: living animals of purpose BREEDING, same search and order as the list.
std::int64_t countReportAnimals(db::Connection& db, const std::string& farmId,
                                const std::optional<std::string>& search);
Json reportAnimals(db::Connection& db, const std::string& farmId, const std::optional<std::string>& search,
                   const Date& today, std::int64_t limit, std::int64_t offset);
std::optional<Json> reportAnimal(db::Connection& db, const std::string& farmId, const std::string& id,
                                 const Date& today);
// The same rows for a file, read by one cursor: animal no, ear tag no, birth day, gender, calving
// count, last birth day, expected calving day, milk and meat withdrawal ends (null when none runs today).
std::shared_ptr<db::Stmt> reportRows(db::Connection& db, const std::string& farmId,
                                     const std::optional<std::string>& search, const Date& today);

// A bulk care application: the living animals of a target group (ALL, FEMALES, MALES, BREEDING_COWS,
// CALVES, HEIFERS, FATTENING), and those of them that already have this type on this day.
struct TargetCount {
    std::int64_t targets = 0, alreadyGiven = 0;
};
TargetCount countCareTargets(db::Connection& db, const Clock& clock, const std::string& farmId,
                             const std::string& target, const std::string& typeId, const std::string& day);
// Records the type for every target that does not have it on that day; the number recorded.
std::int64_t giveCareToTargets(db::Connection& db, const Clock& clock, const std::string& farmId,
                               const std::string& target, const std::string& kind, const std::string& typeId,
                               const std::string& day, const std::string& nextDue, const std::string& now);

}  // namespace koravel::store::herd

namespace koravel::store::herd {

// Whether an animal of the farm has this folded ear tag number.
bool earTagTaken(db::Connection& db, const std::string& farmId, const std::string& earTagKey);

// Writing animals (the rules around it: domain/animal_store.h). The folded keys of the animal and ear
// tag numbers are made here from the fields.
struct AnimalFields {
    std::string animalNo, earTagNo;
    std::optional<std::string> farmNo, birthDate, gender;
    std::string purpose = "BREEDING";
    bool magnetApplied = false;
    std::optional<std::string> magnetAppliedAt;
    std::string status = "ALIVE";
    std::optional<std::string> statusChangedAt, motherId;
    bool operator==(const AnimalFields&) const = default;
};
// Every animal of the farm with its fields, in one read (the spreadsheet import matches a file on them).
std::vector<std::pair<std::string, AnimalFields>> farmAnimals(db::Connection& db, const std::string& farmId);
// Whether another animal of the farm than `exceptId` has this folded animal or ear tag number.
bool animalNoTakenByOther(db::Connection& db, const std::string& farmId, const std::string& animalNoKey,
                          const std::string& exceptId);
bool earTagTakenByOther(db::Connection& db, const std::string& farmId, const std::string& earTagKey,
                        const std::string& exceptId);
void insertAnimal(db::Connection& db, const std::string& id, const std::string& farmId, const AnimalFields& f,
                  const std::string& now);
void updateAnimal(db::Connection& db, const std::string& id, const AnimalFields& f, const std::string& now);
std::optional<AnimalFields> animalFields(db::Connection& db, const std::string& farmId, const std::string& id);
// The farm's animals whose mother is this one: id, animalNo, earTagNo, gender, birthDate, status; oldest first.
Json offspring(db::Connection& db, const std::string& farmId, const std::string& id);
bool hasOffspring(db::Connection& db, const std::string& id);
// Whether `candidate` descends from `ancestor` through the mother links (a calf, its calves, ...).
bool descendsFrom(db::Connection& db, const std::string& candidate, const std::string& ancestor);
// The animal's calving count and open pregnancy (dry-off day, calving day, its insemination).
void setReproduction(db::Connection& db, const std::string& animalId, std::int64_t calvings,
                     const std::optional<std::string>& dryOffDate, const std::optional<std::string>& calvingDate,
                     const std::optional<std::string>& pregnancyEventId);

}  // namespace koravel::store::herd
