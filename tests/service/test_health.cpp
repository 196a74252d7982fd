// Herd health: medicines, treatments and the withdrawal ends they give each animal (computed, never
// stored), the withdrawal filter and counts, the reminder of a milk withdrawal's last day, the report
// export's columns, and the mother links of the family (female, same farm, no loop).
#include "checks.h"
#include "export_files.h"

#include "core/models/animal.h"

#include <QDate>
#include <QTemporaryDir>

#include <optional>
#include <set>
#include <vector>

using namespace koravel;
using namespace koravel::test;

namespace {

// The service gets this day as its own "today" (KORAVEL_TODAY), and the relative dates below are
// counted from it, so results do not depend on the day the tests run. The literal dates in
// validation_data, such as 2028-06-20, are tied to it and must move with it.
const char* const kToday = "2026-06-20";

// ISO text of the day `offset` days from kToday, negative for the past: day(-1) is 2026-06-19 and
// day(3) is 2026-06-23.
std::string day(int offset)
{
    return QDate::fromString(kToday, Qt::ISODate).addDays(offset).toString(Qt::ISODate).toStdString();
}
// Needs a body that really holds a string "id": the json library does not define a const lookup of
// an absent key. Check the status before calling it on a reply. messageOf is more lenient and
// gives an empty string when an object has no message.
std::string idOf(const json& j) { return j["id"].get<std::string>(); }
std::string messageOf(const Reply& r) { return r.body.value("message", std::string()); }

// A day as an offset from today, or null.
json dayOrNull(std::optional<int> offset) { return offset ? json(day(*offset)) : json(nullptr); }

// One treatment of a case: the medicine's days and the day given.
struct Given {
    // The offset counts from kToday, so an end falls on offset + days: 4 milk days given at -1 end
    // at 3. A day count of 0 means no withdrawal at all, not one that ends on the day given.
    int milkDays, meatDays, offset;
};
// A withdrawal case: the treatments of one animal, then one change, and the animal's expected ends.
struct WithdrawalCase {
    // Both indexes below point into this list, and -1 switches that step off.
    std::vector<Given> given;
    int deleteIndex = -1;       // this treatment is deleted afterwards
    int changeMilkDaysOf = -1;  // this treatment's medicine gets `newMilkDays` afterwards
    int newMilkDays = 0;
    // Expected ends as offsets from today after the change; an empty optional stands for a null
    // field. An end at 0 is a real value and differs from an empty one.
    std::optional<int> milkUntil, meatUntil;
};

// Built on the first call and then shared. The data function hands each row only an index into
// this table, so cases can be reordered or added freely, as long as both functions read the same
// list.
const std::vector<std::pair<const char*, WithdrawalCase>>& withdrawalCases()
{
    // The values are positional: treatments, deleteIndex, changeMilkDaysOf, newMilkDays, milk end,
    // meat end. The animal's end is the latest one among its treatments, taken for milk and meat
    // separately. In the overlapping case milk ends at -2+4=2 and -1+6=5, giving 5, while meat
    // ends at -2+10=8 and -1+3=2, giving 8. An end before today counts as none: -4+3=-1 gives
    // null, but -3+3=0 is still in.
    static const std::vector<std::pair<const char*, WithdrawalCase>> cases = {
        {"one treatment", {{{4, 28, -1}}, -1, -1, 0, 3, 27}},
        {"overlapping, the later one ends last", {{{4, 10, -2}, {6, 3, -1}}, -1, -1, 0, 5, 8}},
        {"a shorter later one never shortens", {{{10, 20, -5}, {2, 2, -1}}, -1, -1, 0, 5, 15}},
        {"zero-day medicine", {{{0, 0, -1}}, -1, -1, 0, std::nullopt, std::nullopt}},
        {"zero days beside a running one", {{{0, 0, 0}, {3, 0, -1}}, -1, -1, 0, 2, std::nullopt}},
        {"ends today: still in", {{{3, 3, -3}}, -1, -1, 0, 0, 0}},
        {"ended yesterday: out", {{{3, 3, -4}}, -1, -1, 0, std::nullopt, std::nullopt}},
        {"deleted treatment", {{{10, 30, -2}, {3, 5, -1}}, 0, -1, 0, 2, 4}},
        {"medicine days lengthened", {{{2, 0, -5}}, -1, 0, 10, 5, std::nullopt}},
        {"medicine days shortened", {{{10, 0, -5}}, -1, 0, 4, std::nullopt, std::nullopt}},
    };
    return cases;
}

// The number a spreadsheet stores for a date. Counting starts at 1899-12-30 because the Excel
// calendar includes a 29 February 1900 that did not exist, which makes the result right from March
// 1900 on. 2026-06-23 gives 46196.
QString serial(const std::string& iso)
{
    return QString::number(QDate(1899, 12, 30).daysTo(QDate::fromString(QString::fromStdString(iso), Qt::ISODate)));
}

}  // namespace

// One service process and one farm, reached through _api, serve the whole class, and records made
// in one slot are still there in the next. Slots that compare totals, statistics, notifications or
// export rows therefore register a farm of their own on the same service, and the quota test
// starts a second service. The other slots keep apart by names from _unique or by looking only at
// their own animal.
class TestHealth : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Created in initTestCase, because the port is known only once the service has started.
    std::unique_ptr<Api> _api;
    // Counts on through the slots and data rows and is not reset, since they share one farm and
    // names must not repeat there.
    int _next = 0;

    // A name no other of this run contains ("W-3z" is not within "W-13z"), for searches by it.
    std::string _unique(const std::string& stem) { return stem + "-" + std::to_string(++_next) + "z"; }

    // Returns the created record, or the error body if the service refused it. The QTest checks
    // leave a function with a plain return, so they cannot be used in one that returns a value; a
    // failure is only logged here and shows up in the caller's next step.
    json _medicine(const Api& api, const std::string& name, int milkDays, int meatDays)
    {
        auto r = api.post(
            "/medicines",
            {{"name", name}, {"unit", "ml"}, {"milkWithdrawalDays", milkDays}, {"meatWithdrawalDays", meatDays}});
        if (r.status != 201) qWarning("medicine failed: %d %s", r.status, r.raw.c_str());
        return r.body;
    }

    // Gives back the whole reply and not just the body, because some callers expect a refusal and
    // need its status.
    Reply _treat(const Api& api, const std::string& animalId, const std::string& medicineId, int offset)
    {
        return api.post("/treatments", {{"animalId", animalId}, {"medicineId", medicineId}, {"date", day(offset)}});
    }

    // The animal as its detail and as its row of the list show it.
    std::pair<json, json> _shown(const Api& api, const json& animal)
    {
        // Both views are fetched so that a test can compare them field by field, as the detail and
        // the list have to agree on the withdrawal ends.
        json detail = api.get("/animals/" + idOf(animal)).body;
        // Stays null when the list does not contain the animal. Reading a field of a const null
        // json throws, so a missing row fails the test instead of passing as "no withdrawal".
        json row;
        // A search may return other animals too, so the row is picked by id below and not by
        // position.
        auto list = api.get("/animals", {{"search", animal["animalNo"].get<std::string>()}, {"limit", "100"}});
        for (const auto& a : list.body["data"]) {
            if (a["id"] == animal["id"]) row = a;
        }
        return {detail, row};
    }

private slots:
    void initTestCase()
    {
        // Must come first: the port and the farm's token both depend on a running service. If a
        // check fails here, QTest skips the test functions.
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday}}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "health").accessToken;
    }

    void medicineRecord()
    {
        // The spaces around the name are deliberate; the stored name is expected without them.
        auto created = _api->post(
            "/medicines",
            {{"name", "  Oksitetrasiklin  "}, {"unit", "ml"}, {"milkWithdrawalDays", 7}, {"meatWithdrawalDays", 28}});
        EXPECT_STATUS(created, 201);
        // The id and the four fields sent. The exact count makes the test fail when the service
        // adds a field to the answer.
        QCOMPARE(created.body.size(), size_t(5));
        QCOMPARE(created.body["name"].get<std::string>(), std::string("Oksitetrasiklin"));
        QCOMPARE(created.body["unit"].get<std::string>(), std::string("ml"));
        QCOMPARE(created.body["milkWithdrawalDays"].get<int>(), 7);
        QCOMPARE(created.body["meatWithdrawalDays"].get<int>(), 28);
        const std::string id = idOf(created.body);

        // A partial change keeps the rest; null clears the unit.
        auto changed = _api->patch("/medicines/" + id, {{"meatWithdrawalDays", 14}, {"unit", nullptr}});
        EXPECT_STATUS(changed, 200);
        QCOMPARE(changed.body["name"].get<std::string>(), std::string("Oksitetrasiklin"));
        QVERIFY(changed.body["unit"].is_null());
        QCOMPARE(changed.body["milkWithdrawalDays"].get<int>(), 7);
        QCOMPARE(changed.body["meatWithdrawalDays"].get<int>(), 14);

        // The list is by name, whatever the case.
        _medicine(*_api, "amoksisilin", 3, 21);
        // Created in the order O, a, Z. A plain byte order would put the capitals first and
        // "amoksisilin" last, so the expected list holds only if case is ignored.
        _medicine(*_api, "Zeolit", 0, 0);
        auto list = _api->get("/medicines");
        EXPECT_STATUS(list, 200);
        std::vector<std::string> names;
        for (const auto& m : list.body) names.push_back(m["name"].get<std::string>());
        // Compares the farm's whole list, which works because this slot runs before the others
        // that add medicines to the shared farm. QTest runs slots in the order of their
        // declaration, so keep it ahead of them.
        QCOMPARE(names, (std::vector<std::string>{"amoksisilin", "Oksitetrasiklin", "Zeolit"}));

        // Not used: it can go.
        EXPECT_STATUS(_api->del("/medicines/" + id), 204);
        EXPECT_ERROR(_api->patch("/medicines/" + id, {{"name", "X"}}), 404, "");
        QCOMPARE(messageOf(_api->del("/medicines/" + id)), std::string("Bu ilaç bulunamadı."));
    }

    void treatmentRecord()
    {
        auto cow = createAnimal(*_api, _unique("TR"), {{"gender", "FEMALE"}});
        auto medicine = _medicine(*_api, "Seftiofur", 2, 8);
        auto other = _medicine(*_api, "Sefkinom", 0, 5);
        auto created = _api->post("/treatments",
                                  {{"animalId", idOf(cow)},
                                   {"medicineId", idOf(medicine)},
                                   {"date", day(-1)},
                                   {"dose", "10 ml"},
                                   {"note", "Sol arka meme.\nİkinci gün tekrar."}});
        EXPECT_STATUS(created, 201);
        const json& t = created.body;
        QCOMPARE(t["animalId"], cow["id"]);
        QCOMPARE(t["medicineId"], medicine["id"]);
        QCOMPARE(t["medicineName"].get<std::string>(), std::string("Seftiofur"));
        QCOMPARE(t["date"].get<std::string>(), day(-1));
        QCOMPARE(t["dose"].get<std::string>(), std::string("10 ml"));
        QCOMPARE(t["note"].get<std::string>(), std::string("Sol arka meme.\nİkinci gün tekrar."));
        // "Seftiofur" has 2 milk and 8 meat days and was given at -1, so the ends are -1+2=1 and
        // -1+8=7.
        QCOMPARE(t["milkWithdrawalUntil"].get<std::string>(), day(1));
        QCOMPARE(t["meatWithdrawalUntil"].get<std::string>(), day(7));

        // Another medicine and day: the ends follow; an empty dose is none.
        auto moved =
            _api->patch("/treatments/" + idOf(t), {{"medicineId", idOf(other)}, {"date", day(-3)}, {"dose", ""}});
        EXPECT_STATUS(moved, 200);
        QCOMPARE(moved.body["medicineName"].get<std::string>(), std::string("Sefkinom"));
        QVERIFY(moved.body["dose"].is_null());
        // The note was not part of the change, so it has to survive it, line break included.
        QCOMPARE(moved.body["note"], t["note"]);
        // "Sefkinom" has 0 milk days, which gives null and not the day of treatment. Its 5 meat
        // days from -3 end at 2.
        QVERIFY(moved.body["milkWithdrawalUntil"].is_null());
        QCOMPARE(moved.body["meatWithdrawalUntil"].get<std::string>(), day(2));
        // A treatment cannot be handed to another animal: the key itself is refused with 400,
        // where an unknown animal in a new treatment gets 404.
        EXPECT_ERROR(_api->patch("/treatments/" + idOf(t), {{"animalId", "baska"}}), 400, "animalId");

        // Newest first.
        auto second = _treat(*_api, idOf(cow), idOf(medicine), 0);
        auto list = _api->get("/treatments", {{"animalId", idOf(cow)}});
        EXPECT_STATUS(list, 200);
        QCOMPARE(list.body.size(), size_t(2));
        QCOMPARE(list.body[0]["id"], second.body["id"]);
        QCOMPARE(list.body[1]["id"], t["id"]);
        EXPECT_ERROR(_api->get("/treatments"), 400, "animalId");

        // A medicine in use stays; its treatments go with their animal, and then it can go.
        auto refused = _api->del("/medicines/" + idOf(medicine));
        EXPECT_ERROR(refused, 409, "");
        QCOMPARE(messageOf(refused), std::string("Bu ilaç tedavilerde kullanıldığı için silinemez."));
        EXPECT_STATUS(_api->del("/treatments/" + idOf(second.body)), 204);
        QCOMPARE(messageOf(_api->del("/treatments/" + idOf(second.body))), std::string("Bu tedavi kaydı bulunamadı."));
        EXPECT_STATUS(_api->del("/medicines/" + idOf(medicine)), 204);
        // Deleting the cow has to take her remaining treatment along. The 404 on that treatment
        // shows it is gone, and `other`, which it used, can then be deleted; with the treatment
        // still there the answer would be 409.
        EXPECT_STATUS(_api->del("/animals/" + idOf(cow)), 204);
        EXPECT_ERROR(_api->patch("/treatments/" + idOf(t), {{"dose", "5 ml"}}), 404, "");
        EXPECT_STATUS(_api->del("/medicines/" + idOf(other)), 204);
    }

    void withdrawalTable_data()
    {
        // QTest calls this once before the test and then runs withdrawalTable for each row, under
        // the case's name.
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < withdrawalCases().size(); ++i)
            QTest::newRow(withdrawalCases()[i].first) << static_cast<int>(i);
    }
    void withdrawalTable()
    {
        QFETCH(int, index);
        const WithdrawalCase& c = withdrawalCases()[static_cast<size_t>(index)].second;
        // The unique number matters beyond creation: _shown and the filter checks below search by
        // it and expect this animal alone.
        auto cow = createAnimal(*_api, _unique("W"), {{"gender", "FEMALE"}, {"birthDate", day(-1500)}});
        std::vector<json> medicines, treatments;
        for (const Given& g : c.given) {
            // Each treatment gets a medicine of its own, so changing the days of one medicine
            // moves the end of one treatment only. `medicines` and `treatments` stay parallel to
            // c.given, which the two indexes rely on.
            medicines.push_back(_medicine(*_api, _unique("İlaç"), g.milkDays, g.meatDays));
            auto r = _treat(*_api, idOf(cow), idOf(medicines.back()), g.offset);
            EXPECT_STATUS(r, 201);
            // The treatment's own ends: its day plus the days, none for 0 days (past ends included).
            QCOMPARE(r.body["milkWithdrawalUntil"], g.milkDays ? json(day(g.offset + g.milkDays)) : json(nullptr));
            QCOMPARE(r.body["meatWithdrawalUntil"], g.meatDays ? json(day(g.offset + g.meatDays)) : json(nullptr));
            treatments.push_back(r.body);
        }
        if (c.deleteIndex >= 0)
            EXPECT_STATUS(_api->del("/treatments/" + idOf(treatments[static_cast<size_t>(c.deleteIndex)])), 204);
        // The treatment itself is not touched, yet the animal's end has to move. In the lengthened
        // case 2 days from -5 ended at -3; with 10 days the end becomes -5+10=5 and the animal is
        // back in withdrawal. An end saved when the treatment was entered would miss this.
        if (c.changeMilkDaysOf >= 0) {
            const json& m = medicines[static_cast<size_t>(c.changeMilkDaysOf)];
            EXPECT_STATUS(_api->patch("/medicines/" + idOf(m), {{"milkWithdrawalDays", c.newMilkDays}}), 200);
        }

        const auto [detail, row] = _shown(*_api, cow);
        // A treatment keeps showing an end that has passed, but the animal does not: 3 days given
        // at -4 read day(-1) on the treatment and null here.
        QCOMPARE(detail["milkWithdrawalUntil"], dayOrNull(c.milkUntil));
        QCOMPARE(detail["meatWithdrawalUntil"], dayOrNull(c.meatUntil));
        QCOMPARE(row["milkWithdrawalUntil"], dayOrNull(c.milkUntil));
        QCOMPARE(row["meatWithdrawalUntil"], dayOrNull(c.meatUntil));
        READ_RECORD(read, Animal::fromJson, detail);  // the app still reads the animal
        QCOMPARE(read.id.toStdString(), idOf(cow));

        // The filter agrees with the fields.
        auto inMilk = _api->get("/animals", {{"withdrawal", "milk"}, {"search", cow["animalNo"].get<std::string>()}});
        EXPECT_STATUS(inMilk, 200);
        // The condition asks whether the optional holds a value, not whether that value is
        // nonzero. The case that ends today holds 0 and so expects one animal in the filter.
        QCOMPARE(inMilk.body["total"].get<int>(), c.milkUntil ? 1 : 0);
        auto inAny = _api->get("/animals", {{"withdrawal", "any"}, {"search", cow["animalNo"].get<std::string>()}});
        QCOMPARE(inAny.body["total"].get<int>(), c.milkUntil || c.meatUntil ? 1 : 0);
    }

    void withdrawalFilterPagesAndCounts()
    {
        // A farm of its own, because the totals below are exact and the shared farm already holds
        // animals in withdrawal.
        Api api(_svc.port());
        api.token = registerFarm(api, "withdrawal").accessToken;
        auto milk = _medicine(api, "Penisilin", 4, 30);
        auto meatOnly = _medicine(api, "Enrofloksasin", 0, 10);
        auto none = _medicine(api, "Vitamin C", 0, 0);
        std::set<std::string> milkIds, meatIds, anyIds;
        for (int i = 0; i < 5; ++i) {  // milk and meat
            auto a = createAnimal(api, "M" + std::to_string(i), {{"gender", "FEMALE"}});
            // Given at 0 to -4 with 4 milk days, so the milk ends run from 4 down to 0. The last
            // animal ends today and still has to be counted.
            EXPECT_STATUS(_treat(api, idOf(a), idOf(milk), -i), 201);
            milkIds.insert(idOf(a));
            meatIds.insert(idOf(a));
        }
        for (int i = 0; i < 2; ++i) {  // meat only
            auto a = createAnimal(api, "E" + std::to_string(i), {{"gender", "MALE"}, {"purpose", "FATTENING"}});
            EXPECT_STATUS(_treat(api, idOf(a), idOf(meatOnly), -1), 201);
            meatIds.insert(idOf(a));
        }
        for (int i = 0; i < 2; ++i) {  // over, or nothing to withhold
            // P0 had the medicine 40 days ago, so its ends, -40+4=-36 and -40+30=-10, are both
            // past. P1 had one yesterday that has no withdrawal days. Neither belongs in a set.
            auto a = createAnimal(api, "P" + std::to_string(i), {{"gender", "FEMALE"}});
            EXPECT_STATUS(_treat(api, idOf(a), idOf(i ? none : milk), i ? -1 : -40), 201);
        }
        // A sold animal keeps its fields but leaves the filters and counts (living animals only).
        auto sold = createAnimal(api, "S1", {{"gender", "FEMALE"}, {"status", "SOLD"}, {"statusChangedAt", day(0)}});
        EXPECT_STATUS(_treat(api, idOf(sold), idOf(milk), -1), 201);
        // Given at -1 with 4 milk days, so the end is day(3). The animal is left out of the three
        // sets on purpose: if a filter returned it, the totals and the final comparison would
        // fail.
        QCOMPARE(api.get("/animals/" + idOf(sold)).body["milkWithdrawalUntil"].get<std::string>(), day(3));
        for (const auto& id : milkIds) anyIds.insert(id);
        for (const auto& id : meatIds) anyIds.insert(id);

        // The sets are held by reference, so they must outlive the array.
        struct Case {
            const char* filter;
            const std::set<std::string>& ids;
        } cases[] = {{"milk", milkIds}, {"meat", meatIds}, {"any", anyIds}};
        for (const auto& c : cases) {
            std::set<std::string> seen;
            const int expected = static_cast<int>(c.ids.size());
            // Walks the pages of two and one beyond the last. For 5 animals that is (5+1)/2+1=4
            // pages with 2, 2, 1 and 0 rows; for 7 it is 5 pages. The extra page must be empty and
            // still report the full total.
            for (int page = 1; page <= (expected + 1) / 2 + 1; ++page) {
                auto r =
                    api.get("/animals", {{"withdrawal", c.filter}, {"limit", "2"}, {"page", std::to_string(page)}});
                EXPECT_STATUS(r, 200);
                QVERIFY2(r.body["total"].get<int>() == expected, (std::string(c.filter) + " " + r.raw).c_str());
                const int rows = static_cast<int>(r.body["data"].size());
                // Page 3 of 5 animals has 5-4=1 row left. Page 4 gives 5-6=-1, which the max turns
                // into 0.
                QCOMPARE(rows, std::max(0, std::min(2, expected - (page - 1) * 2)));
                // insert reports false for an id already seen. With the comparison after the loop,
                // this shows that each expected animal comes exactly once over the pages and no
                // other does, which the total alone could not tell.
                for (const auto& a : r.body["data"]) QVERIFY2(seen.insert(idOf(a)).second, "an animal on two pages");
            }
            QVERIFY2(seen == c.ids, c.filter);
        }
        // With the other filters: the category and the search narrow it further.
        auto fattening = api.get("/animals", {{"withdrawal", "meat"}, {"category", "FATTENING"}});
        QCOMPARE(fattening.body["total"].get<int>(), 2);
        // The number is "M3"; the lower case letter checks that the search ignores case together
        // with the filter.
        auto searched = api.get("/animals", {{"withdrawal", "any"}, {"search", "m3"}});
        QCOMPARE(searched.body["total"].get<int>(), 1);

        auto stats = api.get("/animals/stats");
        EXPECT_STATUS(stats, 200);
        // The five M animals count for milk. For meat they count again with the two E animals,
        // 5+2=7. The sold one and the two P animals are in neither number.
        QCOMPARE(stats.body["milkWithdrawal"].get<int>(), 5);
        QCOMPARE(stats.body["meatWithdrawal"].get<int>(), 7);

        // An unknown value has to be refused. If it were ignored, the caller would get the
        // unfiltered herd and take it for the animals in withdrawal.
        auto wrong = api.get("/animals", {{"withdrawal", "süt"}});
        EXPECT_ERROR(wrong, 400, "withdrawal");
        QCOMPARE(messageOf(wrong), std::string("\"withdrawal\" parametresi milk, meat ya da any olmalı."));
    }

    void validation_data()
    {
        // Each row is one POST that must be refused. In the bodies @cow, @medicine and @today are
        // replaced by validation() before sending. An empty field or message means that this part
        // of the answer is not compared.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString med = "/medicines", treat = "/treatments";
        QTest::newRow("missing name") << med << R"({"milkWithdrawalDays": 1, "meatWithdrawalDays": 1})" << 400 << "name"
                                      << "\"name\" alanı gerekli.";
        QTest::newRow("blank name") << med << R"({"name": "  ", "milkWithdrawalDays": 1, "meatWithdrawalDays": 1})"
                                    << 400 << "name"
                                    << "\"name\" alanı boş olamaz.";
        QTest::newRow("missing milk days")
            << med << R"({"name": "A1", "meatWithdrawalDays": 1})" << 400 << "milkWithdrawalDays"
            << "\"milkWithdrawalDays\" alanı gerekli.";
        // One above the highest allowed value; the next row is one below the lowest.
        QTest::newRow("milk days above 365")
            << med << R"({"name": "A2", "milkWithdrawalDays": 366, "meatWithdrawalDays": 1})" << 400
            << "milkWithdrawalDays"
            << "\"milkWithdrawalDays\" alanı 0 ile 365 arasında bir tam sayı olmalı.";
        QTest::newRow("meat days below 0")
            << med << R"({"name": "A3", "milkWithdrawalDays": 0, "meatWithdrawalDays": -1})" << 400
            << "meatWithdrawalDays"
            << "\"meatWithdrawalDays\" alanı 0 ile 365 arasında bir tam sayı olmalı.";
        // A fraction has to be refused, not rounded to a whole day.
        QTest::newRow("fraction of a day")
            << med << R"({"name": "A4", "milkWithdrawalDays": 1.5, "meatWithdrawalDays": 1})" << 400
            << "milkWithdrawalDays"
            << "";
        QTest::newRow("long unit")
            << med
            << R"({"name": "A5", "unit": "mililitre mililitre x", "milkWithdrawalDays": 1, "meatWithdrawalDays": 1})"
            << 400 << "unit"
            << "";
        // The farm holds "İyot Spreyi", created by validation(). Turkish pairs i with İ and ı with
        // I, so plain lower-casing would not bring these spellings together. This row and the next
        // expect the dotted and the dotless letters to count as the same name.
        QTest::newRow("same name, other case")
            << med << R"({"name": "iyot spreyi", "milkWithdrawalDays": 0, "meatWithdrawalDays": 0})" << 409 << "name"
            << "\"iyot spreyi\" adlı bir ilaç zaten var.";
        QTest::newRow("same name, I and ı")
            << med << R"({"name": "IYOT SPREYI", "milkWithdrawalDays": 0, "meatWithdrawalDays": 0})" << 409 << "name"
            << "";
        // The bytes cc a7 are a combining cedilla, so this is C plus a mark where the stored
        // "Çinko" is created from a single letter. Both look alike and must clash. The text is not
        // a raw string because it needs the escapes; a hex escape runs on over hex digits, and
        // here the letter i ends it.
        QTest::newRow("same name, decomposed letters")
            << med << "{\"name\": \"C\xcc\xa7inko\", \"milkWithdrawalDays\": 0, \"meatWithdrawalDays\": 0}" << 409
            << "name"
            << "";
        QTest::newRow("unknown medicine")
            << treat << R"({"animalId": "@cow", "medicineId": "yok", "date": "@today"})" << 404 << ""
            << "Bu ilaç bulunamadı.";
        QTest::newRow("unknown animal") << treat
                                        << R"({"animalId": "yok", "medicineId": "@medicine", "date": "@today"})" << 404
                                        << ""
                                        << "Hayvan bulunamadı.";
        QTest::newRow("missing date") << treat << R"({"animalId": "@cow", "medicineId": "@medicine"})" << 400 << "date"
                                      << "\"date\" alanı gerekli.";
        // The limit is two years after kToday, 2028-06-20, so this is the first day beyond it.
        QTest::newRow("date beyond two years")
            << treat << R"({"animalId": "@cow", "medicineId": "@medicine", "date": "2028-06-21"})" << 400 << "date"
            << "\"date\" alanı 1900-01-01 ile 2028-06-20 arasında bir tarih olmalı.";
        QTest::newRow("not a day") << treat
                                   << R"({"animalId": "@cow", "medicineId": "@medicine", "date": "20.06.2026"})" << 400
                                   << "date"
                                   << "";
        // Fifty digits and an X make 51 bytes, one over the limit. The limit counts bytes, so in
        // UTF-8 a letter such as ş takes two of them.
        QTest::newRow("long dose")
            << treat
            << R"({"animalId": "@cow", "medicineId": "@medicine", "date": "@today", "dose": "12345678901234567890123456789012345678901234567890X"})"
            << 400 << "dose"
            << "\"dose\" alanı en fazla 50 bayt olabilir.";
        QTest::newRow("missing medicine") << treat << R"({"animalId": "@cow", "date": "@today"})" << 400 << "medicineId"
                                          << "\"medicineId\" alanı gerekli.";
    }
    void validation()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Api api(_svc.port());
        api.token = _api->token;
        // Static because the function runs once per row while the records are needed by all rows.
        // Their names are fixed and a repeated medicine name is refused, so creating them again
        // for each row would fail.
        static json cow, medicine;
        if (cow.is_null()) {
            cow = createAnimal(api, "VAL-1", {{"gender", "FEMALE"}});
            medicine = _medicine(api, "İyot Spreyi", 0, 0);
            _medicine(api, "Çinko", 0, 0);
        }
        std::string text = body.toStdString();
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"@cow", idOf(cow)},
                                       {"@medicine", idOf(medicine)},
                                       {"@today", day(0)}}) {
            // Replaces until none is left, since find starts over from the beginning each time.
            // This ends only because the inserted ids and dates do not contain the placeholder
            // themselves.
            for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
        }
        // Taken after the shared records exist; counted earlier, the first row would see them as
        // an unwanted change.
        const size_t before = api.get("/medicines").body.size();
        // json::parse throws on broken syntax, so each body in the table must be valid JSON with
        // only its content wrong.
        auto r = api.post(path.toStdString(), json::parse(text));
        // A 400 names the key in its sentence; every refusal of a key names it under "field".
        EXPECT_ERROR(r, status, status == 400 ? field.toStdString() : std::string());
        if (!field.isEmpty()) QCOMPARE(r.body.value("field", std::string()), field.toStdString());
        if (!message.isEmpty()) QCOMPARE(QString::fromStdString(messageOf(r)), message);
        // A refusal must leave nothing behind: the number of medicines is unchanged and the cow,
        // who gets no accepted treatment in any row, still has none.
        QCOMPARE(api.get("/medicines").body.size(), before);
        QCOMPARE(api.get("/treatments", {{"animalId", idOf(cow)}}).body.size(), size_t(0));
    }

    void repeatedPostsMakeOneRecord()
    {
        // A separate client with the same farm, so the key header set below does not reach the
        // requests that other slots send through _api.
        Api api(_svc.port());
        api.token = _api->token;
        auto cow = createAnimal(api, _unique("IDEM"), {{"gender", "FEMALE"}});
        api.headers["Idempotency-Key"] = "ilac-" + _unique("k");
        const json medicineBody = {{"name", "Kanamisin"}, {"milkWithdrawalDays", 3}, {"meatWithdrawalDays", 9}};
        auto first = api.post("/medicines", medicineBody);
        auto again = api.post("/medicines", medicineBody);
        EXPECT_STATUS(first, 201);
        EXPECT_STATUS(again, 201);
        // The whole body is compared, id included, so the second answer has to describe the first
        // record. Without the key the second post would be refused, because the name is taken.
        QCOMPARE(again.body, first.body);
        // Another request needs another key; the old one belongs to the medicine.
        api.headers["Idempotency-Key"] = "tedavi-" + _unique("k");
        const json treatmentBody = {{"animalId", idOf(cow)}, {"medicineId", idOf(first.body)}, {"date", day(0)}};
        auto t1 = api.post("/treatments", treatmentBody);
        auto t2 = api.post("/treatments", treatmentBody);
        EXPECT_STATUS(t1, 201);
        QCOMPARE(t2.body, t1.body);
        // The header would otherwise go out with the reads below as well.
        api.headers.erase("Idempotency-Key");
        QCOMPARE(api.get("/treatments", {{"animalId", idOf(cow)}}).body.size(), size_t(1));
        int named = 0;
        for (const auto& m : api.get("/medicines").body) named += m["name"] == "Kanamisin";
        QCOMPARE(named, 1);
    }

    void countedInTheQuota()
    {
        // The limit is read from the environment of the process, so this test needs a service of
        // its own and leaves the shared one without it.
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday}, {"KORAVEL_MAX_RECORDS_PER_FARM", "2"}}));
        Api api(svc.port());
        api.token = registerFarm(api, "quota").accessToken;
        auto cow = createAnimal(api, "Q-1", {{"gender", "FEMALE"}});
        auto medicine = _medicine(api, "Florfenikol", 3, 30);
        // The cow, the medicine and this treatment must all be accepted under the limit of 2.
        // After that the farm is full, and both a treatment and a medicine are turned away with
        // the same sentence.
        auto treatment = _treat(api, idOf(cow), idOf(medicine), 0);
        EXPECT_STATUS(treatment, 201);
        const std::string full = "Bu çiftlik için kayıt sınırına ulaşıldı (en fazla 2 kayıt). Yeni kayıt için eski "
                                 "kayıtları silin ya da sunucunun yöneticisine başvurun.";
        auto another = _treat(api, idOf(cow), idOf(medicine), -1);
        EXPECT_ERROR(another, 409, "");
        QCOMPARE(messageOf(another), full);
        auto second = api.post("/medicines", {{"name", "Başka"}, {"milkWithdrawalDays", 0}, {"meatWithdrawalDays", 0}});
        EXPECT_ERROR(second, 409, "");
        QCOMPARE(messageOf(second), full);
        // A deleted treatment makes room again.
        EXPECT_STATUS(api.del("/treatments/" + idOf(treatment.body)), 204);
        // The same request that was refused above. That it passes now shows the number of records
        // was the only obstacle.
        EXPECT_STATUS(_treat(api, idOf(cow), idOf(medicine), -1), 201);
    }

    void isolation()
    {
        // The farm's own records, seen from another farm.
        auto cow = createAnimal(*_api, _unique("ISO"), {{"gender", "FEMALE"}});
        auto medicine = _medicine(*_api, _unique("Gizli İlaç"), 5, 5);
        auto treatment = _treat(*_api, idOf(cow), idOf(medicine), 0).body;
        Api other(_svc.port());
        other.token = registerFarm(other, "stranger").accessToken;
        // The stranger's own animal and medicine make the mixed requests below valid except for
        // the one foreign id, so the refusal can only come from that.
        auto ownCow = createAnimal(other, "O-1", {{"gender", "FEMALE"}});
        auto ownMedicine = _medicine(other, "Kendi İlacı", 1, 1);

        // The requests are sent while the array is being filled, in the order written, before the
        // first check runs. Each expects 404 with the sentence that an id that does not exist
        // would get, so the answer does not tell a stranger that the record is there.
        struct Case {
            const char* name;
            Reply reply;
            const char* message;
        } cases[] = {
            {"patch medicine", other.patch("/medicines/" + idOf(medicine), {{"milkWithdrawalDays", 0}}),
             "Bu ilaç bulunamadı."},
            {"delete medicine", other.del("/medicines/" + idOf(medicine)), "Bu ilaç bulunamadı."},
            {"treat with it",
             other.post("/treatments", {{"animalId", idOf(ownCow)}, {"medicineId", idOf(medicine)}, {"date", day(0)}}),
             "Bu ilaç bulunamadı."},
            {"treat its animal",
             other.post("/treatments", {{"animalId", idOf(cow)}, {"medicineId", idOf(ownMedicine)}, {"date", day(0)}}),
             "Hayvan bulunamadı."},
            {"list its treatments", other.get("/treatments", {{"animalId", idOf(cow)}}), "Hayvan bulunamadı."},
            {"patch treatment", other.patch("/treatments/" + idOf(treatment), {{"dose", "1"}}),
             "Bu tedavi kaydı bulunamadı."},
            {"delete treatment", other.del("/treatments/" + idOf(treatment)), "Bu tedavi kaydı bulunamadı."},
            {"mother from it", other.patch("/animals/" + idOf(ownCow), {{"motherId", idOf(cow)}}),
             "Ana hayvan bulunamadı."},
        };
        for (const auto& c : cases) {
            QVERIFY2(c.reply.status == 404, (std::string(c.name) + ": " + c.reply.raw).c_str());
            QVERIFY2(messageOf(c.reply) == c.message, (std::string(c.name) + ": " + c.reply.raw).c_str());
        }
        for (const auto& m : other.get("/medicines").body) QVERIFY(m["id"] != medicine["id"]);
        // Nothing of it changed.
        auto still = _api->get("/treatments", {{"animalId", idOf(cow)}});
        QCOMPARE(still.body.size(), size_t(1));
        // 5 days from today. Had the stranger's change to 0 milk days gone through, this would be
        // null.
        QCOMPARE(still.body[0]["milkWithdrawalUntil"].get<std::string>(), day(5));
        QCOMPARE(other.get("/animals/" + idOf(ownCow)).body["motherId"], json(nullptr));
    }

    void motherRules_data()
    {
        QTest::addColumn<QString>("mother");  // which animal is given as the mother of "calf"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("a male") << "bull" << 400 << "\"motherId\" alanı dişi bir hayvanı göstermeli.";
        QTest::newRow("sex unknown") << "unknown" << 400 << "\"motherId\" alanı dişi bir hayvanı göstermeli.";
        QTest::newRow("itself") << "calf" << 400 << "\"motherId\" alanı hayvanın kendisini gösteremez.";
        // The daughter already has the calf as her mother, so accepting this would close a loop.
        // The next row is the same one generation further down, which a check of direct calves
        // alone would miss.
        QTest::newRow("its daughter")
            << "daughter" << 400
            << "\"motherId\" alanı hayvanın kendi yavrusunu ya da onun soyundan bir hayvanı gösteremez.";
        QTest::newRow("its grand-daughter")
            << "granddaughter" << 400
            << "\"motherId\" alanı hayvanın kendi yavrusunu ya da onun soyundan bir hayvanı gösteremez.";
        QTest::newRow("an unknown animal") << "nobody" << 404 << "Ana hayvan bulunamadı.";
        QTest::newRow("a cow of the farm") << "cow" << 200 << "";
    }
    void motherRules()
    {
        QFETCH(QString, mother);
        QFETCH(int, status);
        QFETCH(QString, message);
        const std::string tag = _unique("FAM");
        // Keyed by the words of the "mother" column. Lookup with [] adds an empty id for an
        // unknown word, so a new row needs its animal entered here or the test would send an empty
        // motherId.
        std::map<std::string, std::string> ids;
        ids["cow"] = idOf(createAnimal(*_api, tag + "-cow", {{"gender", "FEMALE"}}));
        ids["bull"] = idOf(createAnimal(*_api, tag + "-bull", {{"gender", "MALE"}}));
        // Created without a gender, which must not pass as female.
        ids["unknown"] = idOf(createAnimal(*_api, tag + "-unknown"));
        ids["calf"] = idOf(createAnimal(*_api, tag + "-calf", {{"gender", "FEMALE"}}));
        // The line runs from calf to daughter to granddaughter, and each mother has to exist
        // before her calf is created with her id. The family is built anew for each row, so a link
        // accepted in one row cannot affect another.
        ids["daughter"] = idOf(createAnimal(*_api, tag + "-d", {{"gender", "FEMALE"}, {"motherId", ids["calf"]}}));
        ids["granddaughter"] =
            idOf(createAnimal(*_api, tag + "-gd", {{"gender", "FEMALE"}, {"motherId", ids["daughter"]}}));
        ids["nobody"] = "yok";
        auto r = _api->patch("/animals/" + ids["calf"], {{"motherId", ids[mother.toStdString()]}});
        EXPECT_STATUS(r, status);
        if (status != 200) {
            QCOMPARE(QString::fromStdString(messageOf(r)), message);
            QCOMPARE(r.body["field"].get<std::string>(), std::string("motherId"));
            // The calf starts without a mother, so after a refusal the link must still be null.
            QVERIFY(_api->get("/animals/" + ids["calf"]).body["motherId"].is_null());
            // A new animal is held to the same rules (it has no line of its own yet).
            if (mother == "bull" || mother == "unknown")
                EXPECT_ERROR(_api->post("/animals",
                                        {{"animalNo", tag + "-new"},
                                         {"earTagNo", "TR" + tag + "-new"},
                                         {"motherId", ids[mother.toStdString()]}}),
                             400, "motherId");
        } else {
            QCOMPARE(r.body["motherId"].get<std::string>(), ids["cow"]);
        }
    }

    void offspringAndBirths()
    {
        const std::string tag = _unique("OFF");
        auto cow = createAnimal(*_api, tag, {{"gender", "FEMALE"}, {"birthDate", day(-2000)}});
        auto older =
            createAnimal(*_api, tag + "-1", {{"gender", "MALE"}, {"birthDate", day(-400)}, {"motherId", idOf(cow)}});
        // The event is more than a note: with the calf's number and ear tag given, the service has
        // to create the calf as an animal, which is checked below.
        EXPECT_STATUS(_api->post("/reproductive-events",
                                 {{"animalId", idOf(cow)},
                                  {"eventType", "BIRTH"},
                                  {"eventDate", day(-3)},
                                  {"calfGender", "FEMALE"},
                                  {"calfAnimalNo", tag + "-2"},
                                  {"calfEarTagNo", "TR" + tag + "-2"}}),
                      201);
        auto detail = _api->get("/animals/" + idOf(cow));
        EXPECT_STATUS(detail, 200);
        // Refers into detail.body, so `detail` has to stay alive and unchanged while this is used.
        const json& offspring = detail.body["offspring"];
        QCOMPARE(offspring.size(), size_t(2));
        QCOMPARE(offspring[0]["id"], older["id"]);  // oldest first
        QCOMPARE(offspring[0]["animalNo"].get<std::string>(), tag + "-1");
        QCOMPARE(offspring[0]["earTagNo"].get<std::string>(), "TR" + tag + "-1");
        QCOMPARE(offspring[0]["gender"].get<std::string>(), std::string("MALE"));
        // The birth registered the calf with this mother.
        QCOMPARE(offspring[1]["animalNo"].get<std::string>(), tag + "-2");
        QCOMPARE(offspring[1]["birthDate"].get<std::string>(), day(-3));
        QCOMPARE(offspring[1]["status"].get<std::string>(), std::string("ALIVE"));
        QCOMPARE(_api->get("/animals/" + idOf(offspring[1])).body["motherId"], cow["id"]);
        // An animal without calves has an empty array here, not null or an absent key.
        QCOMPARE(_api->get("/animals/" + idOf(older)).body["offspring"], json::array());

        // A mother stays female while her calves point at her.
        auto male = _api->patch("/animals/" + idOf(cow), {{"gender", "MALE"}});
        EXPECT_ERROR(male, 400, "gender");
        QCOMPARE(messageOf(male), std::string("\"gender\" alanı yavrusu kayıtlı bir hayvan için erkek olamaz."));
        // The rule looks at an animal's calves, not at its mother: this one has a mother but no
        // calves, so its gender may change.
        EXPECT_STATUS(_api->patch("/animals/" + idOf(older), {{"gender", "FEMALE"}}), 200);
    }

    void milkWithdrawalReminder()
    {
        Api api(_svc.port());
        api.token = registerFarm(api, "reminder").accessToken;
        // With 3 milk days, R-1 treated at -3 ends at 0 and R-2 treated at -2 ends at 1.
        auto medicine = _medicine(api, "Linkomisin", 3, 10);
        auto longer = _medicine(api, "Sefapirin", 6, 0);
        auto ends = createAnimal(api, "R-1", {{"gender", "FEMALE"}, {"earTagNo", "TR-R-1"}});
        EXPECT_STATUS(_treat(api, idOf(ends), idOf(medicine), -3), 201);  // last day today
        auto later = createAnimal(api, "R-2", {{"gender", "FEMALE"}});
        EXPECT_STATUS(_treat(api, idOf(later), idOf(medicine), -2), 201);  // last day tomorrow
        auto covered = createAnimal(api, "R-3", {{"gender", "FEMALE"}});
        EXPECT_STATUS(_treat(api, idOf(covered), idOf(medicine), -3), 201);  // ends today, but a longer one runs
        // The second medicine runs 6 days, so R-3's last day is -3+6=3. A reminder raised per
        // treatment would wrongly announce today for it; only the animal's latest end counts.
        EXPECT_STATUS(_treat(api, idOf(covered), idOf(longer), -3), 201);

        auto r = api.get("/notifications", {{"limit", "100"}});
        EXPECT_STATUS(r, 200);
        std::vector<json> found;
        // The list may hold notifications of other kinds, so only this type is collected.
        for (const auto& n : r.body["notifications"]) {
            if (n["type"] == "MILK_WITHDRAWAL_END") found.push_back(n);
        }
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0]["animalId"], ends["id"]);
        QCOMPARE(found[0]["title"].get<std::string>(), std::string("Süt arınma süresi bitiyor"));
        const std::string until = QDate::fromString(kToday, Qt::ISODate).toString("dd.MM.yyyy").toStdString();
        QCOMPARE(found[0]["body"].get<std::string>(),
                 "Hayvan No: R-1 / Küpe No: TR-R-1 — süt arınma süresi " + until +
                     " tarihinde bitiyor; ertesi günden itibaren sütü tanka katılabilir.");
        // Raised once.
        int again = 0;
        // Kept in a variable because the loop goes through a reference that [] returns. Taken
        // straight from the temporary reply, that reference would be left dangling when the loop
        // starts.
        const json second = api.get("/notifications", {{"limit", "100"}}).body;
        for (const auto& n : second["notifications"]) again += n["type"] == "MILK_WITHDRAWAL_END";
        QCOMPARE(again, 1);
    }

    void exportCarriesWithdrawalColumns()
    {
        Api api(_svc.port());
        api.token = registerFarm(api, "export").accessToken;
        auto medicine = _medicine(api, "Tilosin", 4, 21);
        // The treatment at -1 with 4 milk and 21 meat days gives the ends 3 and 20 that are looked
        // for in both files.
        auto cow = createAnimal(api, "X-1", {{"gender", "FEMALE"}, {"birthDate", day(-1500)}});
        createAnimal(api, "X-2", {{"gender", "FEMALE"}, {"birthDate", day(-1500)}});
        EXPECT_STATUS(_treat(api, idOf(cow), idOf(medicine), -1), 201);

        QTemporaryDir dir;
        auto xlsx = api.get("/reports/animals/export", {{"format", "xlsx"}});
        EXPECT_STATUS(xlsx, 200);
        QFile f(dir.filePath("herd.xlsx"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is binary and may contain zero bytes, so the length is passed explicitly. The
        // close after it puts the data on disk before sheetCells opens the file by name.
        f.write(xlsx.raw.data(), static_cast<qint64>(xlsx.raw.size()));
        f.close();
        auto cells = sheetCells(f.fileName());
        // The header row, then X-1 and X-2 in animal order; the ends are dates, blank when none runs.
        int headerRow = 0;
        for (const auto& [ref, cell] : cells) {
            if (cell.value == "Süt Arınma Sonu") {
                QCOMPARE(ref.left(1), QString("I"));
                headerRow = ref.mid(1).toInt();
            }
        }
        QVERIFY(headerRow > 0);
        QCOMPARE(cells[QString("J%1").arg(headerRow)].value, QString("Et Arınma Sonu"));
        QCOMPARE(cells[QString("A%1").arg(headerRow + 1)].value, QString("X-1"));
        // Date cells hold the serial number and not the text: day(3) is 46196 and day(20) is
        // 46213.
        QCOMPARE(cells[QString("I%1").arg(headerRow + 1)].value, serial(day(3)));
        QCOMPARE(cells[QString("J%1").arg(headerRow + 1)].value, serial(day(20)));
        QCOMPARE(cells[QString("A%1").arg(headerRow + 2)].value, QString("X-2"));
        // Looking up a cell that the sheet leaves out gives an empty one, so a blank cell and an
        // absent cell both pass.
        QVERIFY(cells[QString("I%1").arg(headerRow + 2)].value.isEmpty());

        auto pdf = api.get("/reports/animals/export", {{"format", "pdf"}});
        EXPECT_STATUS(pdf, 200);
        QFile p(dir.filePath("herd.pdf"));
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(pdf.raw.data(), static_cast<qint64>(pdf.raw.size()));
        p.close();
        // Needs the pdftotext program on the machine. The option -layout keeps the columns as they
        // stand on the page, and "-" sends the text to standard output.
        const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", p.fileName(), "-"}));
        const auto shown = [](const std::string& iso) {
            return QDate::fromString(QString::fromStdString(iso), Qt::ISODate).toString("dd.MM.yyyy");
        };
        QVERIFY2(text.contains("Süt Arınma") && text.contains("Et Arınma"), qPrintable(text));
        QVERIFY2(text.contains(shown(day(3))) && text.contains(shown(day(20))), qPrintable(text));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(TestHealth)
#include "test_health.moc"
