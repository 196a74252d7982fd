// Inseminations and births (their JSON: domain/reproduction_json).
#pragma once

#include "db/connection.h"

#include <optional>
#include <string>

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

}  // namespace koravel::store::reproduction
