/*
 * Finds the reminders due for a farm from four sources (care, pregnancy, breeding and milk
 * withdrawal), stores them as notifications, and separately lists the coming ones without storing
 * them. Raising has two passes: a read transaction finds the source rows with something due, then
 * short write transactions collect those rows again and insert the notes. The same collectors
 * serve both passes, narrowed to one row by `only` in the second. The sweep over the farms first
 * asks which have anything due, then runs the same raise for each of them.
 */
#include "domain/reminders.h"

#include "auth/crypto.h"
#include "domain/reproduction.h"
#include "store/reminders.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

namespace koravel::reminders {

namespace {

// Source rows raised in one write: a few milliseconds of the lock, so another farm's write that comes
// meanwhile waits only that long (a raise of thousands, such as a farm's first read, takes many).
constexpr size_t kRowsPerWrite = 100;
// The longest pause between two writes of one raise, however long the write before it took.
constexpr std::chrono::steady_clock::duration kMaxPause = std::chrono::milliseconds(20);

enum class Source { Care, Pregnancy, Breeding, Withdrawal };

// One reminder before it is stored. `sourceId` is what the second pass hands back to the collector
// as `only`, so it must be the id that source's query narrows by. It can differ from
// `referenceId`: a pregnancy note has the animal as its source and the insemination event as its
// reference.
struct Note {
    Source source;
    std::string sourceId;  // the care record, the pregnant animal, the reproductive event, the treated animal
    std::string type, title, body, referenceId, animalId, key;
};

std::string _who(const std::string& animalNo, const std::string& earTagNo)
{
    return "Hayvan No: " + animalNo + " / Küpe No: " + earTagNo;
}

void _care(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
           std::vector<Note>& out)
{
    // The latest application of each type per living animal whose next due day is near.
    for (const auto& r : store::reminders::careDue(c, farmId, today.iso(), kDefaultCareLeadDays,
                                                   today.plusDays(-kStaleAfterDays).iso(), only)) {
        // Any kind other than VACCINE is worded and typed as a vitamin.
        const bool vaccine = r.kind == "VACCINE";
        const auto dueDay = Date::parse(r.nextDueDate);
        if (!dueDay) continue;  // a stored day the parser refuses (written before days were bounded)
        const Date due = *dueDay;
        Note n;
        n.source = Source::Care;
        n.sourceId = r.recordId;
        n.type = vaccine ? "VACCINE_DUE" : "VITAMIN_DUE";
        n.key = r.key;
        n.referenceId = r.recordId;
        n.animalId = r.animalId;
        n.title = (vaccine ? "Aşı zamanı: " : "Vitamin zamanı: ") + r.typeName;
        // A day equal to today still reads as due; the overdue wording starts the day after.
        n.body = _who(r.animalNo, r.earTagNo) + " — " + r.typeName + (vaccine ? " aşısı " : " vitamini ") + due.tr() +
            (due < today ? " tarihinde yapılmalıydı; gecikti." : " tarihinde yapılmalı.");
        out.push_back(std::move(n));
    }
}

void _pregnancy(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
                std::vector<Note>& out)
{
    for (const auto& p : store::reminders::pregnancies(c, farmId, today.plusDays(-kStaleAfterDays).iso(), only)) {
        const auto dryOffDay = Date::parse(p.dryOffDate);
        const auto calvingDay = Date::parse(p.calvingDate);
        // Both days are required even if only one note is due, since the dry-off text also names
        // the expected calving.
        if (!dryOffDay || !calvingDay) continue;
        const Date dryOff = *dryOffDay, calving = *calvingDay;
        const std::string who = _who(p.animalNo, p.earTagNo);
        // Dry-off is raised from kDryOffLeadDays before its day, but not once the calving day has
        // passed, nor when the dry-off day lies more than kStaleAfterDays back.
        if (p.dryOffOpen && dryOff <= today.plusDays(kDryOffLeadDays) && today <= calving &&
            today.plusDays(-kStaleAfterDays) <= dryOff) {
            out.push_back(
                Note{Source::Pregnancy, p.animalId, "DRY_OFF", "Kuruya çıkarma zamanı",
                     who + " — " + dryOff.tr() + " tarihinde kuruya çıkarılmalı. Beklenen doğum: " + calving.tr() + ".",
                     p.eventId, p.animalId, p.dryOffKey});
        }
        // Independent of the dry-off above, so one pregnancy can give two notes in the same run,
        // each with its own key but the same source. An expected day already past also meets this
        // test; the stale limit was handed to the query.
        if (p.calvingOpen && calving <= today.plusDays(kCalvingLeadDays)) {
            out.push_back(Note{Source::Pregnancy, p.animalId, "CALVING_DUE", "Doğum yaklaşıyor",
                               who + " — beklenen doğum tarihi " + calving.tr() + ".", p.eventId, p.animalId,
                               p.calvingKey});
        }
    }
}

void _breeding(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
               std::vector<Note>& out)
{
    // The latest event of each living animal: an insemination not known to have taken, or a birth.
    const std::string staleBefore = today.plusDays(-(kStaleAfterDays + reproduction::kRebreedAfterBirth)).iso();
    for (const auto& e : store::reminders::breedingEvents(c, farmId, staleBefore, reproduction::kRebreedAfterBirth,
                                                          reproduction::kHeatCycleDays, only)) {
        const bool birth = e.eventType == "BIRTH";
        const auto eventDay = Date::parse(e.eventDate);
        const auto targetDay = Date::parse(e.checkDate);
        if (!eventDay || !targetDay) continue;
        const Date eventDate = *eventDay, target = *targetDay;
        const bool failed = e.confirmed && *e.confirmed == 0;
        // Both ends are included: the check day may lie up to kBreedingLeadDays ahead and up to
        // kStaleAfterDays back.
        if (target > today.plusDays(kBreedingLeadDays) || target < today.plusDays(-kStaleAfterDays)) continue;
        const std::string who = _who(e.animalNo, e.earTagNo);
        Note n;
        n.source = Source::Breeding;
        n.sourceId = e.eventId;
        n.type = "BREEDING_CHECK";
        n.referenceId = e.eventId;
        n.animalId = e.animalId;
        n.key = e.key;
        // Three wordings under one type: after a birth the animal may be inseminated again, after
        // a known failure heat is expected, and with an unknown result the farmer is asked to
        // check. `failed` needs a recorded 0, so a missing result falls to the last.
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

void _withdrawal(db::Connection& c, const std::string& farmId, const Date& today, const std::string* only,
                 std::vector<Note>& out)
{
    // The day the animal's milk may go to the tank again follows the last day of its withdrawal.
    for (const auto& w :
         store::reminders::milkWithdrawalEnds(c, farmId, today.iso(), today.plusDays(-kStaleAfterDays).iso(), only)) {
        const auto untilDay = Date::parse(w.untilDate);
        if (!untilDay) continue;
        const Date until = *untilDay;
        // The last day still belongs to the withdrawal, so on that day the text says it is ending
        // and that the milk may go to the tank from the next day.
        const bool past = until < today;
        out.push_back(Note{Source::Withdrawal, w.animalId, "MILK_WITHDRAWAL_END",
                           past ? "Süt arınma süresi bitti" : "Süt arınma süresi bitiyor",
                           _who(w.animalNo, w.earTagNo) + " — süt arınma süresi " + until.tr() +
                               (past ? " tarihinde bitti; sütü yeniden tanka katılabilir."
                                     : " tarihinde bitiyor; ertesi günden itibaren sütü tanka katılabilir."),
                           w.treatmentId, w.animalId, w.key});
    }
}

// With a null `only` this reads everything due in the farm for the source; otherwise just that
// source row. A new Source needs a case here and a place in the list that raiseDue walks.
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
    case Source::Withdrawal:
        return _withdrawal(c, farmId, today, only, out);
    }
}

// Each note gets a fresh random id, also when the same reminder is collected again, so a repeat
// can be told only by its `key`. All rows of a raise share the same `now`.
int _insert(db::Connection& c, const std::string& farmId, const std::vector<Note>& notes, const std::string& now)
{
    std::vector<store::reminders::NewNotification> rows;
    rows.reserve(notes.size());
    for (const Note& n : notes)
        rows.push_back({crypto::randomHex(16), n.type, n.title, n.body, n.referenceId, n.animalId, n.key});
    return store::reminders::insertNotifications(c, farmId, rows, now);
}

}  // namespace

// Returns how many notifications were inserted. It commits in steps, so when a later write throws,
// the earlier ones stay stored; a new call starts again from a fresh read.
int raiseDue(db::Connection& c, const std::string& farmId, const Date& today)
{
    // Which rows have a due reminder not raised yet: read without holding the write lock.
    std::vector<std::pair<Source, std::string>> rows;
    {
        std::vector<Note> found;
        db::Transaction tx(c, db::Transaction::Kind::Read);
        for (Source s : {Source::Care, Source::Pregnancy, Source::Breeding, Source::Withdrawal})
            _collect(c, s, farmId, today, nullptr, found);
        tx.commit();
        for (const Note& n : found) {
            // Neighbouring notes of one source row are kept as one entry, such as a dry-off and a
            // calving of the same animal. Listed twice, that row would be collected twice in the
            // second pass and give four notes instead of two.
            if (rows.empty() || rows.back().first != n.source || rows.back().second != n.sourceId)
                rows.emplace_back(n.source, n.sourceId);
        }
    }
    // With nothing due the write lock is never taken, which keeps the usual read cheap.
    if (rows.empty()) return 0;
    // A large raise goes in the order of its records: its keys then land together in the indexes, which
    // makes each write several times smaller.
    if (rows.size() > kRowsPerWrite) std::sort(rows.begin(), rows.end());

    // Raised in short writes. Under the lock each row is read again, so what changed since (a record
    // deleted, an animal sold, a reminder raised by a parallel read) is seen and nothing stale is stored.
    const std::string now = clock::nowIso();
    int raised = 0;
    // 250 rows go in three writes of 100, 100 and 50, with a pause after the first two only.
    for (size_t start = 0; start < rows.size(); start += kRowsPerWrite) {
        const auto began = std::chrono::steady_clock::now();
        const size_t end = std::min(rows.size(), start + kRowsPerWrite);
        db::Transaction tx(c, db::Transaction::Kind::Write);
        std::vector<Note> notes;
        for (size_t i = start; i < end; ++i) _collect(c, rows[i].first, farmId, today, &rows[i].second, notes);
        raised += _insert(c, farmId, notes, now);
        // The commit has to come before the pause: `tx` lives until the end of the loop body, so
        // without it the lock would be held through the sleep.
        tx.commit();
        // A writer waiting for the lock polls it (SQLite's busy wait): taking it again at once would keep
        // it from ever getting in. Leave the lock free about as long as it was held.
        if (end < rows.size())
            std::this_thread::sleep_for(std::min(std::chrono::steady_clock::now() - began, kMaxPause));
    }
    return raised;
}

// Raises for every farm with something due and returns the total. A farm that throws is reported
// through `failed` and the sweep goes on with the next one.
int raiseDueEverywhere(db::Connection& c, const Date& today,
                       const std::function<void(const std::string& farmId, const std::exception&)>& failed)
{
    // These limits repeat the ones the collectors use, built from the same constants. Change them
    // together: a window narrower here would pass over a farm whose reminders are due.
    store::reminders::DueWindow w;
    w.today = today.iso();
    w.staleBefore = today.plusDays(-kStaleAfterDays).iso();
    w.defaultCareLeadDays = kDefaultCareLeadDays;
    w.dryOffTo = today.plusDays(kDryOffLeadDays).iso();
    w.calvingTo = today.plusDays(kCalvingLeadDays).iso();
    w.breedingStaleBefore = today.plusDays(-(kStaleAfterDays + reproduction::kRebreedAfterBirth)).iso();
    w.birthDays = reproduction::kRebreedAfterBirth;
    w.inseminationDays = reproduction::kHeatCycleDays;
    w.checkFrom = w.staleBefore;
    w.checkTo = today.plusDays(kBreedingLeadDays).iso();
    std::vector<std::string> farms;
    {
        // The list of farms is copied out and the read closed before the raises begin, as those
        // open transactions of their own.
        db::Transaction tx(c, db::Transaction::Kind::Read);
        farms = store::reminders::farmsWithDue(c, w);
        tx.commit();
    }
    int raised = 0;
    for (const std::string& farmId : farms) {
        // The scope is set for one farm at a time and cleared after the catch, so a failed farm
        // does not leave its scope to the next.
        c.setWriteScope(farmId);
        try {
            // A retry runs the whole raise again, including its first read, so it works from what
            // is stored by then.
            raised += db::retrying(c, [&] { return raiseDue(c, farmId, today); });
        } catch (const std::exception& e) {
            failed(farmId, e);
        }
        c.setWriteScope({});
    }
    return raised;
}

// Lists what falls from `today` through `today` plus `days`, both included: 7 days from 1 March
// reach 8 March. Nothing is written. Each query is given the item limit, and the merged list is
// cut to it again at the end.
std::vector<Ahead> ahead(db::Connection& c, const std::string& farmId, const Date& today, int days)
{
    const Date to = today.plusDays(days);
    const auto who = [](const std::string& animalNo) { return " — Hayvan No: " + animalNo; };
    std::vector<Ahead> out;
    for (const auto& r : store::reminders::careAhead(c, farmId, today.iso(), to.iso(), kAheadMaxItems)) {
        const bool vaccine = r.kind == "VACCINE";
        // Keys here are built from ids, one per animal and care type. The lead is the type's own
        // number of reminder days when positive, otherwise the default.
        out.push_back(Ahead{"CARE:" + r.animalId + ":" + r.typeId, vaccine ? "VACCINE_DUE" : "VITAMIN_DUE",
                            r.nextDueDate,
                            (vaccine ? "Aşı zamanı: " : "Vitamin zamanı: ") + r.typeName + who(r.animalNo),
                            r.animalId, r.animalNo,
                            r.reminderDays > 0 ? static_cast<int>(r.reminderDays) : kDefaultCareLeadDays});
    }
    for (const auto& p : store::reminders::pregnanciesAhead(c, farmId, today.iso(), to.iso(), kAheadMaxItems)) {
        const auto dryOff = Date::parse(p.dryOffDate);
        const auto calving = Date::parse(p.calvingDate);
        // Each day is tested by itself, so a dry-off already past does not hide the calving, and
        // an unreadable day drops only its own item.
        if (dryOff && today <= *dryOff && *dryOff <= to) {
            out.push_back(Ahead{"DRY_OFF:" + p.animalId + ":" + p.eventId, "DRY_OFF", dryOff->iso(),
                                "Kuruya çıkarma zamanı" + who(p.animalNo), p.animalId, p.animalNo, kDryOffLeadDays});
        }
        if (calving && today <= *calving && *calving <= to) {
            out.push_back(Ahead{"CALVING_DUE:" + p.animalId + ":" + p.eventId, "CALVING_DUE", calving->iso(),
                                "Doğum yaklaşıyor" + who(p.animalNo), p.animalId, p.animalNo, kCalvingLeadDays});
        }
    }
    // The check day follows the event by at most the waiting period after a birth.
    const std::string since = today.plusDays(-reproduction::kRebreedAfterBirth).iso();
    for (const auto& e : store::reminders::breedingAhead(c, farmId, since, kAheadMaxItems)) {
        const auto eventDay = Date::parse(e.eventDate);
        if (!eventDay) continue;
        const bool birth = e.eventType == "BIRTH";
        const Date check = eventDay->plusDays(birth ? reproduction::kRebreedAfterBirth : reproduction::kHeatCycleDays);
        // The query is bounded by the event's day alone, so the check day computed from it must be
        // tested against the span here.
        if (check < today || to < check) continue;
        const std::string title =
            birth ? "Tohumlama zamanı" : (e.failed ? "Tekrar kızgınlık bekleniyor" : "Kızgınlık kontrolü");
        out.push_back(Ahead{"BREEDING_CHECK:" + e.animalId, "BREEDING_CHECK", check.iso(), title + who(e.animalNo),
                            e.animalId, e.animalNo, kBreedingLeadDays});
    }
    // ISO days sort as text in calendar order; the key settles equal days, so the order does not
    // depend on which source came first.
    std::sort(out.begin(), out.end(),
              [](const Ahead& a, const Ahead& b) { return std::tie(a.date, a.key) < std::tie(b.date, b.key); });
    // Cut only after sorting, so that the nearest days remain whichever source they came from.
    if (out.size() > static_cast<size_t>(kAheadMaxItems)) out.resize(kAheadMaxItems);
    return out;
}

}  // namespace koravel::reminders
