/*
 * Reads and writes a farm's animals, and derives their category, dry period and withdrawal ends
 * inside the SQL instead of storing them. The macros at the top hold these rules once, and lists,
 * counts, statistics and bulk care are assembled from them, with a SQLite and a PostgreSQL text
 * where the dialects differ. The dates the rules compare against come from a Clock that the caller
 * passes in, so several queries can share one day. Rows are mapped by column position, which ties
 * each SELECT list to its reader. The entered fields and the reproduction values of an animal are
 * written by separate statements, and neither touches the other's columns.
 */
#include "store/herd.h"

#include "domain/reproduction_json.h"
#include "domain/text.h"
#include "store/withdrawal_sql.h"

namespace koravel::store::herd {

namespace {

// The derived rules (herd.h) as SQL over the animal `a`, for :calf_cutoff and :today. Macros that
// stay in this file: each statement is one constant text.
#define KORAVEL_CATEGORY                                                                                               \
    "(CASE WHEN a.birth_date IS NOT NULL AND a.birth_date > :calf_cutoff THEN 'CALF' "                                 \
    "WHEN a.purpose = 'FATTENING' THEN 'FATTENING' WHEN a.calving_count > 0 THEN 'BREEDING_COW' "                      \
    "WHEN a.gender = 'FEMALE' THEN 'HEIFER' END)"
// Both ends are inclusive. With a dry-off on 2024-05-01 and calving expected on 2024-07-01, the
// animal is dry from 1 May up to and including 31 July. Without an expected calving date the
// comparison is NULL, which neither matches in a WHERE nor counts in a CASE.
#define KORAVEL_DRY(CALVING_PLUS_30)                                                                                   \
    "(a.dry_off_date IS NOT NULL AND a.dry_off_date <= :today AND :today <= " CALVING_PLUS_30 ")"
// date() returns YYYY-MM-DD text, and such text compares in calendar order, so the plain <= is
// enough.
#define KORAVEL_DRY_SQLITE KORAVEL_DRY("date(a.expected_calving_date, '+30 days')")
// Adding an integer to a PostgreSQL date adds that many days.
#define KORAVEL_DRY_PG KORAVEL_DRY("a.expected_calving_date + 30")
// The folded search text within the animal or ear tag number.
#define KORAVEL_SEARCH(POS)                                                                                            \
    "(CAST(:search AS text) IS NULL OR " POS "(a.animal_no_key, :search) > 0 OR " POS "(a.ear_tag_key, :search) > 0)"
// The columns of an animal; MILK and MEAT are its withdrawal ends (store/withdrawal_sql.h), for :today.
#define KORAVEL_ANIMAL_COLUMNS(MILK, MEAT)                                                                             \
    "a.id, a.animal_no, a.ear_tag_no, a.farm_no, a.birth_date, a.gender, a.purpose, " KORAVEL_CATEGORY                 \
    ", a.magnet_applied, a.magnet_applied_at, a.status, a.status_changed_at, a.mother_id, a.calving_count, " MILK      \
    ", " MEAT
// The withdrawal ends need :today and the category needs :calf_cutoff, so a statement using these
// columns has to go through _bindClock.
#define KORAVEL_ANIMAL_COLUMNS_SQLITE KORAVEL_ANIMAL_COLUMNS(KORAVEL_MILK_UNTIL_SQLITE, KORAVEL_MEAT_UNTIL_SQLITE)
#define KORAVEL_ANIMAL_COLUMNS_PG KORAVEL_ANIMAL_COLUMNS(KORAVEL_MILK_UNTIL_PG, KORAVEL_MEAT_UNTIL_PG)
// A NULL :category or a :dry of 0 switches that filter off. Once switched on, each of them also
// demands status ALIVE, while the unfiltered list includes animals of other statuses.
#define KORAVEL_LIST_WHERE(POS, DRY, WITHDRAWAL)                                                                       \
    " FROM animals a WHERE a.farm_id = :farm_id AND " KORAVEL_SEARCH(                                                  \
        POS) " "                                                                                                       \
             "AND (CAST(:category AS text) IS NULL OR (a.status = 'ALIVE' AND " KORAVEL_CATEGORY " = :category)) "     \
             "AND (:dry = 0 OR (a.status = 'ALIVE' AND " DRY ")) AND " WITHDRAWAL " "
// Names neither :calf_cutoff nor :today, so the plain report queries need no clock. The trailing
// space matters, because an ORDER BY is joined straight onto it.
#define KORAVEL_REPORT_WHERE(POS)                                                                                      \
    " FROM animals a WHERE a.farm_id = :farm_id AND a.purpose = 'BREEDING' AND a.status = 'ALIVE' "                    \
    "AND " KORAVEL_SEARCH(POS) " "
// The order is the one _reportJson reads, 0 to 9. The trailing space separates the list from the
// FROM that reportAnimal appends.
#define KORAVEL_REPORT_COLUMNS                                                                                         \
    "a.id, a.animal_no, a.ear_tag_no, a.birth_date, a.gender, a.calving_count, a.magnet_applied, "                     \
    "a.magnet_applied_at, a.status, a.status_changed_at "
// An unknown target matches no animal. The category tests the calf age first, so a young animal
// kept for fattening is reached by CALVES and not by FATTENING. A grown male not kept for
// fattening, with no calvings, has a NULL category, and only ALL and MALES reach him. The outer
// parentheses let callers add a further AND that applies to all the alternatives.
#define KORAVEL_TARGET_WHERE                                                                                           \
    " FROM animals a WHERE a.farm_id = :farm_id AND a.status = 'ALIVE' AND (:target = 'ALL' "                          \
    "OR (:target = 'FEMALES' AND a.gender = 'FEMALE') OR (:target = 'MALES' AND a.gender = 'MALE') "                   \
    "OR (:target = 'BREEDING_COWS' AND " KORAVEL_CATEGORY " = 'BREEDING_COW') "                                        \
    "OR (:target = 'CALVES' AND " KORAVEL_CATEGORY " = 'CALF') "                                                       \
    "OR (:target = 'HEIFERS' AND " KORAVEL_CATEGORY " = 'HEIFER') "                                                    \
    "OR (:target = 'FATTENING' AND " KORAVEL_CATEGORY " = 'FATTENING')) "
// Only the same type on exactly the same day counts as given; a record from the day before does
// not stop a new one.
#define KORAVEL_ALREADY_GIVEN                                                                                          \
    "EXISTS (SELECT 1 FROM care_records r WHERE r.animal_id = a.id AND r.type_id = :type_id AND r.given_date = :day)"

Json _nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Positions 0 to 15 follow KORAVEL_ANIMAL_COLUMNS: the category at 7 is computed by the query, and
// the last two are the milk and meat withdrawal ends.
Json _animalJson(const db::Stmt& r)
{
    return Json{
        {"id", r.text(0)},
        {"animalNo", r.text(1)},
        {"earTagNo", r.text(2)},
        {"farmNo", _nullable(r.optText(3))},
        {"birthDate", _nullable(r.optText(4))},
        {"gender", _nullable(r.optText(5))},
        {"purpose", r.text(6)},
        {"category", _nullable(r.optText(7))},
        {"magnetApplied", r.integer(8) != 0},
        {"magnetAppliedAt", _nullable(r.optText(9))},
        {"status", r.text(10)},
        {"statusChangedAt", _nullable(r.optText(11))},
        {"motherId", _nullable(r.optText(12))},
        {"calvingCount", r.integer(13)},
        {"milkWithdrawalUntil", _nullable(r.optText(14))},
        {"meatWithdrawalUntil", _nullable(r.optText(15))},
    };
}

void _bindClock(db::Stmt& st, const Clock& clock)
{
    st.bind("calf_cutoff", clock.calfCutoff).bind("today", clock.today);
}
// For the care target statements, which use the category but do not name :today.
void _bindCutoff(db::Stmt& st, const Clock& clock) { st.bind("calf_cutoff", clock.calfCutoff); }

// Binds what KORAVEL_LIST_WHERE and the animal columns name, so countAnimals and animals() filter
// alike. The search is bound as it comes and compared with folded keys, so it must already be
// folded.
void _bindFilter(db::Stmt& st, const Clock& clock, const std::string& farmId, const Filter& f)
{
    _bindClock(st, clock);
    st.bind("farm_id", farmId).bind("search", f.search).bind("category", f.category).bind("dry", f.dryPeriod);
    st.bind("withdrawal", f.withdrawal);
}

// Kind and nameKey belong together: the kind selects the records, and nameKey is the JSON key
// under which the type's name appears. The animal is not checked against a farm here; _reportJson
// passes an id from a row already selected by farm.
Json _careHistory(db::Connection& c, const std::string& animalId, const char* kind, const char* nameKey)
{
    auto st = c.prepare(
        "SELECT r.id, t.name, r.given_date, r.next_due_date FROM care_records r JOIN care_types t ON t.id = r.type_id "
        "WHERE r.animal_id = :animal_id AND r.kind = :kind ORDER BY r.given_date DESC, r.created_at DESC, r.id");
    st.bind("animal_id", animalId).bind("kind", kind);
    Json out = Json::array();
    while (st.step()) {
        out.push_back(
            Json{{"id", st.text(0)}, {nameKey, st.text(1)}, {"givenDate", st.text(2)}, {"nextDueDate", st.text(3)}});
    }
    return out;
}

// Runs further queries for the animal while the caller's statement is still on its row. Besides
// the reproductive history there are two care queries per animal, so a page of 50 animals costs
// 100 of them; keep the page limit in mind when adding a history.
Json _reportJson(db::Connection& c, const db::Stmt& r, const Date& today)
{
    const std::string id = r.text(0);
    auto birth = r.optText(3);
    // The age stays null both without a birth date and when the stored text does not parse;
    // birthDate is still returned as stored.
    Json age = nullptr;
    if (birth) {
        if (auto d = Date::parse(*birth)) age = wholeYearsBetween(*d, today);
    }
    return Json{
        {"id", id},
        {"animalNo", r.text(1)},
        {"earTagNo", r.text(2)},
        {"birthDate", _nullable(birth)},
        {"ageInYears", age},
        {"gender", _nullable(r.optText(4))},
        {"calvingCount", r.integer(5)},
        {"magnetApplied", r.integer(6) != 0},
        {"magnetAppliedAt", _nullable(r.optText(7))},
        {"status", r.text(8)},
        {"statusChangedAt", _nullable(r.optText(9))},
        {"reproductiveHistory", reproduction::historyOf(c, id)},
        {"vaccineHistory", _careHistory(c, id, "VACCINE", "vaccineTypeName")},
        {"vitaminHistory", _careHistory(c, id, "VITAMIN", "vitaminTypeName")},
    };
}

}  // namespace

Clock Clock::now()
{
    // The day is read once and both values come from it, so they cannot fall on different sides of
    // midnight. On 2024-09-15 the cutoff is 2024-03-15: an animal born on 16 March is still a
    // calf, one born on the 15th is not, because the category compares with a strict >.
    Date today = clock::today();
    return Clock{today.plusMonths(-6).iso(), today.iso()};
}

// Finds the animal whatever its status. One that belongs to another farm gives nullopt, like an
// unknown id.
std::optional<Json> animal(db::Connection& db, const Clock& clock, const std::string& farmId, const std::string& id)
{
    auto st =
        db.prepare({"SELECT " KORAVEL_ANIMAL_COLUMNS_SQLITE " FROM animals a WHERE a.id = :id AND a.farm_id = :farm_id",
                    "SELECT " KORAVEL_ANIMAL_COLUMNS_PG " FROM animals a WHERE a.id = :id AND a.farm_id = :farm_id"});
    _bindClock(st, clock);
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return _animalJson(st);
}

bool animalExists(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT 1 FROM animals WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    return st.step();
}

bool deleteAnimal(db::Connection& db, const std::string& farmId, const std::string& id)
{
    // Records, events and notifications of the animal go with it (foreign keys cascade);
    // its calves stay, without a mother.
    auto st = db.prepare("DELETE FROM animals WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
    // Read straight after the DELETE so that the count is its own. False means that no such animal
    // exists in this farm.
    return db.changes() > 0;
}

// Uses the same conditions as animals(), so with an equal filter and clock the total fits the
// pages.
std::int64_t countAnimals(db::Connection& db, const Clock& clock, const std::string& farmId, const Filter& f)
{
    // instr and strpos look for plain text, so a % or _ in the search has no special meaning, as
    // it would with LIKE.
    auto st =
        db.prepare({"SELECT count(*)" KORAVEL_LIST_WHERE("instr", KORAVEL_DRY_SQLITE, KORAVEL_IN_WITHDRAWAL_SQLITE),
                    "SELECT count(*)" KORAVEL_LIST_WHERE("strpos", KORAVEL_DRY_PG, KORAVEL_IN_WITHDRAWAL_PG)});
    _bindFilter(st, clock, farmId, f);
    return st.step() ? st.integer(0) : 0;
}

Json animals(db::Connection& db, const Clock& clock, const std::string& farmId, const Filter& f, std::int64_t limit,
             std::int64_t offset)
{
// Shorter numbers come first, which puts 2 before 10, where a plain text sort would give 10 before
// 2. The id settles equal numbers, so that a row does not move between pages.
#define KORAVEL_PAGE "ORDER BY length(a.animal_no), a.animal_no, a.id LIMIT :limit OFFSET :offset"
    auto st = db.prepare({"SELECT " KORAVEL_ANIMAL_COLUMNS_SQLITE KORAVEL_LIST_WHERE(
                              "instr", KORAVEL_DRY_SQLITE, KORAVEL_IN_WITHDRAWAL_SQLITE) KORAVEL_PAGE,
                          "SELECT " KORAVEL_ANIMAL_COLUMNS_PG KORAVEL_LIST_WHERE(
                              "strpos", KORAVEL_DRY_PG, KORAVEL_IN_WITHDRAWAL_PG) KORAVEL_PAGE});
#undef KORAVEL_PAGE
    _bindFilter(st, clock, farmId, f);
    st.bind("limit", limit).bind("offset", offset);
    Json out = Json::array();
    while (st.step()) out.push_back(_animalJson(st));
    return out;
}

Json stats(db::Connection& db, const Clock& clock, const std::string& farmId)
{
// The inner query works out the category, dry state and withdrawal ends per living animal, and the
// outer one counts them in a single pass. An animal can count in several figures, for example as a
// breeding cow, as dry and under milk withdrawal. The categories may add up to less than the
// total, since some animals have none. sum() over no rows is NULL, so coalesce gives an empty farm
// zeros.
#define KORAVEL_STATS(DRY, MILK, MEAT)                                                                                 \
    "SELECT count(*), "                                                                                                \
    "coalesce(sum(CASE WHEN cat = 'CALF' THEN 1 ELSE 0 END), 0), "                                                     \
    "coalesce(sum(CASE WHEN cat = 'CALF' AND gender = 'FEMALE' THEN 1 ELSE 0 END), 0), "                               \
    "coalesce(sum(CASE WHEN cat = 'CALF' AND gender = 'MALE' THEN 1 ELSE 0 END), 0), "                                 \
    "coalesce(sum(CASE WHEN cat = 'HEIFER' THEN 1 ELSE 0 END), 0), "                                                   \
    "coalesce(sum(CASE WHEN cat = 'BREEDING_COW' THEN 1 ELSE 0 END), 0), "                                             \
    "coalesce(sum(CASE WHEN cat = 'FATTENING' THEN 1 ELSE 0 END), 0), "                                                \
    "coalesce(sum(CASE WHEN dry THEN 1 ELSE 0 END), 0), "                                                              \
    "coalesce(sum(CASE WHEN milk IS NOT NULL THEN 1 ELSE 0 END), 0), "                                                 \
    "coalesce(sum(CASE WHEN meat IS NOT NULL THEN 1 ELSE 0 END), 0) "                                                  \
    "FROM (SELECT " KORAVEL_CATEGORY " AS cat, a.gender AS gender, " DRY " AS dry, " MILK " AS milk, " MEAT            \
    " AS meat "                                                                                                        \
    "FROM animals a WHERE a.farm_id = :farm_id AND a.status = 'ALIVE') counted"
    auto st = db.prepare({KORAVEL_STATS(KORAVEL_DRY_SQLITE, KORAVEL_MILK_UNTIL_SQLITE, KORAVEL_MEAT_UNTIL_SQLITE),
                          KORAVEL_STATS(KORAVEL_DRY_PG, KORAVEL_MILK_UNTIL_PG, KORAVEL_MEAT_UNTIL_PG)});
#undef KORAVEL_STATS
    _bindClock(st, clock);
    st.bind("farm_id", farmId);
    // An aggregate without GROUP BY yields one row even for an empty farm, so there is no missing
    // row to handle.
    st.step();
    // Female and male can add up to less than the calf total, because a calf without a recorded
    // gender counts only in the total.
    return {
        {"total", st.integer(0)},
        {"calf", {{"total", st.integer(1)}, {"female", st.integer(2)}, {"male", st.integer(3)}}},
        {"heifer", st.integer(4)},
        {"breedingCow", st.integer(5)},
        {"fattening", st.integer(6)},
        {"dryPeriod", st.integer(7)},
        {"milkWithdrawal", st.integer(8)},
        {"meatWithdrawal", st.integer(9)},
    };
}

// Takes the same condition as reportAnimals and reportRows, so the three agree on which animals
// belong to the report.
std::int64_t countReportAnimals(db::Connection& db, const std::string& farmId, const std::optional<std::string>& search)
{
    auto st =
        db.prepare({"SELECT count(*)" KORAVEL_REPORT_WHERE("instr"), "SELECT count(*)" KORAVEL_REPORT_WHERE("strpos")});
    st.bind("farm_id", farmId).bind("search", search);
    return st.step() ? st.integer(0) : 0;
}

Json reportAnimals(db::Connection& db, const std::string& farmId, const std::optional<std::string>& search,
                   const Date& today, std::int64_t limit, std::int64_t offset)
{
    auto st = db.prepare({"SELECT " KORAVEL_REPORT_COLUMNS KORAVEL_REPORT_WHERE(
                              "instr") "ORDER BY length(a.animal_no), a.animal_no, a.id LIMIT :limit OFFSET :offset",
                          "SELECT " KORAVEL_REPORT_COLUMNS KORAVEL_REPORT_WHERE(
                              "strpos") "ORDER BY length(a.animal_no), a.animal_no, a.id LIMIT :limit OFFSET :offset"});
    st.bind("farm_id", farmId).bind("search", search).bind("limit", limit).bind("offset", offset);
    Json out = Json::array();
    while (st.step()) out.push_back(_reportJson(db, st, today));
    return out;
}

// Unlike the report list, this looks only at the id and the farm, so it also finds animals that
// are not ALIVE or not kept for breeding.
std::optional<Json> reportAnimal(db::Connection& db, const std::string& farmId, const std::string& id,
                                 const Date& today)
{
    auto st = db.prepare("SELECT " KORAVEL_REPORT_COLUMNS "FROM animals a WHERE a.id = :id AND a.farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return _reportJson(db, st, today);
}

// Returns the statement bound but not yet stepped; the caller steps through it and reads the rows
// one at a time, without a page limit. It was prepared on db, so it has to be read while that
// connection is open.
std::shared_ptr<db::Stmt> reportRows(db::Connection& db, const std::string& farmId,
                                     const std::optional<std::string>& search, const Date& today)
{
// The reader depends on this order: 0 animal number, 1 ear tag, 2 birth date, 3 gender, 4 calving
// count, 5 last birth event, 6 expected calving, 7 milk end, 8 meat end. The last birth event is
// NULL for an animal that has none.
#define KORAVEL_ROWS(POS, MILK, MEAT)                                                                                  \
    "SELECT a.animal_no, a.ear_tag_no, a.birth_date, a.gender, a.calving_count, "                                      \
    "(SELECT max(r.event_date) FROM reproductive_events r WHERE r.animal_id = a.id AND r.event_type = 'BIRTH'), "      \
    "a.expected_calving_date, " MILK ", " MEAT                                                                         \
    KORAVEL_REPORT_WHERE(POS) "ORDER BY length(a.animal_no), a.animal_no, a.id"
    auto rows = std::make_shared<db::Stmt>(
        db.prepare({KORAVEL_ROWS("instr", KORAVEL_MILK_UNTIL_SQLITE, KORAVEL_MEAT_UNTIL_SQLITE),
                    KORAVEL_ROWS("strpos", KORAVEL_MILK_UNTIL_PG, KORAVEL_MEAT_UNTIL_PG)}));
#undef KORAVEL_ROWS
    rows->bind("farm_id", farmId).bind("search", search).bind("today", today.iso());
    return rows;
}

// Gives the number of animals the target matches, then how many of those already have this type on
// this day. With 12 and 3, giveCareToTargets called with the same values would insert 9 records if
// nothing changes in between.
TargetCount countCareTargets(db::Connection& db, const Clock& clock, const std::string& farmId,
                             const std::string& target, const std::string& typeId, const std::string& day)
{
    auto st = db.prepare("SELECT count(*), coalesce(sum(CASE WHEN " KORAVEL_ALREADY_GIVEN
                         " THEN 1 ELSE 0 END), 0)" KORAVEL_TARGET_WHERE);
    _bindCutoff(st, clock);
    st.bind("farm_id", farmId).bind("target", target).bind("type_id", typeId).bind("day", day);
    st.step();
    return {st.integer(0), st.integer(1)};
}

// Selects the animals and inserts their records in one statement, skipping those that already have
// the type on that day. Repeating the same call therefore adds nothing for them and returns only
// the number of new records.
std::int64_t giveCareToTargets(db::Connection& db, const Clock& clock, const std::string& farmId,
                               const std::string& target, const std::string& kind, const std::string& typeId,
                               const std::string& day, const std::string& nextDue, const std::string& now)
{
// NEW_ID is evaluated for each inserted row, so it must be an SQL expression and not a bound
// value, which would repeat one id. Both dialects give 32 lowercase hex digits: 16 random bytes in
// SQLite, a UUID without its four dashes in PostgreSQL.
#define KORAVEL_GIVE(NEW_ID)                                                                                           \
    "INSERT INTO care_records (id, farm_id, kind, type_id, animal_id, given_date, next_due_date, created_at) "         \
    "SELECT " NEW_ID ", :farm_id, :kind, :type_id, a.id, :day, :next_due, :now" KORAVEL_TARGET_WHERE                   \
    "AND NOT " KORAVEL_ALREADY_GIVEN
    auto st = db.prepare(
        {KORAVEL_GIVE("lower(hex(randomblob(16)))"), KORAVEL_GIVE("replace(gen_random_uuid()::text, '-', '')")});
#undef KORAVEL_GIVE
    _bindCutoff(st, clock);
    st.bind("farm_id", farmId).bind("target", target).bind("type_id", typeId).bind("day", day);
    st.bind("kind", kind).bind("next_due", nextDue).bind("now", now);
    st.run();
    return db.changes();
}

}  // namespace koravel::store::herd

namespace koravel::store::herd {

// Expects the key already folded, the way _bindFields stores it; the raw tag could miss a match.
// Animals of any status count as holding their tag.
bool earTagTaken(db::Connection& db, const std::string& farmId, const std::string& earTagKey)
{
    auto st = db.prepare("SELECT 1 FROM animals WHERE farm_id = :farm_id AND ear_tag_key = :key");
    st.bind("farm_id", farmId).bind("key", earTagKey);
    return st.step();
}

// For edits: the animal's own row is left out, so saving it with an unchanged number is not a
// clash. The key must be folded, as for earTagTaken.
bool animalNoTakenByOther(db::Connection& db, const std::string& farmId, const std::string& animalNoKey,
                          const std::string& exceptId)
{
    auto st =
        db.prepare("SELECT 1 FROM animals WHERE farm_id = :farm_id AND animal_no_key = :key AND id <> :except_id");
    st.bind("farm_id", farmId).bind("key", animalNoKey).bind("except_id", exceptId);
    return st.step();
}

bool earTagTakenByOther(db::Connection& db, const std::string& farmId, const std::string& earTagKey,
                        const std::string& exceptId)
{
    auto st = db.prepare("SELECT 1 FROM animals WHERE farm_id = :farm_id AND ear_tag_key = :key AND id <> :except_id");
    st.bind("farm_id", farmId).bind("key", earTagKey).bind("except_id", exceptId);
    return st.step();
}

namespace {

// Derives both search keys from the texts written beside them, so insert and update keep them in
// step. The list search and the taken checks compare only these keys. A new entered field has to
// be added here, in both statements and in _readFields with its two SELECTs.
void _bindFields(db::Stmt& st, const AnimalFields& f)
{
    st.bind("animal_no", f.animalNo).bind("animal_no_key", text::fold(f.animalNo));
    st.bind("ear_tag_no", f.earTagNo).bind("ear_tag_key", text::fold(f.earTagNo)).bind("farm_no", f.farmNo);
    st.bind("birth_date", f.birthDate).bind("gender", f.gender).bind("purpose", f.purpose);
    st.bind("magnet_applied", f.magnetApplied).bind("magnet_applied_at", f.magnetAppliedAt);
    st.bind("status", f.status).bind("status_changed_at", f.statusChangedAt).bind("mother_id", f.motherId);
}

}  // namespace

// The calving count, dry-off date, expected calving and pregnancy event are not in the list, so a
// new row takes the table's defaults for them until setReproduction runs.
void insertAnimal(db::Connection& db, const std::string& id, const std::string& farmId, const AnimalFields& f,
                  const std::string& now)
{
    auto st = db.prepare(
        "INSERT INTO animals (id, farm_id, animal_no, animal_no_key, ear_tag_no, ear_tag_key, farm_no, birth_date, "
        "gender, purpose, magnet_applied, magnet_applied_at, status, status_changed_at, mother_id, created_at, "
        "updated_at) VALUES (:id, :farm_id, :animal_no, :animal_no_key, :ear_tag_no, :ear_tag_key, :farm_no, "
        ":birth_date, :gender, :purpose, :magnet_applied, :magnet_applied_at, :status, :status_changed_at, "
        ":mother_id, :now, :now)");
    st.bind("id", id).bind("farm_id", farmId);
    _bindFields(st, f);
    st.bind("now", now);
    st.run();
}

// Overwrites all the entered fields, and an unset optional clears its column. To change one field,
// start from the values animalFields() returns. The row is picked by id alone, so its farm has to
// be settled beforehand.
void updateAnimal(db::Connection& db, const std::string& id, const AnimalFields& f, const std::string& now)
{
    auto st = db.prepare(
        "UPDATE animals SET animal_no = :animal_no, animal_no_key = :animal_no_key, ear_tag_no = :ear_tag_no, "
        "ear_tag_key = :ear_tag_key, farm_no = :farm_no, birth_date = :birth_date, gender = :gender, "
        "purpose = :purpose, magnet_applied = :magnet_applied, magnet_applied_at = :magnet_applied_at, "
        "status = :status, status_changed_at = :status_changed_at, mother_id = :mother_id, "
        "updated_at = :now WHERE id = :id");
    _bindFields(st, f);
    st.bind("now", now).bind("id", id);
    st.run();
}

namespace {

// Shared by farmAnimals and animalFields, whose SELECT lists must both keep these eleven columns
// first and in this order.
AnimalFields _readFields(const db::Stmt& st)
{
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

}  // namespace

std::vector<std::pair<std::string, AnimalFields>> farmAnimals(db::Connection& db, const std::string& farmId)
{
    // The id comes last, at 11, so that the positions _readFields uses stay the same. No order is
    // requested, so callers must not rely on one.
    auto st = db.prepare(
        "SELECT animal_no, ear_tag_no, farm_no, birth_date, gender, purpose, magnet_applied, magnet_applied_at, "
        "status, status_changed_at, mother_id, id FROM animals WHERE farm_id = :farm_id");
    st.bind("farm_id", farmId);
    std::vector<std::pair<std::string, AnimalFields>> out;
    while (st.step()) out.emplace_back(st.text(11), _readFields(st));
    return out;
}

// Returns the stored values without the derived ones, so it needs no Clock, unlike animal().
std::optional<AnimalFields> animalFields(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare(
        "SELECT animal_no, ear_tag_no, farm_no, birth_date, gender, purpose, magnet_applied, magnet_applied_at, "
        "status, status_changed_at, mother_id FROM animals WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return _readFields(st);
}

Json offspring(db::Connection& db, const std::string& farmId, const std::string& id)
{
    // Calves with a known birth date come first, oldest to youngest, and the undated ones last.
    // The IS NULL term is needed because SQLite sorts NULL first and PostgreSQL sorts it last.
    auto st = db.prepare("SELECT id, animal_no, ear_tag_no, gender, birth_date, status FROM animals "
                         "WHERE mother_id = :id AND farm_id = :farm_id "
                         "ORDER BY birth_date IS NULL, birth_date, length(animal_no), animal_no, id");
    st.bind("id", id).bind("farm_id", farmId);
    Json out = Json::array();
    while (st.step()) {
        out.push_back(Json{{"id", st.text(0)},
                           {"animalNo", st.text(1)},
                           {"earTagNo", st.text(2)},
                           {"gender", _nullable(st.optText(3))},
                           {"birthDate", _nullable(st.optText(4))},
                           {"status", st.text(5)}});
    }
    return out;
}

bool hasOffspring(db::Connection& db, const std::string& id)
{
    auto st = db.prepare("SELECT 1 FROM animals WHERE mother_id = :id LIMIT 1");
    st.bind("id", id);
    return st.step();
}

// Walks down from the ancestor, one generation of calves per round, then looks for the candidate.
// If A is the mother of B and B of C, the line from A is B, then C, so C descends from A. The
// ancestor itself is not in the line unless there is a loop, so a caller that refuses an animal as
// its own mother must compare the two ids separately.
bool descendsFrom(db::Connection& db, const std::string& candidate, const std::string& ancestor)
{
    // UNION (not UNION ALL) ends the walk even over a loop stored before loops were refused.
    auto st = db.prepare("WITH RECURSIVE line(id) AS (SELECT id FROM animals WHERE mother_id = :ancestor "
                         "UNION SELECT a.id FROM animals a JOIN line l ON a.mother_id = l.id) "
                         "SELECT 1 FROM line WHERE id = :candidate LIMIT 1");
    st.bind("ancestor", ancestor).bind("candidate", candidate);
    return st.step();
}

// Sets all four values together, and an unset optional clears its column: without a dry-off date
// the animal is no longer dry. A count above 0 turns a grown heifer into a breeding cow at the
// next read. The two dates have the same type, so swapping them would still compile. updated_at is
// left as it is.
void setReproduction(db::Connection& db, const std::string& animalId, std::int64_t calvings,
                     const std::optional<std::string>& dryOffDate, const std::optional<std::string>& calvingDate,
                     const std::optional<std::string>& pregnancyEventId)
{
    auto st = db.prepare(
        "UPDATE animals SET calving_count = :calvings, dry_off_date = :dry_off, expected_calving_date = :calving, "
        "pregnancy_event_id = :event_id WHERE id = :animal_id");
    st.bind("calvings", calvings).bind("dry_off", dryOffDate).bind("calving", calvingDate);
    st.bind("event_id", pregnancyEventId).bind("animal_id", animalId);
    st.run();
}

}  // namespace koravel::store::herd
