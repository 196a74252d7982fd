#include "domain/animal_store.h"

#include "auth/crypto.h"
#include "domain/dates.h"
#include "domain/text.h"
#include "http/context.h"

namespace koravel::herd {

void checkUnique(db::Connection& c, const std::string& farmId, const AnimalFields& f, const std::string& exceptId)
{
    {
        auto st = c.prepare("SELECT 1 FROM animals WHERE farm_id = ? AND animal_no_key = ? AND id <> ?");
        st.bindAll(farmId, text::fold(f.animalNo), exceptId);
        if (st.step()) http::conflict("\"" + f.animalNo + "\" numaralı bir hayvan zaten kayıtlı.", "animalNo");
    }
    auto st = c.prepare("SELECT 1 FROM animals WHERE farm_id = ? AND ear_tag_key = ? AND id <> ?");
    st.bindAll(farmId, text::fold(f.earTagNo), exceptId);
    if (st.step()) http::conflict("\"" + f.earTagNo + "\" küpe numaralı bir hayvan zaten kayıtlı.", "earTagNo");
}

std::string insertAnimal(db::Connection& c, const std::string& farmId, const AnimalFields& f)
{
    checkUnique(c, farmId, f);
    std::string id = crypto::randomHex(16);
    std::string now = clock::nowIso();
    auto st = c.prepare(
        "INSERT INTO animals (id, farm_id, animal_no, animal_no_key, ear_tag_no, ear_tag_key, farm_no, birth_date, "
        "gender, purpose, magnet_applied, magnet_applied_at, status, status_changed_at, mother_id, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(id, farmId, f.animalNo, text::fold(f.animalNo), f.earTagNo, text::fold(f.earTagNo), f.farmNo,
               f.birthDate, f.gender, f.purpose, f.magnetApplied, f.magnetAppliedAt, f.status, f.statusChangedAt,
               f.motherId, now, now);
    st.run();
    return id;
}

void updateAnimal(db::Connection& c, const std::string& id, const AnimalFields& f)
{
    auto st =
        c.prepare("UPDATE animals SET animal_no = ?, animal_no_key = ?, ear_tag_no = ?, ear_tag_key = ?, farm_no = ?, "
                  "birth_date = ?, gender = ?, purpose = ?, magnet_applied = ?, magnet_applied_at = ?, status = ?, "
                  "status_changed_at = ?, mother_id = ?, updated_at = ? WHERE id = ?");
    st.bindAll(f.animalNo, text::fold(f.animalNo), f.earTagNo, text::fold(f.earTagNo), f.farmNo, f.birthDate, f.gender,
               f.purpose, f.magnetApplied, f.magnetAppliedAt, f.status, f.statusChangedAt, f.motherId, clock::nowIso(),
               id);
    st.run();
}

std::optional<AnimalFields> readAnimal(db::Connection& c, const std::string& farmId, const std::string& id)
{
    auto st = c.prepare(
        "SELECT animal_no, ear_tag_no, farm_no, birth_date, gender, purpose, magnet_applied, magnet_applied_at, "
        "status, status_changed_at, mother_id FROM animals WHERE id = ? AND farm_id = ?");
    st.bindAll(id, farmId);
    if (!st.step()) return std::nullopt;
    AnimalFields f;
    f.animalNo = st.text(0);
    f.earTagNo = st.text(1);
    f.farmNo = st.optText(2);
    f.birthDate = st.optText(3);
    f.gender = st.optText(4);
    f.purpose = st.text(5);
    f.magnetApplied = st.integer(6) != 0;
    f.magnetAppliedAt = st.optText(7);
    f.status = st.text(8);
    f.statusChangedAt = st.optText(9);
    f.motherId = st.optText(10);
    return f;
}

}  // namespace koravel::herd
