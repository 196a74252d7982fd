/*
 * Carries out the list, create, update and delete calls for medicines and treatments: it builds
 * the path, query or JSON body, awaits the session's call and turns the JSON answer into models.
 * Creating and updating share one body builder per record, and the builder decides how emptied
 * texts go out. Creations pass an idempotency key, updates and deletions do not. The only state is
 * the borrowed session, which must outlive a running call.
 */
#include "core/api/health_operations.h"

#include "core/dates.h"

namespace koravel {

namespace {

const QByteArray kGet = "GET";
const QByteArray kPost = "POST";
const QByteArray kPatch = "PATCH";
const QByteArray kDelete = "DELETE";

const QString kMedicines = QStringLiteral("/medicines");
const QString kTreatments = QStringLiteral("/treatments");

QString _itemPath(const QString& collection, const QString& id) { return collection + QLatin1Char('/') + id; }

// An empty text goes out only with an update, as null; a creation leaves the key out.
void _putOptional(Body& body, const char* key, const QString& text, bool update)
{
    // Blank counts as empty: "   " is treated like "", and " 5 ml " goes out as "5 ml".
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        body[key] = utf8(trimmed);
    else if (update)
        body[key] = nullptr;
}

}  // namespace

Body medicineBody(const MedicineInput& input, bool update)
{
    Body body;
    body["name"] = utf8(input.name.trimmed());
    _putOptional(body, "unit", input.unit, update);
    // Both day counts go out with creations and updates alike, 0 included, so an update needs the
    // complete current values and not just the changed ones.
    body["milkWithdrawalDays"] = input.milkWithdrawalDays;
    body["meatWithdrawalDays"] = input.meatWithdrawalDays;
    return body;
}

Body treatmentBody(const TreatmentInput& input, const std::optional<QString>& animalId)
{
    // A missing animal is what marks an update. An id that is present but empty still makes this a
    // creation and goes out as given.
    const bool update = !animalId;
    Body body;
    if (animalId) body["animalId"] = utf8(*animalId);
    body["medicineId"] = utf8(input.medicineId);
    body["date"] = utf8(formatApiDate(input.date));
    _putOptional(body, "dose", input.dose, update);
    _putOptional(body, "note", input.note, update);
    return body;
}

QueryParams treatmentListQuery(const QString& animalId) { return {{QStringLiteral("animalId"), animalId}}; }

QCoro::Task<QList<Medicine>> HealthOperations::listMedicines()
{
    const nlohmann::json answer = co_await _session.call(kGet, kMedicines);
    co_return Medicine::listFromJson(answer);
}

QCoro::Task<Medicine> HealthOperations::createMedicine(MedicineInput input, QString idempotencyKey)
{
    // A named local lives in the coroutine frame, so the body stays valid while the call is
    // suspended.
    const std::optional<Body> body = medicineBody(input, false);
    const nlohmann::json answer = co_await _session.call(kPost, kMedicines, std::nullopt, body, idempotencyKey);
    co_return Medicine::fromJson(answer);
}

QCoro::Task<Medicine> HealthOperations::updateMedicine(QString id, MedicineInput input)
{
    const QString path = _itemPath(kMedicines, id);
    // With true, a unit the user emptied goes out as null instead of being left out.
    const std::optional<Body> body = medicineBody(input, true);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return Medicine::fromJson(answer);
}

QCoro::Task<> HealthOperations::deleteMedicine(QString id)
{
    const QString path = _itemPath(kMedicines, id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<QList<Treatment>> HealthOperations::listTreatments(QString animalId)
{
    const std::optional<QueryParams> query = treatmentListQuery(animalId);
    const nlohmann::json answer = co_await _session.call(kGet, kTreatments, query);
    co_return Treatment::listFromJson(answer);
}

QCoro::Task<Treatment> HealthOperations::createTreatment(QString animalId, TreatmentInput input,
                                                         QString idempotencyKey)
{
    const std::optional<Body> body = treatmentBody(input, animalId);
    const nlohmann::json answer = co_await _session.call(kPost, kTreatments, std::nullopt, body, idempotencyKey);
    co_return Treatment::fromJson(answer);
}

QCoro::Task<Treatment> HealthOperations::updateTreatment(QString id, TreatmentInput input)
{
    const QString path = _itemPath(kTreatments, id);
    // No animal is passed, which selects the update form; a treatment therefore cannot be moved to
    // another animal through this call.
    const std::optional<Body> body = treatmentBody(input, std::nullopt);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return Treatment::fromJson(answer);
}

QCoro::Task<> HealthOperations::deleteTreatment(QString id)
{
    const QString path = _itemPath(kTreatments, id);
    co_await _session.callWithoutResult(kDelete, path);
}

}  // namespace koravel
