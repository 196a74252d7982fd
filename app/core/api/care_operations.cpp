/*
 * Turns care calls for vaccines and vitamins into HTTP requests and decodes what comes back. A
 * public operation picks its CareKind, which supplies the paths and the JSON key of the type id,
 * and hands over to a private coroutine that builds the body, awaits the session and parses the
 * answer. The class holds nothing but a reference to the session, which must outlive both the
 * object and any task still running. A QCoro task starts at the call itself, so the request does
 * not wait for the caller's co_await.
 */
#include "core/api/care_operations.h"


namespace koravel {

namespace {

const QByteArray kGet = "GET";
const QByteArray kPost = "POST";
const QByteArray kPatch = "PATCH";
const QByteArray kDelete = "DELETE";

}  // namespace

// An absent reminder leaves its key out instead of sending null, while 0 is a value and is sent.
// With 365 and 30 the body holds intervalDays 365 and reminderIntervalDays 30; without the 30 only
// name and intervalDays remain.
Body careTypeBody(const QString& name, qint64 intervalDays, const std::optional<qint64>& reminderIntervalDays)
{
    Body body;
    body["name"] = utf8(name);
    body["intervalDays"] = intervalDays;
    if (reminderIntervalDays) body["reminderIntervalDays"] = *reminderIntervalDays;
    return body;
}

Body bulkApplyBody(const char* typeIdKey, const QString& typeId, const QString& givenDate, const QString& target,
                   bool dryRun)
{
    Body body;
    body[typeIdKey] = utf8(typeId);
    body["givenDate"] = utf8(givenDate);
    body["target"] = utf8(target);
    // A real application carries no "dryRun" key at all.
    if (dryRun) body["dryRun"] = true;
    return body;
}

// --- generic ----------------------------------------------------------------------------------------

QCoro::Task<QList<CareType>> CareOperations::_listCareTypes(QString typePath)
{
    // A failure in the session or in the decoding is kept in the task and rethrown where the
    // caller awaits it.
    const nlohmann::json answer = co_await _session.call(kGet, typePath);
    co_return CareType::listFromJson(answer);
}

// Arguments are taken by value because the coroutine lives on after the call that started it;
// references to a caller's temporaries would dangle once co_await suspends.
QCoro::Task<CareType> CareOperations::_createCareType(QString typePath, QString name, qint64 intervalDays,
                                                      std::optional<qint64> reminderIntervalDays,
                                                      QString idempotencyKey)
{
    const std::optional<Body> body = careTypeBody(name, intervalDays, reminderIntervalDays);
    // The third argument is the query, which a create does without. The idempotency key travels
    // beside the body, not inside it.
    const nlohmann::json answer = co_await _session.call(kPost, typePath, std::nullopt, body, idempotencyKey);
    co_return CareType::fromJson(answer);
}

// Name and interval are sent on each update, so the caller passes the full current values and not
// just the one that changed.
QCoro::Task<CareType> CareOperations::_updateCareType(QString typePath, QString id, QString name, qint64 intervalDays,
                                                      std::optional<qint64> reminderIntervalDays)
{
    const QString path = typePath + QLatin1Char('/') + id;
    const std::optional<Body> body = careTypeBody(name, intervalDays, reminderIntervalDays);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return CareType::fromJson(answer);
}

// Serves types and records alike: the base path decides which collection the id is removed from.
QCoro::Task<> CareOperations::_deleteItem(QString basePath, QString id)
{
    const QString path = basePath + QLatin1Char('/') + id;
    co_await _session.callWithoutResult(kDelete, path);
}

// Takes the whole CareKind because it needs two parts of it, the record path and the key for the
// type id. The new record is not returned, so a caller that shows it has to get it another way.
QCoro::Task<> CareOperations::_createCareRecord(CareKind kind, QString animalId, QString givenDate, QString typeId,
                                                QString idempotencyKey)
{
    Body body;
    body["animalId"] = utf8(animalId);
    body[kind.typeIdKey] = utf8(typeId);
    body["givenDate"] = utf8(givenDate);
    const std::optional<Body> sent = body;
    co_await _session.callWithoutResult(kPost, kind.recordPath, std::nullopt, sent, idempotencyKey);
}

// Only the date goes out, so a record's animal and type cannot be changed through this class.
QCoro::Task<> CareOperations::_updateCareRecord(QString recordPath, QString id, QString givenDate)
{
    const QString path = recordPath + QLatin1Char('/') + id;
    Body body;
    body["givenDate"] = utf8(givenDate);
    const std::optional<Body> sent = body;
    co_await _session.callWithoutResult(kPatch, path, std::nullopt, sent);
}

// Not a coroutine itself: it passes on the task of _deleteItem, which owns the moved id from its
// start.
QCoro::Task<> CareOperations::deleteVaccineRecord(QString id)
{
    return _deleteItem(CareKind::vaccine().recordPath, std::move(id));
}

QCoro::Task<> CareOperations::deleteVitaminRecord(QString id)
{
    return _deleteItem(CareKind::vitamin().recordPath, std::move(id));
}

// A dry run and a real application use the same POST; only the body tells them apart. The body is
// owned by this coroutine, so it can be moved into the optional without a copy.
QCoro::Task<BulkApplyResult> CareOperations::_bulkApplyCare(QString bulkPath, Body body)
{
    const std::optional<Body> sent = std::move(body);
    const nlohmann::json answer = co_await _session.call(kPost, bulkPath, std::nullopt, sent);
    co_return BulkApplyResult::fromJson(answer);
}

// --- vaccine and vitamin instances ---------------------------------------------------------------------

QCoro::Task<QList<CareType>> CareOperations::listVaccineTypes() { return _listCareTypes(CareKind::vaccine().typePath); }
QCoro::Task<QList<CareType>> CareOperations::listVitaminTypes() { return _listCareTypes(CareKind::vitamin().typePath); }

QCoro::Task<CareType> CareOperations::createVaccineType(QString name, qint64 intervalDays,
                                                        std::optional<qint64> reminderIntervalDays,
                                                        QString idempotencyKey)
{
    return _createCareType(CareKind::vaccine().typePath, std::move(name), intervalDays, reminderIntervalDays,
                           std::move(idempotencyKey));
}

QCoro::Task<CareType> CareOperations::createVitaminType(QString name, qint64 intervalDays,
                                                        std::optional<qint64> reminderIntervalDays,
                                                        QString idempotencyKey)
{
    return _createCareType(CareKind::vitamin().typePath, std::move(name), intervalDays, reminderIntervalDays,
                           std::move(idempotencyKey));
}

QCoro::Task<CareType> CareOperations::updateVaccineType(QString id, QString name, qint64 intervalDays,
                                                        std::optional<qint64> reminderIntervalDays)
{
    return _updateCareType(CareKind::vaccine().typePath, std::move(id), std::move(name), intervalDays,
                           reminderIntervalDays);
}

QCoro::Task<CareType> CareOperations::updateVitaminType(QString id, QString name, qint64 intervalDays,
                                                        std::optional<qint64> reminderIntervalDays)
{
    return _updateCareType(CareKind::vitamin().typePath, std::move(id), std::move(name), intervalDays,
                           reminderIntervalDays);
}

QCoro::Task<> CareOperations::deleteVaccineType(QString id)
{
    return _deleteItem(CareKind::vaccine().typePath, std::move(id));
}
QCoro::Task<> CareOperations::deleteVitaminType(QString id)
{
    return _deleteItem(CareKind::vitamin().typePath, std::move(id));
}

// The arguments are all QStrings, so swapping two of them still compiles; their order here has to
// match that of _createCareRecord.
QCoro::Task<> CareOperations::createVaccineRecord(QString animalId, QString givenDate, QString vaccineTypeId,
                                                  QString idempotencyKey)
{
    return _createCareRecord(CareKind::vaccine(), std::move(animalId), std::move(givenDate), std::move(vaccineTypeId),
                             std::move(idempotencyKey));
}

QCoro::Task<> CareOperations::createVitaminRecord(QString animalId, QString givenDate, QString vitaminTypeId,
                                                  QString idempotencyKey)
{
    return _createCareRecord(CareKind::vitamin(), std::move(animalId), std::move(givenDate), std::move(vitaminTypeId),
                             std::move(idempotencyKey));
}

QCoro::Task<> CareOperations::updateVaccineRecord(QString id, QString givenDate)
{
    return _updateCareRecord(CareKind::vaccine().recordPath, std::move(id), std::move(givenDate));
}

QCoro::Task<> CareOperations::updateVitaminRecord(QString id, QString givenDate)
{
    return _updateCareRecord(CareKind::vitamin().recordPath, std::move(id), std::move(givenDate));
}

QCoro::Task<BulkApplyResult> CareOperations::bulkApplyVaccine(QString vaccineTypeId, QString givenDate, QString target,
                                                              bool dryRun)
{
    const CareKind& kind = CareKind::vaccine();
    // bulkApplyBody reads the arguments by reference but returns a finished Body before
    // _bulkApplyCare starts, so the task keeps no reference to this function's parameters.
    return _bulkApplyCare(kind.recordPath + QStringLiteral("/bulk"),
                          bulkApplyBody(kind.typeIdKey, vaccineTypeId, givenDate, target, dryRun));
}

QCoro::Task<BulkApplyResult> CareOperations::bulkApplyVitamin(QString vitaminTypeId, QString givenDate, QString target,
                                                              bool dryRun)
{
    const CareKind& kind = CareKind::vitamin();
    return _bulkApplyCare(kind.recordPath + QStringLiteral("/bulk"),
                          bulkApplyBody(kind.typeIdKey, vitaminTypeId, givenDate, target, dryRun));
}

}  // namespace koravel
