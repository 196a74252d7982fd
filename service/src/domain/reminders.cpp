#include "domain/reminders.h"

#include "auth/crypto.h"

#include <vector>

namespace koravel::reminders {

namespace {

struct Note {
    std::string type, title, body, referenceId, animalId, key;
};

bool _insert(db::Connection& c, const std::string& farmId, const Note& n, const std::string& now)
{
    auto st = c.prepare(
        "INSERT OR IGNORE INTO notifications (id, farm_id, type, title, body, reference_id, animal_id, dedupe_key, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(crypto::randomHex(16), farmId, n.type, n.title, n.body, n.referenceId, n.animalId, n.key, now);
    st.run();
    return c.changes() > 0;
}

std::string _who(const std::string& animalNo, const std::string& earTagNo)
{
    return "Hayvan No: " + animalNo + " / Küpe No: " + earTagNo;
}

bool _known(db::Connection& c, const std::string& farmId, const std::string& key)
{
    auto st = c.prepare("SELECT 1 FROM notifications WHERE farm_id = ? AND dedupe_key = ?");
    st.bindAll(farmId, key);
    return st.step();
}

void _care(db::Connection& c, const std::string& farmId, const Date& today, std::vector<Note>& out)
{
    // The latest application of each type per living animal whose next due day is near.
    auto st = c.prepare(
        "SELECT r.id, r.kind, r.animal_id, a.animal_no, a.ear_tag_no, t.name, r.next_due_date "
        "FROM care_records r JOIN care_types t ON t.id = r.type_id JOIN animals a ON a.id = r.animal_id "
        "WHERE r.farm_id = ?1 AND a.status = 'ALIVE' AND r.next_due_date >= ?4 "
        "AND r.next_due_date <= date(?2, printf('+%d days', "
        "CASE WHEN t.reminder_interval_days > 0 THEN t.reminder_interval_days ELSE ?3 END)) "
        "AND NOT EXISTS (SELECT 1 FROM care_records n WHERE n.type_id = r.type_id AND n.animal_id = r.animal_id "
        "AND (n.given_date > r.given_date OR (n.given_date = r.given_date AND n.id > r.id)))");
    st.bindAll(farmId, today.iso(), kDefaultCareLeadDays, today.plusDays(-kStaleAfterDays).iso());
    while (st.step()) {
        const std::string kind = st.text(1);
        const bool vaccine = kind == "VACCINE";
        const std::string name = st.text(5);
        const auto dueDay = Date::parse(st.text(6));
        if (!dueDay) continue;  // a stored day the parser refuses (written before days were bounded)
        const Date due = *dueDay;
        Note n;
        n.type = vaccine ? "VACCINE_DUE" : "VITAMIN_DUE";
        n.key = n.type + ":" + st.text(0) + ":" + due.iso();
        n.referenceId = st.text(0);
        n.animalId = st.text(2);
        n.title = (vaccine ? "Aşı zamanı: " : "Vitamin zamanı: ") + name;
        n.body = _who(st.text(3), st.text(4)) + " — " + name + (vaccine ? " aşısı " : " vitamini ") + due.tr() +
            (due < today ? " tarihinde yapılmalıydı; gecikti." : " tarihinde yapılmalı.");
        out.push_back(std::move(n));
    }
}

void _pregnancy(db::Connection& c, const std::string& farmId, const Date& today, std::vector<Note>& out)
{
    auto st = c.prepare(
        "SELECT a.id, a.animal_no, a.ear_tag_no, a.dry_off_date, a.expected_calving_date, a.pregnancy_event_id "
        "FROM animals a WHERE a.farm_id = ? AND a.status = 'ALIVE' AND a.expected_calving_date IS NOT NULL "
        "AND a.expected_calving_date >= ?");
    st.bindAll(farmId, today.plusDays(-kStaleAfterDays).iso());
    while (st.step()) {
        const auto dryOffDay = Date::parse(st.text(3));
        const auto calvingDay = Date::parse(st.text(4));
        if (!dryOffDay || !calvingDay) continue;
        const Date dryOff = *dryOffDay, calving = *calvingDay;
        const std::string who = _who(st.text(1), st.text(2));
        if (dryOff <= today.plusDays(kDryOffLeadDays) && today <= calving &&
            today.plusDays(-kStaleAfterDays) <= dryOff) {
            out.push_back(
                Note{"DRY_OFF", "Kuruya çıkarma zamanı",
                     who + " — " + dryOff.tr() + " tarihinde kuruya çıkarılmalı. Beklenen doğum: " + calving.tr() + ".",
                     st.text(5), st.text(0), "DRY_OFF:" + st.text(5) + ":" + dryOff.iso()});
        }
        if (calving <= today.plusDays(kCalvingLeadDays)) {
            out.push_back(Note{"CALVING_DUE", "Doğum yaklaşıyor",
                               who + " — beklenen doğum tarihi " + calving.tr() + ".", st.text(5), st.text(0),
                               "CALVING_DUE:" + st.text(5) + ":" + calving.iso()});
        }
    }
}

void _breeding(db::Connection& c, const std::string& farmId, const Date& today, std::vector<Note>& out)
{
    // The latest event of each living animal: an insemination not known to have taken, or a birth.
    auto st = c.prepare(
        "SELECT e.id, e.animal_id, a.animal_no, a.ear_tag_no, e.event_type, e.event_date, e.confirmed "
        "FROM reproductive_events e JOIN animals a ON a.id = e.animal_id "
        "WHERE e.farm_id = ?1 AND a.status = 'ALIVE' AND e.event_date >= ?2 "
        "AND (e.event_type = 'BIRTH' OR coalesce(e.confirmed, 0) = 0) "
        "AND NOT EXISTS (SELECT 1 FROM reproductive_events n WHERE n.animal_id = e.animal_id "
        "AND (n.event_date > e.event_date OR (n.event_date = e.event_date AND n.created_seq > e.created_seq)))");
    st.bindAll(farmId, today.plusDays(-(kStaleAfterDays + 60)).iso());
    while (st.step()) {
        const bool birth = st.text(4) == "BIRTH";
        const auto eventDay = Date::parse(st.text(5));
        if (!eventDay) continue;
        const Date eventDate = *eventDay;
        const bool failed = !st.isNull(6) && st.integer(6) == 0;
        const Date target = eventDate.plusDays(birth ? 60 : 21);
        if (target > today.plusDays(kBreedingLeadDays) || target < today.plusDays(-kStaleAfterDays)) continue;
        const std::string who = _who(st.text(2), st.text(3));
        Note n;
        n.type = "BREEDING_CHECK";
        n.referenceId = st.text(0);
        n.animalId = st.text(1);
        n.key = "BREEDING_CHECK:" + st.text(0) + ":" + target.iso();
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

}  // namespace

int raiseDue(db::Connection& c, const std::string& farmId, const Date& today)
{
    std::vector<Note> notes;
    _care(c, farmId, today, notes);
    _pregnancy(c, farmId, today, notes);
    _breeding(c, farmId, today, notes);
    const std::string now = clock::nowIso();
    int raised = 0;
    for (const auto& n : notes) {
        if (_known(c, farmId, n.key)) continue;
        raised += _insert(c, farmId, n, now) ? 1 : 0;
    }
    return raised;
}

}  // namespace koravel::reminders
