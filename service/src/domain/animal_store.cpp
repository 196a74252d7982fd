#include "domain/animal_store.h"

#include "auth/crypto.h"
#include "domain/dates.h"
#include "domain/text.h"
#include "http/context.h"

namespace koravel::herd {

void checkUnique(db::Connection& c, const std::string& farmId, const AnimalFields& f, const std::string& exceptId)
{
    {
        auto st =
            c.prepare("SELECT 1 FROM animals WHERE farm_id = :farm_id AND animal_no_key = :key AND id <> :except_id");
        st.bind("farm_id", farmId).bind("key", text::fold(f.animalNo)).bind("except_id", exceptId);
        if (st.step()) http::conflict("\"" + f.animalNo + "\" numaralı bir hayvan zaten kayıtlı.", "animalNo");
    }
    auto st = c.prepare("SELECT 1 FROM animals WHERE farm_id = :farm_id AND ear_tag_key = :key AND id <> :except_id");
    st.bind("farm_id", farmId).bind("key", text::fold(f.earTagNo)).bind("except_id", exceptId);
    if (st.step()) http::conflict("\"" + f.earTagNo + "\" küpe numaralı bir hayvan zaten kayıtlı.", "earTagNo");
}

namespace {

void _bindFields(db::Stmt& st, const AnimalFields& f)
{
    st.bind("animal_no", f.animalNo).bind("animal_no_key", text::fold(f.animalNo));
    st.bind("ear_tag_no", f.earTagNo).bind("ear_tag_key", text::fold(f.earTagNo)).bind("farm_no", f.farmNo);
    st.bind("birth_date", f.birthDate).bind("gender", f.gender).bind("purpose", f.purpose);
    st.bind("magnet_applied", f.magnetApplied).bind("magnet_applied_at", f.magnetAppliedAt);
    st.bind("status", f.status).bind("status_changed_at", f.statusChangedAt).bind("mother_id", f.motherId);
}

}  // namespace

std::string insertAnimal(db::Connection& c, const std::string& farmId, const AnimalFields& f)
{
    checkUnique(c, farmId, f);
    std::string id = crypto::randomHex(16);
    std::string now = clock::nowIso();
    auto st = c.prepare(
        "INSERT INTO animals (id, farm_id, animal_no, animal_no_key, ear_tag_no, ear_tag_key, farm_no, birth_date, "
        "gender, purpose, magnet_applied, magnet_applied_at, status, status_changed_at, mother_id, created_at, "
        "updated_at) VALUES (:id, :farm_id, :animal_no, :animal_no_key, :ear_tag_no, :ear_tag_key, :farm_no, "
        ":birth_date, :gender, :purpose, :magnet_applied, :magnet_applied_at, :status, :status_changed_at, "
        ":mother_id, :now, :now)");
    st.bind("id", id).bind("farm_id", farmId);
    _bindFields(st, f);
    st.bind("now", now);
    st.run();
    return id;
}

void updateAnimal(db::Connection& c, const std::string& id, const AnimalFields& f)
{
    auto st = c.prepare(
        "UPDATE animals SET animal_no = :animal_no, animal_no_key = :animal_no_key, ear_tag_no = :ear_tag_no, "
        "ear_tag_key = :ear_tag_key, farm_no = :farm_no, birth_date = :birth_date, gender = :gender, "
        "purpose = :purpose, magnet_applied = :magnet_applied, magnet_applied_at = :magnet_applied_at, "
        "status = :status, status_changed_at = :status_changed_at, mother_id = :mother_id, "
        "updated_at = :now WHERE id = :id");
    _bindFields(st, f);
    st.bind("now", clock::nowIso()).bind("id", id);
    st.run();
}

std::optional<AnimalFields> readAnimal(db::Connection& c, const std::string& farmId, const std::string& id)
{
    auto st = c.prepare(
        "SELECT animal_no, ear_tag_no, farm_no, birth_date, gender, purpose, magnet_applied, magnet_applied_at, "
        "status, status_changed_at, mother_id FROM animals WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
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
