#pragma once
// The herd's endpoints, as operations over the client's session.
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/api_session.h"
#include "core/json/request_body.h"
#include "core/models/animal.h"

namespace koravel {

class AnimalOperations {
public:
    explicit AnimalOperations(ApiSession& session) : _session(session) { }

    // `withdrawal`: "milk", "meat" or "any" lists only the animals in that withdrawal today.
    QCoro::Task<AnimalPage> listAnimals(std::optional<QString> category, bool dryPeriod, int page, QString search,
                                        std::optional<QString> withdrawal = std::nullopt);
    QCoro::Task<AnimalStats> getAnimalStats();
    QCoro::Task<Animal> getAnimal(QString id);
    QCoro::Task<AnimalReport> getAnimalReport(QString id);
    // `idempotencyKey`: the form's key of the record being saved (see core/api/idempotency_key.h).
    QCoro::Task<Animal> createAnimal(AnimalInput input, QString idempotencyKey = {});
    QCoro::Task<Animal> updateAnimal(QString id, AnimalInput input);
    QCoro::Task<> deleteAnimal(QString id);

    static constexpr int kAnimalPageSize = 50;

private:
    ApiSession& _session;
};

// Query of the animal list: "search" as typed, "category", "dryPeriod", "withdrawal", "page", "limit".
QueryParams animalListQuery(const std::optional<QString>& category, bool dryPeriod, int page, const QString& search,
                            const std::optional<QString>& withdrawal = std::nullopt);
// Body of a creation or an update; only an update sends an empty farm number and a null mother.
Body animalBody(const AnimalInput& input, bool update);

}  // namespace koravel
