#pragma once
// Herd health: the farm's medicines and the treatments given to its animals.
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/api_session.h"
#include "core/json/request_body.h"
#include "core/models/health.h"

namespace koravel {

class HealthOperations {
public:
    explicit HealthOperations(ApiSession& session) : _session(session) { }

    // By name.
    QCoro::Task<QList<Medicine>> listMedicines();
    // `idempotencyKey`: the form's key of the medicine being saved (see core/api/idempotency_key.h).
    QCoro::Task<Medicine> createMedicine(MedicineInput input, QString idempotencyKey = {});
    QCoro::Task<Medicine> updateMedicine(QString id, MedicineInput input);
    // Refused (409, with the service's sentence) while a treatment names the medicine.
    QCoro::Task<> deleteMedicine(QString id);

    // The animal's treatments, newest first.
    QCoro::Task<QList<Treatment>> listTreatments(QString animalId);
    QCoro::Task<Treatment> createTreatment(QString animalId, TreatmentInput input, QString idempotencyKey = {});
    QCoro::Task<Treatment> updateTreatment(QString id, TreatmentInput input);
    QCoro::Task<> deleteTreatment(QString id);

private:
    ApiSession& _session;
};

// "name", "unit", "milkWithdrawalDays", "meatWithdrawalDays". A creation leaves an empty unit out;
// an update sends it as null, which clears it.
Body medicineBody(const MedicineInput& input, bool update);
// A creation: "animalId", "medicineId", "date", then "dose" and "note" when given. An update (no
// animal): "medicineId", "date", "dose", "note", an empty dose or note as null, which clears it.
Body treatmentBody(const TreatmentInput& input, const std::optional<QString>& animalId);
// Query of an animal's treatment list: "animalId".
QueryParams treatmentListQuery(const QString& animalId);

}  // namespace koravel
