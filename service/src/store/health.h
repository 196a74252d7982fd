// The farm's medicines and the treatments given with them. A treatment's withdrawal ends (milk and
// meat) are its day plus the medicine's days, computed in each query and never stored, so a changed
// medicine changes them; a medicine with 0 days gives no end. The animals' own ends (the latest over
// their treatments) are read with the herd (store/herd.h).
#pragma once

#include "db/connection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace koravel::store::health {

using Json = nlohmann::ordered_json;

struct MedicineValues {
    std::string name;
    std::optional<std::string> unit;
    std::int64_t milkWithdrawalDays = 0, meatWithdrawalDays = 0;
};
// JSON: id, name, unit, milkWithdrawalDays, meatWithdrawalDays.
std::optional<Json> medicine(db::Connection& db, const std::string& farmId, const std::string& id);
Json medicines(db::Connection& db, const std::string& farmId);  // by name
// Whether another medicine of the farm has this name (compared folded: case and Turkish letters).
bool medicineNameTaken(db::Connection& db, const std::string& farmId, const std::string& name,
                       const std::string& exceptId);
bool medicineInUse(db::Connection& db, const std::string& id);
void insertMedicine(db::Connection& db, const std::string& id, const std::string& farmId, const MedicineValues& v,
                    const std::string& now);
void updateMedicine(db::Connection& db, const std::string& id, const MedicineValues& v, const std::string& now);
void deleteMedicine(db::Connection& db, const std::string& farmId, const std::string& id);

struct TreatmentValues {
    std::string medicineId, date;
    std::optional<std::string> dose, note;
};
// JSON: id, animalId, medicineId, medicineName, date, dose, note, milkWithdrawalUntil, meatWithdrawalUntil.
std::optional<Json> treatment(db::Connection& db, const std::string& farmId, const std::string& id);
Json treatmentsOf(db::Connection& db, const std::string& farmId, const std::string& animalId);  // newest first
void insertTreatment(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& animalId,
                     const TreatmentValues& v, const std::string& now);
void updateTreatment(db::Connection& db, const std::string& id, const TreatmentValues& v, const std::string& now);
void deleteTreatment(db::Connection& db, const std::string& farmId, const std::string& id);

}  // namespace koravel::store::health
