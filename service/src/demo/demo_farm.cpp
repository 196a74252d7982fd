/*
 * Fills a new demo account with a generated herd, and does nothing to the database when the demo
 * e-mail already has an account. One Builder carries the connection, farm, reference day and
 * random generator through the whole run, so dates are relative to a single day and the choices
 * follow one sequence of draws. Care types come first, because each animal's care records refer to
 * their ids; then cows with their calves, heifers, fattening stock, bulls and dead animals, and
 * last medicines and treatments. The finances are seeded in the same transaction, which commits at
 * the end.
 */
#include "demo/demo_farm.h"

#include "demo/demo_finance.h"

#include "auth/accounts.h"
#include "auth/crypto.h"
#include "domain/animal_store.h"
#include "domain/dates.h"
#include "domain/herd.h"
#include "domain/text.h"
#include "store/care.h"
#include "store/health.h"
#include "store/herd.h"
#include "store/reproduction.h"

#include <random>
#include <string>
#include <vector>

namespace koravel::demo {

namespace {

struct Builder {
    db::Connection& c;
    std::string farmId;
    Date today;
    // The fixed seed makes the draws repeatable. Since all choices share this generator, adding or
    // removing one draw changes everything drawn after it. Record ids come from crypto::randomHex
    // and stand outside this sequence.
    std::mt19937 rng{20240601};
    int nextNo = 1001;

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

    std::string earTag()
    {
        std::string t = "TR" + std::to_string(between(10, 81));
        for (int i = 0; i < 8; ++i) t += static_cast<char>('0' + between(0, 9));
        return t;
    }

    // Returns the new animal's id, which callers need for care, events and the calf's link to its
    // mother. Numbers count up from 1001 in order of creation, so calves are numbered between
    // their mothers.
    std::string animal(const Date& birth, const char* gender, const char* purpose,
                       std::optional<std::string> mother = std::nullopt, const char* status = "ALIVE")
    {
        herd::AnimalFields f;
        f.animalNo = std::to_string(nextNo++);
        // Draws again until the tag is free in this farm, because insertAnimal checks uniqueness
        // too and would report a conflict. The lookup takes the folded form, as that check does.
        for (;;) {
            f.earTagNo = earTag();
            if (!store::herd::earTagTaken(c, farmId, text::fold(f.earTagNo))) break;
        }
        if (chance(0.3)) f.farmNo = "Ç-" + std::to_string(between(1, 400));
        f.birthDate = birth.iso();
        f.gender = gender;
        f.purpose = purpose;
        f.motherId = std::move(mother);
        f.status = status;
        if (std::string(status) != "ALIVE") f.statusChangedAt = today.plusDays(-between(5, 200)).iso();
        if (std::string(gender) == "FEMALE" && std::string(purpose) == "BREEDING" && chance(0.4)) {
            f.magnetApplied = true;
            f.magnetAppliedAt = birth.plusDays(between(400, 700)).iso();
            // The drawn day can lie ahead for a young animal: born 300 days ago with 500 drawn
            // gives a day 200 days from now, which is cut back to today. Comparing the texts works
            // because ISO dates sort in calendar order.
            if (*f.magnetAppliedAt > today.iso()) f.magnetAppliedAt = today.iso();
        }
        return herd::insertAnimal(c, farmId, f);
    }

    // The id is made here and returned, so that the records inserted later can name their type.
    std::string careType(const char* kind, const char* name, int interval, int reminder)
    {
        std::string id = crypto::randomHex(16);
        store::care::insertType(c, kind, id, farmId, {name, interval, reminder}, clock::nowIso());
        return id;
    }

    // Stores the next due day along with the day given, so interval has to be that of the type:
    // given on 1 March with 60 days, the next is due on 30 April.
    void care(const char* kind, const std::string& typeId, int interval, const std::string& animalId, Date given)
    {
        store::care::insertRecord(c, kind, crypto::randomHex(16), farmId, typeId, animalId, given.iso(),
                                  given.plusDays(interval).iso(), clock::nowIso());
    }

    std::string medicine(const char* name, const char* unit, int milkDays, int meatDays)
    {
        std::string id = crypto::randomHex(16);
        store::health::insertMedicine(c, id, farmId, {name, unit, milkDays, meatDays}, clock::nowIso());
        return id;
    }

    void treatment(const std::string& animalId, const std::string& medicineId, const Date& day, const char* dose)
    {
        store::health::insertTreatment(c, crypto::randomHex(16), farmId, animalId, {medicineId, day.iso(), dose, {}},
                                       clock::nowIso());
    }

    // confirmed has three states for an insemination: true for pregnant, false for not taken, and
    // empty while the result is awaited. Births leave it empty and use the calf fields instead.
    void event(const std::string& animalId, const char* type, const Date& date, std::optional<bool> confirmed,
               std::optional<std::string> breed = std::nullopt, std::optional<std::string> calfGender = std::nullopt,
               std::optional<std::string> calfId = std::nullopt)
    {
        store::reproduction::insertEvent(c, crypto::randomHex(16), farmId, animalId, type,
                                         {date.iso(), confirmed, breed, calfGender, calfId}, clock::nowIso());
    }
};

// The draws below index this with between(0, 4), so those bounds have to follow the number of
// entries.
const char* const _breeds[] = {"Holstein", "Simental", "Montofon", "Jersey", "Şarole"};

void _build(Builder& b)
{
    struct Type {
        const char* kind;
        const char* name;
        int interval, reminder;
        std::string id;
    };
    std::vector<Type> types = {
        {"VACCINE", "Şap", 180, 7, {}},
        {"VACCINE", "Brusella", 365, 0, {}},
        {"VACCINE", "LSD (Nodüler Ekzantem)", 365, 10, {}},
        {"VACCINE", "IBR-BVD", 180, 5, {}},
        {"VITAMIN", "AD3E", 90, 3, {}},
        {"VITAMIN", "B12", 60, 0, {}},
        {"VITAMIN", "Selenyum + E", 120, 5, {}},
    };
    for (auto& t : types) t.id = b.careType(t.kind, t.name, t.interval, t.reminder);

    std::vector<std::string> living;
    auto careHistory = [&](const std::string& id, const Date& birth) {
        for (const auto& t : types) {
            // Each type is drawn separately, so an animal may lack some of them. The std::string
            // makes this a comparison of text, not of pointers.
            if (!b.chance(t.kind == std::string("VACCINE") ? 0.9 : 0.6)) continue;
            // Two or three applications at the type's interval, the latest one within the last interval.
            Date latest = b.today.plusDays(-b.between(1, t.interval - 1));
            // Runs from the oldest application to the latest. With an interval of 180, a latest
            // day 50 days ago and k starting at 2, the days are 410, 230 and 50 days ago, and the
            // next is due in 130 days. As latest is less than one interval back, that last due day
            // is still ahead.
            for (int k = b.between(1, 3) - 1; k >= 0; --k) {
                Date given = latest.plusDays(-k * t.interval);
                // Leaves out applications that would fall before birth or within the first 30 days
                // of life.
                if (given > birth.plusDays(30)) b.care(t.kind, t.id, t.interval, id, given);
            }
        }
    };

    // Cows with calving history; the newest calves are in the herd.
    for (int i = 0; i < 120; ++i) {
        Date birth = b.today.plusDays(-b.between(3 * 365, 9 * 365));
        std::string cow = b.animal(birth, "FEMALE", "BREEDING");
        living.push_back(cow);
        careHistory(cow, birth);
        int calvings = b.between(1, 5);
        Date lastBirth = b.today.plusDays(-b.between(20, 420));
        std::vector<Date> births;
        // Inserting at the front puts the oldest birth first. Each gap is drawn anew and
        // multiplied by k, yet the order holds: for k = 4 the least is 1460 days back, beyond the
        // 1260 that k = 3 can reach.
        for (int k = 0; k < calvings; ++k) births.insert(births.begin(), lastBirth.plusDays(-k * b.between(365, 420)));
        for (size_t k = 0; k < births.size(); ++k) {
            const Date& d = births[k];
            // Drops births at which the cow would have been younger than 700 days; neither an
            // insemination nor a calf is written for them.
            if (d < birth.plusDays(700)) continue;
            b.event(cow, "INSEMINATION", d.plusDays(-283), true, _breeds[b.between(0, 4)]);
            const bool newest = k + 1 == births.size();
            std::string gender = b.chance(0.5) ? "FEMALE" : "MALE";
            std::optional<std::string> calfId;
            // The newest calf becomes an animal of its own, older ones only in 30% of cases. For
            // the rest the birth event keeps the gender but has no calf id.
            if (newest || b.chance(0.3)) {
                const bool fattening = gender == "MALE" && d < b.today.plusDays(-200);
                calfId = b.animal(d, gender.c_str(), fattening ? "FATTENING" : "BREEDING", cow,
                                  b.chance(0.05) ? "SOLD" : "ALIVE");
                careHistory(*calfId, d);
            }
            // Comes after the calf's insertion because the event stores its id.
            b.event(cow, "BIRTH", d, std::nullopt, std::nullopt, gender, calfId);
        }
        // The present: pregnant (some in the dry period), waiting for a result, not taken, or resting.
        const int days = static_cast<int>(b.today.days() - lastBirth.days());
        if (days > 80) {
            int mode = b.between(0, 3);
            // Keeps the insemination at least 60 days after the last birth. At 81 days the range
            // is 10 to 21 days ago, so its bounds stay in order; the cap of 260 stays below the
            // 283 days used above, so a pregnancy has not yet reached its term.
            Date ins = b.today.plusDays(-b.between(10, std::min(days - 60, 260)));
            if (mode <= 1)
                b.event(cow, "INSEMINATION", ins, true, _breeds[b.between(0, 4)]);
            else if (mode == 2)
                b.event(cow, "INSEMINATION", ins, std::nullopt, _breeds[b.between(0, 4)]);
            else
                b.event(cow, "INSEMINATION", ins, false, _breeds[b.between(0, 4)]);
        }
        // Runs once per cow, after all her events are stored.
        herd::refreshReproduction(b.c, cow);
    }
    // Heifers, some inseminated.
    for (int i = 0; i < 60; ++i) {
        Date birth = b.today.plusDays(-b.between(200, 800));
        std::string h = b.animal(birth, "FEMALE", "BREEDING");
        careHistory(h, birth);
        // Only heifers older than 450 days qualify, and the insemination is at most 200 days back,
        // so none is inseminated before about 250 days of age.
        if (birth < b.today.plusDays(-450) && b.chance(0.6)) {
            b.event(h, "INSEMINATION", b.today.plusDays(-b.between(5, 200)),
                    b.chance(0.5) ? std::optional<bool>(true) : std::nullopt, _breeds[b.between(0, 4)]);
            herd::refreshReproduction(b.c, h);
        }
    }
    // Fattening stock, a few breeding bulls, and some animals that left the herd.
    for (int i = 0; i < 70; ++i) {
        Date birth = b.today.plusDays(-b.between(200, 650));
        std::string f =
            b.animal(birth, b.chance(0.85) ? "MALE" : "FEMALE", "FATTENING", std::nullopt, i < 8 ? "SOLD" : "ALIVE");
        careHistory(f, birth);
    }
    for (int i = 0; i < 6; ++i) b.animal(b.today.plusDays(-b.between(700, 2000)), "MALE", "BREEDING");
    for (int i = 0; i < 6; ++i)
        b.animal(b.today.plusDays(-b.between(400, 3000)), "FEMALE", "BREEDING", std::nullopt, "DEAD");

    // Medicines, and treatments of a few cows: some in withdrawal today, some past it. Fixed days, so
    // the herd's other figures stay as they were.
    const std::string antibiotic = b.medicine("Penisilin-Streptomisin", "ml", 4, 28);
    const std::string painkiller = b.medicine("Meloksikam", "ml", 5, 15);
    const std::string calcium = b.medicine("Kalsiyum Borglukonat", "ml", 0, 0);
    // Treatments step back four days per cow, from today to 28 days ago. The third cow had the
    // painkiller 8 days ago, past its 5 milk days but within its 15 meat days; the sixth had it 20
    // days ago, past both.
    for (size_t i = 0; i < 8 && i < living.size(); ++i) {
        const Date day = b.today.plusDays(-static_cast<int>(i) * 4);
        b.treatment(living[i], i % 3 == 2 ? painkiller : antibiotic, day, i % 2 ? "20 ml" : "10 ml");
        if (i % 4 == 0) b.treatment(living[i], calcium, day, "500 ml");
    }
}

}  // namespace

void ensureDemoFarm(db::Database& database, std::ostream& out, const std::string& password)
{
    auto& c = database.conn();
    if (!auth::findByEmail(c, kEmail)) {
        // Hashing is done before the transaction begins, so the write lock is not held meanwhile.
        std::string hash = crypto::hashPassword(password);
        db::Transaction tx(c, db::Transaction::Kind::Write);
        auto user = auth::createAccount(c, kEmail, "demo", "Demo Çiftliği", hash);
        if (user) {
            Builder b{c, user->farmId, clock::today()};
            _build(b);
            // Takes the builder's day instead of asking the clock again, so herd and finances
            // agree even if midnight passes in between.
            seedFinance(c, user->farmId, b.today);
        }
        tx.commit();
    }
    out << "koravel-service: demo farm: e-mail " << kEmail << " password " << password << std::endl;
}

}  // namespace koravel::demo
