// Inseminations and births (their JSON: domain/reproduction_json).
#pragma once

#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravel::store::reproduction {

struct EventValues {
    std::string eventDate;
    std::optional<bool> confirmed;
    std::optional<std::string> semenBreed, calfGender, calfAnimalId;
};
// Events of a day keep the order they were recorded in (created_seq).
void insertEvent(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& animalId,
                 const std::string& eventType, const EventValues& v, const std::string& now);
// Absent optional values keep what was recorded (the client cannot take back a result).
void updateEvent(db::Connection& db, const std::string& id, const EventValues& v);

struct EventCore {
    std::string animalId, eventType, eventDate;
    std::optional<std::string> calfAnimalId;
};
std::optional<EventCore> event(db::Connection& db, const std::string& farmId, const std::string& id);
void deleteEvent(db::Connection& db, const std::string& id);  // a registered calf stays

// The registered calf follows its birth event: its day (when it still has the old one) and its sex
// (when none was recorded).
void moveCalfBirth(db::Connection& db, const std::string& calfId, const std::string& from, const std::string& to);
void setCalfGender(db::Connection& db, const std::string& calfId, const std::string& gender);

// An event as the API shows it (the JSON: domain/reproduction_json).
struct EventRow {
    std::string id, animalId, eventType, eventDate;
    std::optional<std::int64_t> confirmed;
    std::optional<std::string> semenBreed, calfGender, calfAnimalId;
    std::string createdAt;
};
std::optional<EventRow> eventRow(db::Connection& db, const std::string& farmId, const std::string& id);
// The animal's events, newest first (a day's events in the reverse order of their recording).
std::vector<EventRow> history(db::Connection& db, const std::string& animalId);

std::int64_t birthCount(db::Connection& db, const std::string& animalId);
// The animal's latest insemination with no birth on or after its day (the open pregnancy, if it took).
struct Insemination {
    std::string id, eventDate;
    std::optional<std::int64_t> confirmed;
};
std::optional<Insemination> openInsemination(db::Connection& db, const std::string& animalId);

}  // namespace koravel::store::reproduction
