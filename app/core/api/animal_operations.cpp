/*
 * Turns animal operations into HTTP calls on the shared session and parses the JSON answers into
 * typed results. Two free functions build the list query and the create or update body; each
 * method adds its path and verb and awaits the session. Nothing is caught here, so a failure in
 * the call or the parsing reaches the caller.
 */
#include "core/api/animal_operations.h"


namespace koravel {

namespace {

const QByteArray kGet = "GET";
const QByteArray kPost = "POST";
const QByteArray kPatch = "PATCH";
const QByteArray kDelete = "DELETE";

// An absent value leaves its key out of the body, while a present but empty string is still sent
// as "".
void putIfPresent(Body& body, const char* key, const std::optional<QString>& value)
{
    if (value) body[key] = utf8(*value);
}

}  // namespace

QueryParams animalListQuery(const std::optional<QString>& category, bool dryPeriod, int page, const QString& search,
                            const std::optional<QString>& withdrawal)
{
    // Filters that are empty or off are left out, while page and limit are always sent. Page 2
    // with only `dryPeriod` set gives dryPeriod=true, page=2 and the fixed limit.
    QueryParams query;
    if (!search.isEmpty()) query.append({QStringLiteral("search"), search});
    if (category && !category->isEmpty()) query.append({QStringLiteral("category"), *category});
    if (dryPeriod) query.append({QStringLiteral("dryPeriod"), QStringLiteral("true")});
    if (withdrawal && !withdrawal->isEmpty()) query.append({QStringLiteral("withdrawal"), *withdrawal});
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(AnimalOperations::kAnimalPageSize)});
    return query;
}

Body animalBody(const AnimalInput& input, bool update)
{
    Body body;
    body["animalNo"] = utf8(input.animalNo);
    body["earTagNo"] = utf8(input.earTagNo);
    // An update always sends farmNo, with "" when there is none, so that clearing it shows in the
    // request. A create leaves the key out instead.
    if (update)
        body["farmNo"] = utf8(input.farmNo.value_or(QString()));
    else if (input.farmNo && !input.farmNo->isEmpty())
        body["farmNo"] = utf8(*input.farmNo);
    putIfPresent(body, "birthDate", input.birthDate);
    putIfPresent(body, "gender", input.gender);
    putIfPresent(body, "purpose", input.purpose);
    body["magnetApplied"] = input.magnetApplied;
    putIfPresent(body, "magnetAppliedAt", input.magnetAppliedAt);
    body["status"] = utf8(input.status);
    putIfPresent(body, "statusChangedAt", input.statusChangedAt);
    // An update with no mother sends an explicit null, because a missing key would not say that
    // the link was removed. A create has no earlier link and omits the key.
    if (input.motherId && !input.motherId->isEmpty())
        body["motherId"] = utf8(*input.motherId);
    else if (update)
        body["motherId"] = nullptr;
    return body;
}

QCoro::Task<AnimalPage> AnimalOperations::listAnimals(std::optional<QString> category, bool dryPeriod, int page,
                                                      QString search, std::optional<QString> withdrawal)
{
    const QString path = QStringLiteral("/animals");
    // The query is held as an optional because the session takes it that way; calls without
    // parameters leave it out or pass std::nullopt.
    const std::optional<QueryParams> query = animalListQuery(category, dryPeriod, page, search, withdrawal);
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return AnimalPage::fromJson(answer);
}

QCoro::Task<AnimalStats> AnimalOperations::getAnimalStats()
{
    const QString path = QStringLiteral("/animals/stats");
    const nlohmann::json answer = co_await _session.call(kGet, path);
    co_return AnimalStats::fromJson(answer);
}

QCoro::Task<Animal> AnimalOperations::getAnimal(QString id)
{
    const QString path = QStringLiteral("/animals/") + id;
    const nlohmann::json answer = co_await _session.call(kGet, path);
    co_return Animal::fromJson(answer);
}

QCoro::Task<AnimalReport> AnimalOperations::getAnimalReport(QString id)
{
    const QString path = QStringLiteral("/reports/animals/") + id;
    const nlohmann::json answer = co_await _session.call(kGet, path);
    co_return AnimalReport::fromJson(answer);
}

QCoro::Task<Animal> AnimalOperations::createAnimal(AnimalInput input, QString idempotencyKey)
{
    const QString path = QStringLiteral("/animals");
    const std::optional<Body> body = animalBody(input, false);
    // std::nullopt fills the query's place so that the body and key land in theirs. This is the
    // one call here that passes an idempotency key, so a caller repeating the same create should
    // pass the same key again.
    const nlohmann::json answer = co_await _session.call(kPost, path, std::nullopt, body, idempotencyKey);
    co_return Animal::fromJson(answer);
}

QCoro::Task<Animal> AnimalOperations::updateAnimal(QString id, AnimalInput input)
{
    const QString path = QStringLiteral("/animals/") + id;
    // `true` selects the update rules of `animalBody`, where a cleared farm number or mother is
    // written out and not omitted.
    const std::optional<Body> body = animalBody(input, true);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return Animal::fromJson(answer);
}

QCoro::Task<> AnimalOperations::deleteAnimal(QString id)
{
    const QString path = QStringLiteral("/animals/") + id;
    // No answer body is parsed here; completing without an exception is the only sign of success.
    co_await _session.callWithoutResult(kDelete, path);
}

}  // namespace koravel
