/*
 * Puts the uniqueness check, id creation and timestamps in front of the store's animal queries, so
 * that callers pass only the fields.
 */
#include "domain/animal_store.h"

#include "auth/crypto.h"
#include "domain/dates.h"
#include "domain/text.h"
#include "http/context.h"

namespace koravel::herd {

void checkUnique(db::Connection& c, const std::string& farmId, const AnimalFields& f, const std::string& exceptId)
{
    // The animal number is checked before the ear tag, so it is the one reported when both are
    // taken.
    if (store::herd::animalNoTakenByOther(c, farmId, text::fold(f.animalNo), exceptId))
        http::conflict("\"" + f.animalNo + "\" numaralı bir hayvan zaten kayıtlı.", "animalNo");
    if (store::herd::earTagTakenByOther(c, farmId, text::fold(f.earTagNo), exceptId))
        http::conflict("\"" + f.earTagNo + "\" küpe numaralı bir hayvan zaten kayıtlı.", "earTagNo");
}

std::string insertAnimal(db::Connection& c, const std::string& farmId, const AnimalFields& f)
{
    checkUnique(c, farmId, f);
    std::string id = crypto::randomHex(16);
    store::herd::insertAnimal(c, id, farmId, f, clock::nowIso());
    return id;
}

// Does not run checkUnique, unlike insertAnimal; a caller that changes a number has to do so
// first, with this id as exceptId.
void updateAnimal(db::Connection& c, const std::string& id, const AnimalFields& f)
{
    store::herd::updateAnimal(c, id, f, clock::nowIso());
}

std::optional<AnimalFields> readAnimal(db::Connection& c, const std::string& farmId, const std::string& id)
{
    return store::herd::animalFields(c, farmId, id);
}

}  // namespace koravel::herd
