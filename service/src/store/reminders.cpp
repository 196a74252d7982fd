/*
 * Reads from the database what farms are to be reminded of, and stores the notifications that come
 * of it. The SQL is pasted together from string literals: for care, breeding and withdrawal one
 * FROM/WHERE macro serves both the query for a single farm's rows and the one in farmsWithDue that
 * lists the farms worth visiting. The keys made in SQL leave with the rows and come back as the
 * notes' keys in insertNotifications, whose dedupe_key column the next read searches to leave out
 * what is done. The queries whose names end in Ahead look at no notifications at all.
 */
#include "store/reminders.h"

#include "store/withdrawal_sql.h"

#include <set>

namespace koravel::store::reminders {

namespace {

// FARM names the farm: the bound :farm_id, or a column when every farm is looked at at once.
#define KORAVEL_NOT_RAISED_IN(FARM, key)                                                                               \
    "NOT EXISTS (SELECT 1 FROM notifications x WHERE x.farm_id = " FARM " AND x.dedupe_key = " key ")"
// The one-farm form. The pregnancy query selects it as a column, so its truth value is read as a
// number there instead of filtering the row.
#define KORAVEL_NOT_RAISED(key) KORAVEL_NOT_RAISED_IN(":farm_id", key)

// :farm_id, :today, :lead_days (the default lead days), :stale_before (the stale bound), :only (the one
// record). The check of what is raised comes first: one lookup in an index, it ends the work on a row
// that is done (most rows, most times), before the joins and the search for a later application.
#define KORAVEL_CARE_KEY                                                                                               \
    "(CASE r.kind WHEN 'VACCINE' THEN 'VACCINE_DUE' ELSE 'VITAMIN_DUE' END) || ':' || r.id || ':' || r.next_due_date"
// SCOPE: the farm's own rows ("r.farm_id = :farm_id AND ") or every farm's (""); FARM as above.
#define KORAVEL_CARE_FROM(only, SCOPE, FARM, DUE_BOUND)                                                                \
    "FROM care_records r JOIN care_types t ON t.id = r.type_id JOIN animals a ON a.id = r.animal_id "                  \
    "WHERE " only SCOPE "r.next_due_date >= :stale_before AND " KORAVEL_NOT_RAISED_IN(FARM, KORAVEL_CARE_KEY) " "     \
    "AND a.status = 'ALIVE' AND r.next_due_date <= " DUE_BOUND " "                                                     \
    "AND NOT EXISTS (SELECT 1 FROM care_records n WHERE n.type_id = r.type_id AND n.animal_id = r.animal_id "          \
    "AND (n.given_date > r.given_date OR (n.given_date = r.given_date AND n.id > r.id)))"
// The columns are read by position in careDue, with the key last. `only` is pasted in as a literal
// that ends in "AND ", or is empty. A later application of the same type hides an earlier one even
// when the later has no next due day, because the search for it does not look at that column.
#define KORAVEL_CARE_SQL(only, DUE_BOUND)                                                                              \
    "SELECT r.id, r.kind, r.animal_id, a.animal_no, a.ear_tag_no, t.name, r.next_due_date, " KORAVEL_CARE_KEY " "      \
    KORAVEL_CARE_FROM(only, "r.farm_id = :farm_id AND ", ":farm_id", DUE_BOUND)
// With an empty SCOPE and the row's own farm column in the raised check, this text has no :farm_id
// to bind.
#define KORAVEL_CARE_FARMS_SQL(DUE_BOUND) "SELECT DISTINCT r.farm_id " KORAVEL_CARE_FROM("", "", "r.farm_id", DUE_BOUND)

// :farm_id, :stale_before (the stale bound), :only (the one animal). Both reminders of a pregnancy come
// with their keys and whether each is raised already.
#define KORAVEL_DRY_OFF_KEY "'DRY_OFF:' || coalesce(a.pregnancy_event_id, '') || ':' || a.dry_off_date"
// The coalesce matters: in SQL a NULL joined to text gives NULL, no stored key equals NULL, and
// the reminder would look unraised on every run. The day is part of the key, so a pregnancy whose
// expected day moves gets a new key and can be raised again.
#define KORAVEL_CALVING_KEY "'CALVING_DUE:' || coalesce(a.pregnancy_event_id, '') || ':' || a.expected_calving_date"
#define KORAVEL_DRY_OFF_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_DRY_OFF_KEY)
#define KORAVEL_CALVING_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_CALVING_KEY)
// Unlike the other sources, rows already raised are not filtered out: one row carries two
// reminders, and either may be open while the other is done. Columns 7 and 9 hold those two
// answers. There is no upper bound on the days either, so pregnancies far from calving come back
// too.
#define KORAVEL_PREGNANCY_SQL(only)                                                                                    \
    "SELECT a.id, a.animal_no, a.ear_tag_no, a.dry_off_date, a.expected_calving_date, a.pregnancy_event_id, "          \
    "" KORAVEL_DRY_OFF_KEY ", " KORAVEL_DRY_OFF_NOT_RAISED ", "                                                        \
    "" KORAVEL_CALVING_KEY ", " KORAVEL_CALVING_NOT_RAISED " "                                                         \
    "FROM animals a WHERE " only                                                                                       \
    "a.farm_id = :farm_id AND a.status = 'ALIVE' AND a.expected_calving_date IS NOT NULL "                             \
    "AND a.expected_calving_date >= :stale_before"

// :farm_id, :stale_before (the stale bound), :birth_days and :insemination_days (days from a birth, from
// an insemination), :only (the one event).
// The dialects differ in day arithmetic only.
#define KORAVEL_LEAD "CASE WHEN t.reminder_interval_days > 0 THEN t.reminder_interval_days ELSE :lead_days END"
// printf makes the modifier that SQLite's date() wants: 7 lead days on 2024-03-01 give '+7 days'
// and the bound 2024-03-08. A type whose reminder days are NULL or 0 takes :lead_days, since
// neither is greater than 0.
#define KORAVEL_DUE_BOUND_SQLITE "date(:today, printf('+%d days', " KORAVEL_LEAD "))"
// In PostgreSQL a date plus an integer is a date that many days later. The casts settle the types
// of the bound values, which the addition needs.
#define KORAVEL_DUE_BOUND_PG "(CAST(:today AS date) + CAST(" KORAVEL_LEAD " AS integer))"
// Only BIRTH is singled out; an event of another type is counted with the insemination days.
#define KORAVEL_AFTER_EVENT "CASE WHEN e.event_type = 'BIRTH' THEN :birth_days ELSE :insemination_days END"
// The check day: an event on 2024-03-01 with 21 days gives 2024-03-22.
#define KORAVEL_BREEDING_DAY_SQLITE "date(e.event_date, printf('+%d days', " KORAVEL_AFTER_EVENT "))"
#define KORAVEL_BREEDING_DAY_PG "(e.event_date + CAST(" KORAVEL_AFTER_EVENT " AS integer))"
// The check day is in the key, so changing the event's date or the configured number of days makes
// a different key, and the check can be raised once more.
#define KORAVEL_BREEDING_KEY(DAY) "('BREEDING_CHECK:' || e.id || ':' || " DAY ")"
// The search for a later event takes every type, and created_seq decides between events of one
// day. So a confirmed insemination after a birth silences both: it fails the `confirmed` test
// itself, and the birth is no longer the latest event.
#define KORAVEL_BREEDING_FROM(only, SCOPE, FARM, DAY)                                                                 \
    "FROM reproductive_events e JOIN animals a ON a.id = e.animal_id "                                                 \
    "WHERE " only SCOPE "e.event_date >= :stale_before "                                                               \
    "AND (e.event_type = 'BIRTH' OR coalesce(e.confirmed, 0) = 0) AND "                                                \
    "" KORAVEL_NOT_RAISED_IN(FARM, KORAVEL_BREEDING_KEY(DAY)) " "                                                      \
    "AND a.status = 'ALIVE' AND NOT EXISTS (SELECT 1 FROM reproductive_events n WHERE n.animal_id = e.animal_id "      \
    "AND (n.event_date > e.event_date OR (n.event_date = e.event_date AND n.created_seq > e.created_seq)))"
// DAY is pasted in as the returned check day, in the key and in the raised check, so the three
// come from one expression. Pass the same dialect's DAY throughout.
#define KORAVEL_BREEDING_SQL(only, DAY)                                                                                \
    "SELECT e.id, e.animal_id, a.animal_no, a.ear_tag_no, e.event_type, e.event_date, e.confirmed, "                   \
    "" DAY ", " KORAVEL_BREEDING_KEY(DAY) " " KORAVEL_BREEDING_FROM(only, "e.farm_id = :farm_id AND ", ":farm_id", DAY)
// Every farm's, within the lead days (:check_from, :check_to: the bounds of the check day).
#define KORAVEL_BREEDING_FARMS_SQL(DAY)                                                                                \
    "SELECT DISTINCT e.farm_id " KORAVEL_BREEDING_FROM("", "", "e.farm_id", DAY) " "                                   \
    "AND " DAY " >= :check_from AND " DAY " <= :check_to"

// :farm_id, :today, :stale_before, :only (the one animal). The end is the latest over all the animal's
// treatments, so a treatment that ends while a longer one runs raises nothing.
#define KORAVEL_WITHDRAWAL_KEY "'MILK_WITHDRAWAL_END:' || a.id || ':' || w.last_day"
// SCOPE and `only` sit inside the grouped query, so the maximum is taken over just the rows
// wanted. With ends on 5 and 12 March, last_day is 12 March and the animal first appears on that
// day. Treatments with no milk withdrawal days are dropped before the grouping.
#define KORAVEL_WITHDRAWAL_FROM(only, SCOPE, FARM, END)                                                                \
    "FROM (SELECT t.animal_id, max(" END ") AS last_day FROM treatments t JOIN medicines m ON m.id = t.medicine_id "   \
    "WHERE " only SCOPE KORAVEL_MILK_DAYS " > 0 GROUP BY t.animal_id) w "                                              \
    "JOIN animals a ON a.id = w.animal_id WHERE a.status = 'ALIVE' AND w.last_day <= :today "                          \
    "AND w.last_day >= :stale_before AND " KORAVEL_NOT_RAISED_IN(FARM, KORAVEL_WITHDRAWAL_KEY)
// The inner SELECT finds the treatment that set the end by repeating the same END expression and
// days test as the grouping; if they differed, it might match nothing. When several treatments end
// on that day, the lowest id is taken. Both places use the aliases t and m, which the shared
// fragments are written against.
#define KORAVEL_WITHDRAWAL_SQL(only, END)                                                                              \
    "SELECT a.id, a.animal_no, a.ear_tag_no, w.last_day, (SELECT t.id FROM treatments t "                              \
    "JOIN medicines m ON m.id = t.medicine_id WHERE t.animal_id = a.id AND " KORAVEL_MILK_DAYS " > 0 "                 \
    "AND " END " = w.last_day ORDER BY t.id LIMIT 1), " KORAVEL_WITHDRAWAL_KEY " "                                     \
    KORAVEL_WITHDRAWAL_FROM(only, "t.farm_id = :farm_id AND ", ":farm_id", END)
// The farm comes from the animal here, as the grouped rows carry only the animal's id and the day.
#define KORAVEL_WITHDRAWAL_FARMS_SQL(END) "SELECT DISTINCT a.farm_id " KORAVEL_WITHDRAWAL_FROM("", "", "a.farm_id", END)

// Every farm's pregnancies with a reminder due and not raised: the windows of domain/reminders, as
// days (:dry_off_to, :calving_to) computed there.
#define KORAVEL_PREGNANCY_FARMS_SQL                                                                                    \
    "SELECT DISTINCT a.farm_id FROM animals a WHERE a.status = 'ALIVE' AND a.expected_calving_date IS NOT NULL "       \
    "AND a.expected_calving_date >= :stale_before AND ((a.dry_off_date <= :dry_off_to "                                \
    "AND a.dry_off_date >= :stale_before AND a.expected_calving_date >= :today "                                      \
    "AND " KORAVEL_NOT_RAISED_IN("a.farm_id", KORAVEL_DRY_OFF_KEY) ") "                                                \
    "OR (a.expected_calving_date <= :calving_to AND " KORAVEL_NOT_RAISED_IN("a.farm_id", KORAVEL_CALVING_KEY) "))"

}  // namespace

// Runs the care query for the farm, or for the one record `only` points to; null means the whole
// farm. The record still has to meet all the other conditions, so an empty result for it means
// that nothing is left to raise.
std::vector<CareDue> careDue(db::Connection& db, const std::string& farmId, const std::string& today,
                             int defaultLeadDays, const std::string& staleBefore, const std::string* only)
{
    // Each pair holds the SQLite text first and the PostgreSQL text second. The choice on `only`
    // picks between fixed texts, and the id itself is always bound, never pasted in.
    auto st = only
        ? db.prepare({KORAVEL_CARE_SQL("r.id = :only AND ", KORAVEL_DUE_BOUND_SQLITE),
                      KORAVEL_CARE_SQL("r.id = :only AND ", KORAVEL_DUE_BOUND_PG)})
        : db.prepare({KORAVEL_CARE_SQL("", KORAVEL_DUE_BOUND_SQLITE), KORAVEL_CARE_SQL("", KORAVEL_DUE_BOUND_PG)});
    st.bind("farm_id", farmId).bind("today", today).bind("lead_days", defaultLeadDays);
    st.bind("stale_before", staleBefore);
    // The placeholder exists only in the text chosen for a single record, so it is bound under the
    // same condition.
    if (only) st.bind("only", *only);
    std::vector<CareDue> out;
    while (st.step()) {
        // Filled by position: the order of the struct's fields, of the selected columns and of
        // these indexes must change together.
        out.push_back(
            CareDue{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), st.text(7)});
    }
    return out;
}

// One text serves both dialects, as no day is computed here. Rows come back even when both
// reminders were raised; the two Open flags tell the caller which are left.
std::vector<Pregnancy> pregnancies(db::Connection& db, const std::string& farmId, const std::string& staleBefore,
                                   const std::string* only)
{
    auto st = only ? db.prepare(KORAVEL_PREGNANCY_SQL("a.id = :only AND ")) : db.prepare(KORAVEL_PREGNANCY_SQL(""));
    st.bind("farm_id", farmId).bind("stale_before", staleBefore);
    if (only) st.bind("only", *only);
    std::vector<Pregnancy> out;
    while (st.step()) {
        // NOT EXISTS gives nonzero when no notification has the key, which is what Open means.
        out.push_back(Pregnancy{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6),
                                st.integer(7) != 0, st.text(8), st.integer(9) != 0});
    }
    return out;
}

// `staleBefore` is compared with the event's day, not with the check day, and nothing bounds the
// check day from above. The caller therefore also receives events whose check is still ahead and
// has to compare checkDate itself.
std::vector<BreedingEvent> breedingEvents(db::Connection& db, const std::string& farmId, const std::string& staleBefore,
                                          int birthDays, int inseminationDays, const std::string* only)
{
    auto st = only ? db.prepare({KORAVEL_BREEDING_SQL("e.id = :only AND ", KORAVEL_BREEDING_DAY_SQLITE),
                                 KORAVEL_BREEDING_SQL("e.id = :only AND ", KORAVEL_BREEDING_DAY_PG)})
                   : db.prepare({KORAVEL_BREEDING_SQL("", KORAVEL_BREEDING_DAY_SQLITE),
                                 KORAVEL_BREEDING_SQL("", KORAVEL_BREEDING_DAY_PG)});
    st.bind("farm_id", farmId).bind("stale_before", staleBefore);
    st.bind("birth_days", birthDays).bind("insemination_days", inseminationDays);
    if (only) st.bind("only", *only);
    std::vector<BreedingEvent> out;
    while (st.step()) {
        // `confirmed` stays optional so that a result not yet known (NULL) can be told from a
        // known failure (0).
        out.push_back(BreedingEvent{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                                    st.optInteger(6), st.text(7), st.text(8)});
    }
    return out;
}

// Here `only` is an animal's id, not a treatment's, because the end is worked out over all of that
// animal's treatments.
std::vector<MilkWithdrawalEnd> milkWithdrawalEnds(db::Connection& db, const std::string& farmId,
                                                  const std::string& today, const std::string& staleBefore,
                                                  const std::string* only)
{
    auto st = only ? db.prepare({KORAVEL_WITHDRAWAL_SQL("t.animal_id = :only AND ", KORAVEL_MILK_END_SQLITE),
                                 KORAVEL_WITHDRAWAL_SQL("t.animal_id = :only AND ", KORAVEL_MILK_END_PG)})
                   : db.prepare({KORAVEL_WITHDRAWAL_SQL("", KORAVEL_MILK_END_SQLITE),
                                 KORAVEL_WITHDRAWAL_SQL("", KORAVEL_MILK_END_PG)});
    st.bind("farm_id", farmId).bind("today", today).bind("stale_before", staleBefore);
    if (only) st.bind("only", *only);
    std::vector<MilkWithdrawalEnd> out;
    while (st.step())
        out.push_back(MilkWithdrawalEnd{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)});
    return out;
}

std::vector<std::string> farmsWithDue(db::Connection& db, const DueWindow& w)
{
    // A farm may turn up in several of the four queries; the set keeps it once and also puts the
    // result in order.
    std::set<std::string> farms;
    auto collect = [&](db::Stmt& st) {
        while (st.step()) farms.insert(st.text(0));
    };
    {
        // Each query has its own block, so its statement is gone before the next one is prepared.
        auto st = db.prepare(
            {KORAVEL_CARE_FARMS_SQL(KORAVEL_DUE_BOUND_SQLITE), KORAVEL_CARE_FARMS_SQL(KORAVEL_DUE_BOUND_PG)});
        st.bind("today", w.today).bind("lead_days", w.defaultCareLeadDays).bind("stale_before", w.staleBefore);
        collect(st);
    }
    {
        // The two halves differ in how long they last: a dry-off reminder ends once the expected
        // calving day is before today, while a calving reminder goes on until that day falls
        // behind staleBefore.
        auto st = db.prepare(KORAVEL_PREGNANCY_FARMS_SQL);
        st.bind("today", w.today).bind("stale_before", w.staleBefore);
        st.bind("dry_off_to", w.dryOffTo).bind("calving_to", w.calvingTo);
        collect(st);
    }
    {
        auto st = db.prepare({KORAVEL_BREEDING_FARMS_SQL(KORAVEL_BREEDING_DAY_SQLITE),
                              KORAVEL_BREEDING_FARMS_SQL(KORAVEL_BREEDING_DAY_PG)});
        // This query needs an older bound than the others, because it is compared with event days.
        // With 60 birth days, a birth on 1 March is checked on 30 April, so the bound has to reach
        // back over those 60 days.
        st.bind("stale_before", w.breedingStaleBefore);
        st.bind("birth_days", w.birthDays).bind("insemination_days", w.inseminationDays);
        // These bounds apply to the computed check day, and both ends are included.
        st.bind("check_from", w.checkFrom).bind("check_to", w.checkTo);
        collect(st);
    }
    {
        auto st = db.prepare(
            {KORAVEL_WITHDRAWAL_FARMS_SQL(KORAVEL_MILK_END_SQLITE), KORAVEL_WITHDRAWAL_FARMS_SQL(KORAVEL_MILK_END_PG)});
        st.bind("today", w.today).bind("stale_before", w.staleBefore);
        collect(st);
    }
    return {farms.begin(), farms.end()};
}

namespace {

// Seven values per note and two shared ones make 226 bound values in a full batch (32 × 7 + 2). A
// new column raises that number 32 times over, which counts against the database's limit on
// parameters.
constexpr size_t kNotesPerInsert = 32;

// "INSERT ... VALUES (:id0, :farm_id, :type0, ..., :now), ..." for `rows` notes; a note raised
// meanwhile (same farm and key) is left as it is.
std::string _insertSql(size_t rows)
{
    std::string sql = "INSERT INTO notifications (id, farm_id, type, title, body, reference_id, animal_id, "
                      "dedupe_key, created_at) VALUES ";
    for (size_t r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        // Row 1 becomes ", (:id1, :farm_id, :type1, ...". The farm and the time carry no number,
        // so a single bind serves every row.
        sql += (r ? ", (" : "(") + (":id" + n) + ", :farm_id, :type" + n + ", :title" + n + ", :body" + n +
            ", :reference" + n + ", :animal" + n + ", :key" + n + ", :now)";
    }
    // No conflict target is named, so a clash on any unique constraint skips the row, and the
    // other rows of the batch still go in.
    return sql + " ON CONFLICT DO NOTHING";
}

}  // namespace

// Writes full batches first and the rest one by one: 70 notes take two inserts of 32 and six of
// one. An empty list runs nothing and returns 0. No transaction is opened here, so whether the
// batches stand or fall together is up to the caller.
int insertNotifications(db::Connection& db, const std::string& farmId, const std::vector<NewNotification>& notes,
                        const std::string& now)
{
    // Built on the first call and kept, so only two different texts are ever prepared, whatever
    // the number of notes.
    static const std::string batchSql = _insertSql(kNotesPerInsert), oneSql = _insertSql(1);
    int raised = 0;
    size_t i = 0;
    while (i < notes.size()) {
        const bool batch = notes.size() - i >= kNotesPerInsert;
        const size_t rows = batch ? kNotesPerInsert : 1;
        auto st = db.prepare(batch ? batchSql.c_str() : oneSql.c_str());
        st.bind("farm_id", farmId).bind("now", now);
        for (size_t r = 0; r < rows; ++r) {
            const NewNotification& note = notes[i + r];
            // The numbering restarts at 0 for each statement and must match the names _insertSql
            // writes.
            const std::string n = std::to_string(r);
            st.bind("id" + n, note.id).bind("type" + n, note.type).bind("title" + n, note.title);
            st.bind("body" + n, note.body).bind("reference" + n, note.referenceId).bind("animal" + n, note.animalId);
            st.bind("key" + n, note.key);
        }
        st.run();
        // Read right after each run, since the count belongs to the latest statement. Skipped
        // notes are not in it, so the total can be less than notes.size().
        raised += static_cast<int>(db.changes());
        i += rows;
    }
    return raised;
}

// No lead days are applied: the range is taken as given, and reminderDays goes out for the caller
// to use, with NULL turned into 0. Rows are ordered by due day, so `limit` cuts off the farthest
// ones.
std::vector<CareAhead> careAhead(db::Connection& db, const std::string& farmId, const std::string& from,
                                 const std::string& to, int limit)
{
    auto st = db.prepare(
        "SELECT r.animal_id, a.animal_no, r.kind, r.type_id, t.name, r.next_due_date, "
        "coalesce(t.reminder_interval_days, 0) FROM care_records r JOIN care_types t ON t.id = r.type_id "
        "JOIN animals a ON a.id = r.animal_id WHERE r.farm_id = :farm_id AND a.status = 'ALIVE' "
        "AND r.next_due_date >= :from AND r.next_due_date <= :to "
        "AND NOT EXISTS (SELECT 1 FROM care_records n WHERE n.type_id = r.type_id AND n.animal_id = r.animal_id "
        "AND (n.given_date > r.given_date OR (n.given_date = r.given_date AND n.id > r.id))) "
        "ORDER BY r.next_due_date, r.id LIMIT :limit");
    st.bind("farm_id", farmId).bind("from", from).bind("to", to).bind("limit", limit);
    std::vector<CareAhead> out;
    while (st.step())
        out.push_back(CareAhead{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.integer(6)});
    return out;
}

// One day within reach is enough, so the other may lie outside the range. For 1 to 31 March, a
// dry-off on 20 March brings in a calving on 19 May, and a dry-off before 1 March also passes, as
// only the calving day is held to `from`.
std::vector<PregnancyAhead> pregnanciesAhead(db::Connection& db, const std::string& farmId, const std::string& from,
                                             const std::string& to, int limit)
{
    auto st = db.prepare(
        "SELECT a.id, a.animal_no, a.dry_off_date, a.expected_calving_date, "
        "coalesce(a.pregnancy_event_id, '') FROM animals a WHERE a.farm_id = :farm_id AND a.status = 'ALIVE' "
        "AND a.expected_calving_date IS NOT NULL AND a.expected_calving_date >= :from "
        "AND (a.dry_off_date <= :to OR a.expected_calving_date <= :to) "
        "ORDER BY a.expected_calving_date, a.id LIMIT :limit");
    st.bind("farm_id", farmId).bind("from", from).bind("to", to).bind("limit", limit);
    std::vector<PregnancyAhead> out;
    while (st.step()) out.push_back(PregnancyAhead{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
    return out;
}

// Returns the event's own day and no check day; `since` is compared with that event day. The
// oldest events come first and are the ones kept when `limit` cuts.
std::vector<BreedingAhead> breedingAhead(db::Connection& db, const std::string& farmId, const std::string& since,
                                         int limit)
{
    // An unknown result is turned into -1 so that it stays apart from 0: NULL gives failed =
    // false, and 0 gives failed = true.
    auto st = db.prepare(
        "SELECT e.id, e.animal_id, a.animal_no, e.event_type, e.event_date, coalesce(e.confirmed, -1) "
        "FROM reproductive_events e JOIN animals a ON a.id = e.animal_id "
        "WHERE e.farm_id = :farm_id AND e.event_date >= :since AND a.status = 'ALIVE' "
        "AND (e.event_type = 'BIRTH' OR coalesce(e.confirmed, 0) = 0) "
        "AND NOT EXISTS (SELECT 1 FROM reproductive_events n WHERE n.animal_id = e.animal_id "
        "AND (n.event_date > e.event_date OR (n.event_date = e.event_date AND n.created_seq > e.created_seq))) "
        "ORDER BY e.event_date, e.id LIMIT :limit");
    st.bind("farm_id", farmId).bind("since", since).bind("limit", limit);
    std::vector<BreedingAhead> out;
    while (st.step())
        out.push_back(BreedingAhead{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.integer(5) == 0});
    return out;
}

}  // namespace koravel::store::reminders
