#pragma once
// The care endpoints (vaccine and vitamin types, applications, bulk application), as operations over
// the client's session. One private generic operation per action takes the kind's path; the public vaccine
// and vitamin operations are thin instances of it. Dates are year-month-day texts (formatApiDate).
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/api_session.h"
#include "core/json/request_body.h"
#include "core/models/care.h"

namespace koravel {

class CareOperations {
public:
    explicit CareOperations(ApiSession& session) : _session(session) { }

    QCoro::Task<QList<CareType>> listVaccineTypes();
    QCoro::Task<QList<CareType>> listVitaminTypes();
    QCoro::Task<CareType> createVaccineType(QString name, qint64 intervalDays,
                                            std::optional<qint64> reminderIntervalDays, QString idempotencyKey = {});
    QCoro::Task<CareType> createVitaminType(QString name, qint64 intervalDays,
                                            std::optional<qint64> reminderIntervalDays, QString idempotencyKey = {});
    QCoro::Task<CareType> updateVaccineType(QString id, QString name, qint64 intervalDays,
                                            std::optional<qint64> reminderIntervalDays);
    QCoro::Task<CareType> updateVitaminType(QString id, QString name, qint64 intervalDays,
                                            std::optional<qint64> reminderIntervalDays);
    QCoro::Task<> deleteVaccineType(QString id);
    QCoro::Task<> deleteVitaminType(QString id);

    QCoro::Task<> createVaccineRecord(QString animalId, QString givenDate, QString vaccineTypeId,
                                      QString idempotencyKey = {});
    QCoro::Task<> createVitaminRecord(QString animalId, QString givenDate, QString vitaminTypeId,
                                      QString idempotencyKey = {});
    QCoro::Task<> updateVaccineRecord(QString id, QString givenDate);
    QCoro::Task<> updateVitaminRecord(QString id, QString givenDate);
    // The service forgets the record's reminders with it.
    QCoro::Task<> deleteVaccineRecord(QString id);
    QCoro::Task<> deleteVitaminRecord(QString id);

    QCoro::Task<BulkApplyResult> bulkApplyVaccine(QString vaccineTypeId, QString givenDate, QString target,
                                                  bool dryRun = false);
    QCoro::Task<BulkApplyResult> bulkApplyVitamin(QString vitaminTypeId, QString givenDate, QString target,
                                                  bool dryRun = false);

private:
    QCoro::Task<QList<CareType>> _listCareTypes(QString typePath);
    QCoro::Task<CareType> _createCareType(QString typePath, QString name, qint64 intervalDays,
                                          std::optional<qint64> reminderIntervalDays, QString idempotencyKey = {});
    QCoro::Task<CareType> _updateCareType(QString typePath, QString id, QString name, qint64 intervalDays,
                                          std::optional<qint64> reminderIntervalDays);
    QCoro::Task<> _deleteItem(QString basePath, QString id);
    QCoro::Task<> _createCareRecord(CareKind kind, QString animalId, QString givenDate, QString typeId,
                                    QString idempotencyKey = {});
    QCoro::Task<> _updateCareRecord(QString recordPath, QString id, QString givenDate);
    QCoro::Task<BulkApplyResult> _bulkApplyCare(QString bulkPath, Body body);

    ApiSession& _session;
};

// "name", "intervalDays", then "reminderIntervalDays" only when given.
Body careTypeBody(const QString& name, qint64 intervalDays, const std::optional<qint64>& reminderIntervalDays);
// The type id key of the kind, "givenDate", "target", then "dryRun": true only for a dry run.
Body bulkApplyBody(const char* typeIdKey, const QString& typeId, const QString& givenDate, const QString& target,
                   bool dryRun);

}  // namespace koravel
