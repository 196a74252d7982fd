#pragma once
// The reproduction endpoints, as operations over the client's session. The answers' bodies are ignored: the
// service derives the expected dates, which the animal's report shows.
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/api_session.h"
#include "core/json/request_body.h"

namespace koravel {

// The values of an event beside its type and date; each is sent only when present.
struct ReproductiveEventValues {
    std::optional<bool> confirmed;
    std::optional<QString> semenBreed;
    std::optional<QString> calfGender;
    std::optional<QString> calfAnimalNo;
    std::optional<QString> calfEarTagNo;
};

class ReproductionOperations {
public:
    explicit ReproductionOperations(ApiSession& session) : _session(session) { }

    // POST "/reproductive-events"; `eventDate` is a year-month-day text.
    QCoro::Task<> createReproductiveEvent(QString animalId, QString eventType, QString eventDate,
                                          ReproductiveEventValues values = {}, QString idempotencyKey = {});
    // PATCH "/reproductive-events/" + id; the type and the animal are never sent.
    QCoro::Task<> updateReproductiveEvent(QString id, QString eventDate, ReproductiveEventValues values = {});
    // DELETE "/reproductive-events/" + id; a calf the birth registered stays an animal of the farm.
    QCoro::Task<> deleteReproductiveEvent(QString id);

private:
    ApiSession& _session;
};

// "animalId", "eventType", "eventDate", then the present values.
Body reproductiveEventCreateBody(const QString& animalId, const QString& eventType, const QString& eventDate,
                                 const ReproductiveEventValues& values);
// "eventDate", then the present values.
Body reproductiveEventUpdateBody(const QString& eventDate, const ReproductiveEventValues& values);

}  // namespace koravel
