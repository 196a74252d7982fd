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
    "NOT EXISTS (SELECT 1 FROM notifications x WHERE x.farm_id = ?1 AND x.dedupe_key = " key ")"

// ?1 farm, ?2 today, ?3 default lead days, ?4 the stale bound, ?5 the one record. The check of what is
// raised comes first: one lookup in an index, it ends the work on a row that is done (most rows, most
// times), before the joins and the search for a later application.
#define KORAVEL_CARE_KEY                                                                                               \
    "(CASE r.kind WHEN 'VACCINE' THEN 'VACCINE_DUE' ELSE 'VITAMIN_DUE' END) || ':' || r.id || ':' || r.next_due_date"
#define KORAVEL_CARE_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_CARE_KEY)
#define KORAVEL_CARE_SQL(only)                                                                                         \
    "SELECT r.id, r.kind, r.animal_id, a.animal_no, a.ear_tag_no, t.name, r.next_due_date, " KORAVEL_CARE_KEY " "      \
    "FROM care_records r JOIN care_types t ON t.id = r.type_id JOIN animals a ON a.id = r.animal_id "                  \
    "WHERE " only "r.farm_id = ?1 AND r.next_due_date >= ?4 AND " KORAVEL_CARE_NOT_RAISED " "                          \
    "AND a.status = 'ALIVE' AND r.next_due_date <= date(?2, printf('+%d days', "                                       \
    "CASE WHEN t.reminder_interval_days > 0 THEN t.reminder_interval_days ELSE ?3 END)) "                              \
    "AND NOT EXISTS (SELECT 1 FROM care_records n WHERE n.type_id = r.type_id AND n.animal_id = r.animal_id "          \
    "AND (n.given_date > r.given_date OR (n.given_date = r.given_date AND n.id > r.id)))"

// ?1 farm, ?2 the stale bound, ?3 the one animal. Both reminders of a pregnancy come with their keys and
// whether each is raised already.
#define KORAVEL_DRY_OFF_KEY "'DRY_OFF:' || coalesce(a.pregnancy_event_id, '') || ':' || a.dry_off_date"
#define KORAVEL_CALVING_KEY "'CALVING_DUE:' || coalesce(a.pregnancy_event_id, '') || ':' || a.expected_calving_date"
#define KORAVEL_DRY_OFF_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_DRY_OFF_KEY)
#define KORAVEL_CALVING_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_CALVING_KEY)
#define KORAVEL_PREGNANCY_SQL(only)                                                                                    \
    "SELECT a.id, a.animal_no, a.ear_tag_no, a.dry_off_date, a.expected_calving_date, a.pregnancy_event_id, "          \
    "" KORAVEL_DRY_OFF_KEY ", " KORAVEL_DRY_OFF_NOT_RAISED ", "                                                        \
    "" KORAVEL_CALVING_KEY ", " KORAVEL_CALVING_NOT_RAISED " "                                                         \
    "FROM animals a WHERE " only "a.farm_id = ?1 AND a.status = 'ALIVE' AND a.expected_calving_date IS NOT NULL "      \
    "AND a.expected_calving_date >= ?2"

// ?1 farm, ?2 the stale bound, ?3 days from a birth, ?4 days from an insemination, ?5 the one event.
#define KORAVEL_BREEDING_DAY                                                                                           \
    "date(e.event_date, printf('+%d days', CASE WHEN e.event_type = 'BIRTH' THEN ?3 ELSE ?4 END))"
#define KORAVEL_BREEDING_KEY "'BREEDING_CHECK:' || e.id || ':' || " KORAVEL_BREEDING_DAY
#define KORAVEL_BREEDING_NOT_RAISED KORAVEL_NOT_RAISED(KORAVEL_BREEDING_KEY)
#define KORAVEL_BREEDING_SQL(only)                                                                                     \
    "SELECT e.id, e.animal_id, a.animal_no, a.ear_tag_no, e.event_type, e.event_date, e.confirmed, "                   \
    "" KORAVEL_BREEDING_DAY ", " KORAVEL_BREEDING_KEY " "                                                              \
    "FROM reproductive_events e JOIN animals a ON a.id = e.animal_id "                                                 \
    "WHERE " only "e.farm_id = ?1 AND e.event_date >= ?2 "                                                             \
    "AND (e.event_type = 'BIRTH' OR coalesce(e.confirmed, 0) = 0) AND " KORAVEL_BREEDING_NOT_RAISED " "                \
    "AND a.status = 'ALIVE' AND NOT EXISTS (SELECT 1 FROM reproductive_events n WHERE n.animal_id = e.animal_id "      \
    "AND (n.event_date > e.event_date OR (n.event_date = e.event_date AND n.created_seq > e.created_seq)))"

std::string _who(const std::string& animalNo, const std::string& earTagNo)
{
    return "Hayvan No: " + animalNo + " / Küpe No: " + earTagNo;
}

void _care(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
           std::vector<Note>& out)
{
    // The latest application of each type per living animal whose next due day is near.
    auto st = only ? c.prepare(KORAVEL_CARE_SQL("r.id = ?5 AND ")) : c.prepare(KORAVEL_CARE_SQL(""));
    st.bindAll(farmId, today.iso(), kDefaultCareLeadDays, today.plusDays(-kStaleAfterDays).iso());
    if (only) st.bind(5, *only);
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
    auto st = only ? c.prepare(KORAVEL_PREGNANCY_SQL("a.id = ?3 AND ")) : c.prepare(KORAVEL_PREGNANCY_SQL(""));
    st.bindAll(farmId, today.plusDays(-kStaleAfterDays).iso());
    if (only) st.bind(3, *only);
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
    auto st = only ? c.prepare(KORAVEL_BREEDING_SQL("e.id = ?5 AND ")) : c.prepare(KORAVEL_BREEDING_SQL(""));
    st.bindAll(farmId, today.plusDays(-(kStaleAfterDays + reproduction::kRebreedAfterBirth)).iso(),
               reproduction::kRebreedAfterBirth, reproduction::kHeatCycleDays);
    if (only) st.bind(5, *only);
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

// "INSERT OR IGNORE ... VALUES (?3, ?1, ?4, ..., ?2), ..." for `rows` notes: ?1 the farm, ?2 the time,
// then seven values per note.
std::string _insertSql(size_t rows)
{
    std::string sql = "INSERT OR IGNORE INTO notifications (id, farm_id, type, title, body, reference_id, animal_id, "
                      "dedupe_key, created_at) VALUES ";
    for (size_t r = 0; r < rows; ++r) {
        const size_t p = 3 + 7 * r;
        auto q = [&](size_t k) { return "?" + std::to_string(p + k); };
        sql += (r ? ", (" : "(") + q(0) + ", ?1, " + q(1) + ", " + q(2) + ", " + q(3) + ", " + q(4) + ", " + q(5) +
            ", " + q(6) + ", ?2)";
    }
    return sql;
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
        st.bindAll(farmId, now);
        for (size_t r = 0; r < rows; ++r) {
            const Note& n = notes[i + r];
            const int p = 3 + 7 * static_cast<int>(r);
            st.bind(p, crypto::randomHex(16)).bind(p + 1, n.type).bind(p + 2, n.title).bind(p + 3, n.body);
            st.bind(p + 4, n.referenceId).bind(p + 5, n.animalId).bind(p + 6, n.key);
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
