#include "domain/reminders.h"

#include "auth/crypto.h"
#include "domain/reproduction.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace koravel::reminders {

namespace {

// Source rows raised in one write: a few milliseconds of the lock, so another farm's write that comes
// meanwhile waits only that long (a raise of thousands, such as a farm's first read, takes many).
constexpr size_t kRowsPerWrite = 100;
constexpr std::chrono::steady_clock::duration kMaxPause = std::chrono::milliseconds(20);
constexpr size_t kNotesPerInsert = 32;

enum class Source { Care, Pregnancy, Breeding };

struct Note {
    Source source;
    std::string sourceId;  // the care record, the pregnant animal, the reproductive event
    std::string type, title, body, referenceId, animalId, key;
};

// Each source is read for the whole farm, or for one of its rows (`only`, while raising under the
// write lock). The queries leave out reminders raised already: the dedupe key is made here in SQL and
// nowhere else, so the check and the stored key cannot differ.
#define KORAVEL_NOT_RAISED(key)                                                                                        \
    "NOT EXISTS (SELECT 1 FROM notifications x WHERE x.farm_id = :farm_id AND x.dedupe_key = " key ")"

// :farm_id, :today, :lead_days (the default lead days), :stale_before (the stale bound), :only (the one
// record). The check of what is
// raised comes first: one lookup in an index, it ends the work on a row that is done (most rows, most
// times), before the joins and the search for a later application.
#define KORAVEL_CARE_KEY                                                                                               \
    "(CASE r.kind WHEN 'VACCINE' THEN 'VACCINE_DUE' ELSE 'VITAMIN_DUE' END) || ':' || r.id || ':' || r.next_due_date"
#define KORAVEL_CARE_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_CARE_KEY)
#define KORAVEL_CARE_SQL(only, DUE_BOUND)                                                                              \
    "SELECT r.id, r.kind, r.animal_id, a.animal_no, a.ear_tag_no, t.name, r.next_due_date, " KORAVEL_CARE_KEY " "      \
    "FROM care_records r JOIN care_types t ON t.id = r.type_id JOIN animals a ON a.id = r.animal_id "                  \
    "WHERE " only "r.farm_id = :farm_id AND r.next_due_date >= :stale_before AND " KORAVEL_CARE_NOT_RAISED " "         \
    "AND a.status = 'ALIVE' AND r.next_due_date <= " DUE_BOUND " "                                                     \
    "AND NOT EXISTS (SELECT 1 FROM care_records n WHERE n.type_id = r.type_id AND n.animal_id = r.animal_id "          \
    "AND (n.given_date > r.given_date OR (n.given_date = r.given_date AND n.id > r.id)))"

// :farm_id, :stale_before (the stale bound), :only (the one animal). Both reminders of a pregnancy come
// with their keys and
// whether each is raised already.
#define KORAVEL_DRY_OFF_KEY "'DRY_OFF:' || coalesce(a.pregnancy_event_id, '') || ':' || a.dry_off_date"
#define KORAVEL_CALVING_KEY "'CALVING_DUE:' || coalesce(a.pregnancy_event_id, '') || ':' || a.expected_calving_date"
#define KORAVEL_DRY_OFF_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_DRY_OFF_KEY)
#define KORAVEL_CALVING_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_CALVING_KEY)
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
#define KORAVEL_DUE_BOUND_SQLITE "date(:today, printf('+%d days', " KORAVEL_LEAD "))"
#define KORAVEL_DUE_BOUND_PG "(CAST(:today AS date) + CAST(" KORAVEL_LEAD " AS integer))"
#define KORAVEL_AFTER_EVENT "CASE WHEN e.event_type = 'BIRTH' THEN :birth_days ELSE :insemination_days END"
#define KORAVEL_BREEDING_DAY_SQLITE "date(e.event_date, printf('+%d days', " KORAVEL_AFTER_EVENT "))"
#define KORAVEL_BREEDING_DAY_PG "(e.event_date + CAST(" KORAVEL_AFTER_EVENT " AS integer))"
#define KORAVEL_BREEDING_KEY(DAY) "('BREEDING_CHECK:' || e.id || ':' || " DAY ")"
#define KORAVEL_BREEDING_NOT_RAISED(DAY) KORAVEL_NOT_RAISED(KORAVEL_BREEDING_KEY(DAY))
#define KORAVEL_BREEDING_SQL(only, DAY)                                                                                \
    "SELECT e.id, e.animal_id, a.animal_no, a.ear_tag_no, e.event_type, e.event_date, e.confirmed, "                   \
    "" DAY ", " KORAVEL_BREEDING_KEY(                                                                                  \
        DAY) " "                                                                                                       \
             "FROM reproductive_events e JOIN animals a ON a.id = e.animal_id "                                        \
             "WHERE " only "e.farm_id = :farm_id AND e.event_date >= :stale_before "                                   \
             "AND (e.event_type = 'BIRTH' OR coalesce(e.confirmed, 0) = 0) AND " KORAVEL_BREEDING_NOT_RAISED(          \
                 DAY) " "                                                                                              \
                      "AND a.status = 'ALIVE' AND NOT EXISTS (SELECT 1 FROM reproductive_events n WHERE n.animal_id "  \
                      "= e.animal_id "                                                                                 \
                      "AND (n.event_date > e.event_date OR (n.event_date = e.event_date AND n.created_seq > "          \
                      "e.created_seq)))"

std::string _who(const std::string& animalNo, const std::string& earTagNo)
{
    return "Hayvan No: " + animalNo + " / Küpe No: " + earTagNo;
}

void _care(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
           std::vector<Note>& out)
{
    // The latest application of each type per living animal whose next due day is near.
    auto st = only
        ? c.prepare({KORAVEL_CARE_SQL("r.id = :only AND ", KORAVEL_DUE_BOUND_SQLITE),
                     KORAVEL_CARE_SQL("r.id = :only AND ", KORAVEL_DUE_BOUND_PG)})
        : c.prepare({KORAVEL_CARE_SQL("", KORAVEL_DUE_BOUND_SQLITE), KORAVEL_CARE_SQL("", KORAVEL_DUE_BOUND_PG)});
    st.bind("farm_id", farmId).bind("today", today.iso()).bind("lead_days", kDefaultCareLeadDays);
    st.bind("stale_before", today.plusDays(-kStaleAfterDays).iso());
    if (only) st.bind("only", *only);
    while (st.step()) {
        const bool vaccine = st.text(1) == "VACCINE";
        const std::string name = st.text(5);
        const auto dueDay = Date::parse(st.text(6));
        if (!dueDay) continue;  // a stored day the parser refuses (written before days were bounded)
        const Date due = *dueDay;
        Note n;
        n.source = Source::Care;
        n.sourceId = st.text(0);
        n.type = vaccine ? "VACCINE_DUE" : "VITAMIN_DUE";
        n.key = st.text(7);
        n.referenceId = st.text(0);
        n.animalId = st.text(2);
        n.title = (vaccine ? "Aşı zamanı: " : "Vitamin zamanı: ") + name;
        n.body = _who(st.text(3), st.text(4)) + " — " + name + (vaccine ? " aşısı " : " vitamini ") + due.tr() +
            (due < today ? " tarihinde yapılmalıydı; gecikti." : " tarihinde yapılmalı.");
        out.push_back(std::move(n));
    }
}

void _pregnancy(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
                std::vector<Note>& out)
{
    auto st = only ? c.prepare(KORAVEL_PREGNANCY_SQL("a.id = :only AND ")) : c.prepare(KORAVEL_PREGNANCY_SQL(""));
    st.bind("farm_id", farmId).bind("stale_before", today.plusDays(-kStaleAfterDays).iso());
    if (only) st.bind("only", *only);
    while (st.step()) {
        const auto dryOffDay = Date::parse(st.text(3));
        const auto calvingDay = Date::parse(st.text(4));
        if (!dryOffDay || !calvingDay) continue;
        const Date dryOff = *dryOffDay, calving = *calvingDay;
        const std::string who = _who(st.text(1), st.text(2));
        if (st.integer(7) != 0 && dryOff <= today.plusDays(kDryOffLeadDays) && today <= calving &&
            today.plusDays(-kStaleAfterDays) <= dryOff) {
            out.push_back(
                Note{Source::Pregnancy, st.text(0), "DRY_OFF", "Kuruya çıkarma zamanı",
                     who + " — " + dryOff.tr() + " tarihinde kuruya çıkarılmalı. Beklenen doğum: " + calving.tr() + ".",
                     st.text(5), st.text(0), st.text(6)});
        }
        if (st.integer(9) != 0 && calving <= today.plusDays(kCalvingLeadDays)) {
            out.push_back(Note{Source::Pregnancy, st.text(0), "CALVING_DUE", "Doğum yaklaşıyor",
                               who + " — beklenen doğum tarihi " + calving.tr() + ".", st.text(5), st.text(0),
                               st.text(8)});
        }
    }
}

void _breeding(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
               std::vector<Note>& out)
{
    // The latest event of each living animal: an insemination not known to have taken, or a birth.
    auto st = only ? c.prepare({KORAVEL_BREEDING_SQL("e.id = :only AND ", KORAVEL_BREEDING_DAY_SQLITE),
                                KORAVEL_BREEDING_SQL("e.id = :only AND ", KORAVEL_BREEDING_DAY_PG)})
                   : c.prepare({KORAVEL_BREEDING_SQL("", KORAVEL_BREEDING_DAY_SQLITE),
                                KORAVEL_BREEDING_SQL("", KORAVEL_BREEDING_DAY_PG)});
    st.bind("farm_id", farmId)
        .bind("stale_before", today.plusDays(-(kStaleAfterDays + reproduction::kRebreedAfterBirth)).iso());
    st.bind("birth_days", reproduction::kRebreedAfterBirth).bind("insemination_days", reproduction::kHeatCycleDays);
    if (only) st.bind("only", *only);
    while (st.step()) {
        const bool birth = st.text(4) == "BIRTH";
        const auto eventDay = Date::parse(st.text(5));
        const auto targetDay = Date::parse(st.text(7));
        if (!eventDay || !targetDay) continue;
        const Date eventDate = *eventDay, target = *targetDay;
        const bool failed = !st.isNull(6) && st.integer(6) == 0;
        if (target > today.plusDays(kBreedingLeadDays) || target < today.plusDays(-kStaleAfterDays)) continue;
        const std::string who = _who(st.text(2), st.text(3));
        Note n;
        n.source = Source::Breeding;
        n.sourceId = st.text(0);
        n.type = "BREEDING_CHECK";
        n.referenceId = st.text(0);
        n.animalId = st.text(1);
        n.key = st.text(8);
        if (birth) {
            n.title = "Tohumlama zamanı";
            n.body = who + " — " + eventDate.tr() + " tarihli doğumdan sonra " + target.tr() +
                " itibarıyla yeniden tohumlanabilir.";
        } else if (failed) {
            n.title = "Tekrar kızgınlık bekleniyor";
            n.body = who + " — " + eventDate.tr() + " tarihli tohumlama tutmadı; " + target.tr() +
                " civarında tekrar kızgınlık beklenir.";
        } else {
            n.title = "Kızgınlık kontrolü";
            n.body = who + " — " + eventDate.tr() + " tarihli tohumlama tutmadıysa " + target.tr() +
                " civarında tekrar kızgınlık görülür; kontrol edin.";
        }
        out.push_back(std::move(n));
    }
}

void _collect(db::Connection& c, Source source, const std::string& farmId, const Date& today, const std::string* only,
              std::vector<Note>& out)
{
    switch (source) {
    case Source::Care:
        return _care(c, farmId, today, only, out);
    case Source::Pregnancy:
        return _pregnancy(c, farmId, today, only, out);
    case Source::Breeding:
        return _breeding(c, farmId, today, only, out);
    }
}

// "INSERT ... VALUES (:id0, :farm_id, :type0, ..., :now), ..." for `rows` notes; a note raised
// meanwhile (same farm and key) is left as it is.
std::string _insertSql(size_t rows)
{
    std::string sql = "INSERT INTO notifications (id, farm_id, type, title, body, reference_id, animal_id, "
                      "dedupe_key, created_at) VALUES ";
    for (size_t r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        sql += (r ? ", (" : "(") + (":id" + n) + ", :farm_id, :type" + n + ", :title" + n + ", :body" + n +
            ", :reference" + n + ", :animal" + n + ", :key" + n + ", :now)";
    }
    return sql + " ON CONFLICT DO NOTHING";
}

int _insert(db::Connection& c, const std::string& farmId, const std::vector<Note>& notes, const std::string& now)
{
    static const std::string batchSql = _insertSql(kNotesPerInsert), oneSql = _insertSql(1);
    int raised = 0;
    size_t i = 0;
    while (i < notes.size()) {
        const bool batch = notes.size() - i >= kNotesPerInsert;
        const size_t rows = batch ? kNotesPerInsert : 1;
        auto st = c.prepare(batch ? batchSql.c_str() : oneSql.c_str());
        st.bind("farm_id", farmId).bind("now", now);
        for (size_t r = 0; r < rows; ++r) {
            const Note& note = notes[i + r];
            const std::string n = std::to_string(r);
            st.bind("id" + n, crypto::randomHex(16)).bind("type" + n, note.type).bind("title" + n, note.title);
            st.bind("body" + n, note.body).bind("reference" + n, note.referenceId).bind("animal" + n, note.animalId);
            st.bind("key" + n, note.key);
        }
        st.run();
        raised += static_cast<int>(c.changes());
        i += rows;
    }
    return raised;
}

}  // namespace

int raiseDue(db::Connection& c, const std::string& farmId, const Date& today)
{
    // Which rows have a due reminder not raised yet: read without holding the write lock.
    std::vector<std::pair<Source, std::string>> rows;
    {
        std::vector<Note> found;
        db::Transaction tx(c, db::Transaction::Kind::Read);
        for (Source s : {Source::Care, Source::Pregnancy, Source::Breeding})
            _collect(c, s, farmId, today, nullptr, found);
        tx.commit();
        for (const Note& n : found) {
            if (rows.empty() || rows.back().first != n.source || rows.back().second != n.sourceId)
                rows.emplace_back(n.source, n.sourceId);
        }
    }
    if (rows.empty()) return 0;
    // A large raise goes in the order of its records: its keys then land together in the indexes, which
    // makes each write several times smaller.
    if (rows.size() > kRowsPerWrite) std::sort(rows.begin(), rows.end());

    // Raised in short writes. Under the lock each row is read again, so what changed since (a record
    // deleted, an animal sold, a reminder raised by a parallel read) is seen and nothing stale is stored.
    const std::string now = clock::nowIso();
    int raised = 0;
    for (size_t start = 0; start < rows.size(); start += kRowsPerWrite) {
        const auto began = std::chrono::steady_clock::now();
        const size_t end = std::min(rows.size(), start + kRowsPerWrite);
        db::Transaction tx(c, db::Transaction::Kind::Write);
        std::vector<Note> notes;
        for (size_t i = start; i < end; ++i) _collect(c, rows[i].first, farmId, today, &rows[i].second, notes);
        raised += _insert(c, farmId, notes, now);
        tx.commit();
        // A writer waiting for the lock polls it (SQLite's busy wait): taking it again at once would keep
        // it from ever getting in. Leave the lock free about as long as it was held.
        if (end < rows.size())
            std::this_thread::sleep_for(std::min(std::chrono::steady_clock::now() - began, kMaxPause));
    }
    return raised;
}

}  // namespace koravel::reminders
