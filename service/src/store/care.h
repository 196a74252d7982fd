// Vaccine and vitamin types and their application records; `kind` is VACCINE or VITAMIN.
#pragma once

#include "db/connection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace koravel::store::care {

using Json = nlohmann::ordered_json;

struct TypeValues {
    std::string name;
    std::int64_t intervalDays = 0, reminderIntervalDays = 0;
};
// JSON: id, name, intervalDays, reminderIntervalDays, recordCount.
std::optional<Json> type(db::Connection& db, const char* kind, const std::string& farmId, const std::string& id);
Json types(db::Connection& db, const char* kind, const std::string& farmId);  // by name
std::optional<std::int64_t> typeInterval(db::Connection& db, const char* kind, const std::string& farmId,
                                         const std::string& id);
// Whether another type of the kind has this name (compared folded: case and Turkish letters).
bool nameTaken(db::Connection& db, const char* kind, const std::string& farmId, const std::string& name,
               const std::string& exceptId);
void insertType(db::Connection& db, const char* kind, const std::string& id, const std::string& farmId,
                const TypeValues& v, const std::string& now);
void updateType(db::Connection& db, const std::string& id, const TypeValues& v);
// The records' next due days follow a changed interval.
void retimeRecords(db::Connection& db, const std::string& typeId, std::int64_t intervalDays);
void deleteType(db::Connection& db, const std::string& farmId, const std::string& id);  // records cascade

struct RecordRow {
    std::string id, animalId, typeId, typeName, givenDate, nextDueDate, createdAt;
};
std::optional<RecordRow> record(db::Connection& db, const char* kind, const std::string& farmId, const std::string& id);
std::vector<std::string> recordIdsOf(db::Connection& db, const char* kind,
                                     const std::string& animalId);  // newest first
bool givenOn(db::Connection& db, const std::string& animalId, const std::string& typeId, const std::string& day);
void insertRecord(db::Connection& db, const char* kind, const std::string& id, const std::string& farmId,
                  const std::string& typeId, const std::string& animalId, const std::string& day,
                  const std::string& nextDue, const std::string& now);
void updateRecord(db::Connection& db, const std::string& id, const std::string& day, const std::string& nextDue);
void deleteRecord(db::Connection& db, const std::string& id);

}  // namespace koravel::store::care
