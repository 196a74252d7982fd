/*
 * Writes reproductive events to the service: plain functions build the JSON bodies, and the
 * operations send them through the session without returning a result. Create and update share one
 * helper for the optional values, so a value added there reaches both requests. Failures can reach
 * the caller only as exceptions from the awaited call.
 */
#include "core/api/reproduction_operations.h"


namespace koravel {

namespace {

// The optional keys, in their wire order, after the leading ones.
void appendValues(Body& body, const ReproductiveEventValues& values)
{
    // Presence decides, not the value: a confirmed that holds false is still sent as false, and an
    // empty text that is set is sent as empty. Only an unset optional leaves its key out.
    if (values.confirmed) body["confirmed"] = *values.confirmed;
    if (values.semenBreed) body["semenBreed"] = utf8(*values.semenBreed);
    if (values.calfGender) body["calfGender"] = utf8(*values.calfGender);
    if (values.calfAnimalNo) body["calfAnimalNo"] = utf8(*values.calfAnimalNo);
    if (values.calfEarTagNo) body["calfEarTagNo"] = utf8(*values.calfEarTagNo);
}

}  // namespace

Body reproductiveEventCreateBody(const QString& animalId, const QString& eventType, const QString& eventDate,
                                 const ReproductiveEventValues& values)
{
    Body body;
    body["animalId"] = utf8(animalId);
    body["eventType"] = utf8(eventType);
    body["eventDate"] = utf8(eventDate);
    appendValues(body, values);
    return body;
}

Body reproductiveEventUpdateBody(const QString& eventDate, const ReproductiveEventValues& values)
{
    Body body;
    body["eventDate"] = utf8(eventDate);
    appendValues(body, values);
    return body;
}

// The parameters are taken by value because the coroutine may still need them after the caller's
// own strings are gone.
QCoro::Task<> ReproductionOperations::createReproductiveEvent(QString animalId, QString eventType, QString eventDate,
                                                              ReproductiveEventValues values, QString idempotencyKey)
{
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/reproductive-events");
    const std::optional<Body> body = reproductiveEventCreateBody(animalId, eventType, eventDate, values);
    // The key must stay the same when one creation is tried again; the update and the delete pass
    // none.
    co_await _session.callWithoutResult(method, path, std::nullopt, body, idempotencyKey);
}

QCoro::Task<> ReproductionOperations::updateReproductiveEvent(QString id, QString eventDate,
                                                              ReproductiveEventValues values)
{
    const QByteArray method = "PATCH";
    const QString path = QStringLiteral("/reproductive-events/") + id;
    const std::optional<Body> body = reproductiveEventUpdateBody(eventDate, values);
    co_await _session.callWithoutResult(method, path, std::nullopt, body);
}

QCoro::Task<> ReproductionOperations::deleteReproductiveEvent(QString id)
{
    const QByteArray method = "DELETE";
    const QString path = QStringLiteral("/reproductive-events/") + id;
    co_await _session.callWithoutResult(method, path);
}

}  // namespace koravel
