/*
 * Generates a year of farm finances up to the given day: milk days, monthly and yearly expenses,
 * and two debts with purchases on credit. Seeder wraps the store's inserts and holds a generator
 * of its own, so changes to the herd's draws do not alter these figures. Category ids are looked
 * up by name before the expenses that use them, and debts are synchronised last, when all their
 * entries exist. Money is in kurus, a hundredth of a lira, which is why many amounts are
 * multiplied by 100.
 */
#include "demo/demo_finance.h"

#include "auth/crypto.h"
#include "finance/finance.h"
#include "store/finance.h"

#include <cmath>
#include <random>

namespace koravel::demo {

namespace {

struct Seeder {
    db::Connection& c;
    std::string farmId;
    std::mt19937 rng{20260101};

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

    // Only the first letter of table counts: 'y' selects the yearly categories, anything else the
    // monthly ones. The name has to match exactly, and one that is not found yields an empty id
    // instead of an error.
    std::string category(const char* table, const char* name)
    {
        using store::finance::Period;
        const Period p = table[0] == 'y' ? Period::Yearly : Period::Monthly;
        for (const auto& k : store::finance::categories(c, p, farmId))
            if (k.name == name) return k.id;
        return {};
    }

    // A monthly expense is placed by its date and passes 0 as the year; yearly() does the reverse,
    // with an empty date and a real year.
    void expense(const std::string& category, std::int64_t kurus, const Date& d, std::optional<std::string> note = {})
    {
        store::finance::insertExpense(c, store::finance::Period::Monthly, crypto::randomHex(16), farmId,
                                      {category, kurus, d.iso(), 0, note}, clock::nowIso());
    }

    void yearly(const std::string& category, std::int64_t kurus, int year, std::optional<std::string> note)
    {
        store::finance::insertExpense(c, store::finance::Period::Yearly, crypto::randomHex(16), farmId,
                                      {category, kurus, {}, year, note}, clock::nowIso());
    }

    // Returns the id for the purchases that follow. Without a category the debt is not linked to
    // any expenses.
    std::string debt(const char* name, std::optional<std::string> category, std::optional<std::string> since,
                     std::int64_t opening)
    {
        std::string id = crypto::randomHex(16);
        store::finance::insertDebt(c, id, farmId, {name, category, since, opening}, clock::nowIso());
        return id;
    }

    void purchase(const std::string& debtId, std::int64_t kurus, const Date& d, const char* note)
    {
        store::finance::insertMovement(c, crypto::randomHex(16), farmId, debtId,
                                       {"PURCHASE", kurus, d.iso(), std::string(note)}, clock::nowIso());
    }
};

const char* const _monthNotes[] = {"Ocak",   "Şubat",   "Mart",  "Nisan", "Mayıs", "Haziran",
                                   "Temmuz", "Ağustos", "Eylül", "Ekim",  "Kasım", "Aralık"};

}  // namespace

void seedFinance(db::Connection& c, const std::string& farmId, const Date& today)
{
    Seeder s{c, farmId};
    const std::string feed = s.category("m", "Yem"), vet = s.category("m", "Veteriner ve İlaç"),
                      power = s.category("m", "Elektrik"), water = s.category("m", "Su"),
                      labour = s.category("m", "İşçilik"), fuel = s.category("m", "Yakıt"),
                      repair = s.category("m", "Bakım ve Onarım");

    // A year of milk: 60-80 cows in milk, 18-26 L each (more in spring), a price that rises a little
    // every two months; now and then a day is not entered.
    const Date first = today.plusDays(-364);
    // Both ends are included, so 364 days back gives 365 days.
    for (Date d = first; d <= today; d = d.plusDays(1)) {
        if (s.chance(0.06)) continue;
        const int monthsIn = static_cast<int>((d.days() - first.days()) / 61);
        // The division above is whole, so the step changes every 61 days and runs from 0 to 5. Day
        // 130 gives step 2 and a price of 1650 + 150 = 1800, or 1850 if it falls between November
        // and February.
        const std::int64_t price = 1650 + monthsIn * 75 + (d.month >= 11 || d.month <= 2 ? 50 : 0);
        // Lies between 62 and 80: the month adds 0 to 10 and the draw 0 to 8.
        const int animals = 62 + (d.month % 6) * 2 + s.between(0, 8);
        // A yearly wave that is neutral in February and August, highest in May at 1.12 and lowest
        // in November at 0.88.
        const double spring = 1.0 + 0.12 * std::sin((d.month - 2) * 3.14159 / 6.0);
        const std::int64_t perCowMilli = static_cast<std::int64_t>((20000 + s.between(-2000, 3500)) * spring);
        // Holds millilitres despite its name. The product is formed first and then cut down to a
        // multiple of ten: 20123 for each of 71 cows is 1428733, stored as 1428730.
        const std::int64_t liters = perCowMilli * animals / 10 * 10;  // whole centilitres
        std::optional<std::int64_t> fat, protein;
        // Now and then the count is left out (no per-animal figures that day).
        const std::optional<std::int64_t> count = s.chance(0.05) ? std::nullopt : std::optional<std::int64_t>(animals);
        // Fat and protein are left out independently, so a day may have both, one or neither.
        if (s.chance(0.85)) fat = s.between(340, 410);
        if (s.chance(0.8)) protein = s.between(300, 350);
        std::optional<std::string> note;
        if (s.chance(0.03)) note = "Süt toplama aracı geç geldi";
        store::finance::insertMilkDay(c, crypto::randomHex(16), farmId, d.iso(),
                                      {liters, price, fat, protein, count, note}, clock::nowIso());
    }

    // Monthly expenses of the same year: feed weekly, wages and bills monthly, the vet now and then.
    for (Date d = first; d <= today; d = d.plusDays(1)) {
        const std::string monthName = _monthNotes[d.month - 1];
        // Day 0 of the count was a Thursday, so a remainder of 3 means Sunday and feed is booked
        // once a week.
        if (d.days() % 7 == 3) s.expense(feed, s.between(118000, 142000) * 100LL, d, "Süt yemi ve kepek");
        // The fixed days from here on go no higher than 27, so they occur in every month, February
        // included.
        if (d.day == 5) s.expense(labour, 5200000, d, monthName + " maaşları (2 kişi)");
        // The extra 0 to 99 kurus give the bill an uneven amount.
        if (d.day == 12)
            s.expense(power, s.between(11000, 18500) * 100LL + s.between(0, 99), d, monthName + " faturası");
        if (d.day == 14) s.expense(water, s.between(2800, 4600) * 100LL, d);
        if (d.day == 20) s.expense(fuel, s.between(7500, 14000) * 100LL, d, "Traktör mazotu");
        if (d.day == 25 && s.chance(0.7)) s.expense(vet, s.between(1500, 12000) * 100LL, d, "Aşı ve ilaç");
        if (d.day == 27 && s.chance(0.3)) s.expense(repair, s.between(4000, 22000) * 100LL, d, "Sağım makinesi bakımı");
    }

    // Yearly expenses of this year and the last.
    const std::string straw = s.category("y", "Saman"), rent = s.category("y", "Arazi Kirası"),
                      insurance = s.category("y", "Sigorta"), tax = s.category("y", "Vergi ve Harçlar");
    for (int year : {today.year - 1, today.year}) {
        // Multiplied before the division by 100 below: 18000000 * 115 / 100 is 20700000, whereas
        // 115 / 100 alone would be cut to 1 and the rise lost.
        const std::int64_t rise = year == today.year ? 115 : 100;  // percent
        s.yearly(straw, 18000000LL * rise / 100, year, "1.500 balya buğday samanı");
        s.yearly(rent, 6000000LL * rise / 100, year, "12 dönüm mera kirası");
        s.yearly(insurance, 2450000LL * rise / 100, year, "TARSİM hayvan hayat sigortası");
        s.yearly(tax, 850000LL * rise / 100, year, std::nullopt);
    }

    // A feed debt linked to "Yem" for three months (the weekly feed expenses pay it down), with a
    // delivery on credit every two weeks; and an unlinked vet debt.
    const Date since = Date{today.year, today.month, 1}.plusMonths(-3);
    const std::string feedDebt = s.debt("Yem borcu (Toprak Yem)", feed, since.iso(), 15000000);
    // Starts on the 3rd of the month three months back and stops at today, so no delivery lies in
    // the future.
    for (Date d = since.plusDays(2); d <= today; d = d.plusDays(14))
        s.purchase(feedDebt, s.between(255000, 285000) * 100LL, d, "Yem teslimatı (veresiye)");
    const std::string vetDebt = s.debt("Veteriner borcu (Dr. Şahin)", std::nullopt, std::nullopt, 1850000);
    // Fixed amounts and days, with no draws; 275050 stands for 2750.50 lira.
    s.purchase(vetDebt, 420000, today.plusDays(-40), "Doğum müdahalesi");
    s.purchase(vetDebt, 275050, today.plusDays(-12), "Mastitis tedavisi");
    // Has to follow the inserts above, so that it works on the complete set of expenses and
    // purchases.
    finance::syncDebts(c, farmId);
}

}  // namespace koravel::demo
