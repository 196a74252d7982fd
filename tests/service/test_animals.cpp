// The herd, its report and the separation of farms, against the service.
#include "checks.h"

#include "core/models/animal.h"
#include "core/models/animal_report_page.h"

#include <QDate>

#include <set>

using namespace koravel;
using namespace koravel::test;

namespace {
// Checks the herd side of the service over HTTP and parses many answers with the app's own record
// classes, so a change on either side that breaks the other shows up here. One service process
// serves all the slots; initTestCase starts it and registers the farm that _api stays signed in
// to. Slots that need exact herd totals, or a second farm, register one of their own, because the
// shared farm gathers animals from slot to slot. Dates are worked out from today, so ages, due
// dates and dry periods come out alike on whatever day the tests run.
std::string daysAgo(int n) { return QDate::currentDate().addDays(-n).toString(Qt::ISODate).toStdString(); }
std::string idOf(const json& j) { return j["id"].get<std::string>(); }
}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one farm through _api.
// Animal numbers and ear tags therefore must not repeat between slots that use _api: a second
// "D-1" would be answered with 409 instead of being stored.
class TestAnimals : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Held by pointer because an Api needs the port, which is asked for after the service has
    // started in initTestCase.
    std::unique_ptr<Api> _api;

private slots:
    void initTestCase()
    {
        // When a check fails in initTestCase, Qt Test skips the test slots, so none of them runs
        // against a service that did not start.
        QVERIFY(_svc.start({"--quiet"}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "herd").accessToken;
    }

    // Takes one animal through its whole life, comparing each answer with the values sent, then
    // does the same in short for an animal with nothing but the basic keys. Both are deleted by
    // the end.
    void createReadUpdateDelete()
    {
        auto created = _api->post("/animals",
                                  {{"animalNo", "A-1"},
                                   {"earTagNo", "TR001"},
                                   {"farmNo", "Ç-9"},
                                   {"birthDate", daysAgo(900)},
                                   {"gender", "FEMALE"},
                                   {"purpose", "BREEDING"},
                                   {"magnetApplied", true},
                                   {"magnetAppliedAt", daysAgo(100)},
                                   {"status", "ALIVE"}});
        EXPECT_STATUS(created, 201);
        READ_RECORD(animal, Animal::fromJson, created.body);
        const std::string id = idOf(created.body);
        QCOMPARE(animal.animalNo, QString("A-1"));
        QCOMPARE(animal.earTagNo, QString("TR001"));
        QCOMPARE(animal.farmNo.value_or(QString()), QString("Ç-9"));
        // The fallback is an invalid QDate, which never equals a real day, so a missing birth date
        // fails here instead of passing unnoticed.
        QCOMPARE(animal.birthDate.value_or(QDate()), QDate::currentDate().addDays(-900));
        QCOMPARE(animal.gender.value_or(QString()), QString("FEMALE"));
        // No category was sent: the service derives it. A female of 900 days without a recorded
        // birth comes out as HEIFER.
        QCOMPARE(animal.category.value_or(QString()), QString("HEIFER"));
        QVERIFY(animal.magnetApplied);
        QCOMPARE(animal.magnetAppliedAt.value_or(QDate()), QDate::currentDate().addDays(-100));
        QCOMPARE(animal.status, QString("ALIVE"));
        // Sent by the service, kept by no record of the app.
        QCOMPARE(created.body["calvingCount"].get<int>(), 0);
        QVERIFY(created.body["motherId"].is_null());

        auto read = _api->get("/animals/" + id);
        EXPECT_STATUS(read, 200);
        READ_RECORD(readBack, Animal::fromJson, read.body);
        QCOMPARE(readBack.id, animal.id);
        // Compares the whole JSON, so a key that the create answer fills differently from the read
        // answer is caught even when the app's record ignores it.
        QCOMPARE(read.body, created.body);

        // PATCH keeps absent keys; an empty farm number clears it.
        auto patched = _api->patch("/animals/" + id,
                                   {{"animalNo", "A-1"},
                                    {"earTagNo", "TR001"},
                                    {"farmNo", ""},
                                    {"magnetApplied", true},
                                    {"status", "SOLD"},
                                    {"statusChangedAt", daysAgo(1)}});
        EXPECT_STATUS(patched, 200);
        READ_RECORD(after, Animal::fromJson, patched.body);
        QVERIFY(!after.farmNo);
        // Birth date, gender and magnet date were left out of the PATCH. Comparing the optionals
        // themselves also fails if one of them was emptied.
        QCOMPARE(after.birthDate, animal.birthDate);
        QCOMPARE(after.gender, animal.gender);
        QCOMPARE(after.magnetAppliedAt, animal.magnetAppliedAt);
        QCOMPARE(after.status, QString("SOLD"));
        QCOMPARE(after.statusChangedAt.value_or(QDate()), QDate::currentDate().addDays(-1));

        auto minimal = _api->post(
            "/animals", {{"animalNo", "A-2"}, {"earTagNo", "TR002"}, {"magnetApplied", false}, {"status", "ALIVE"}});
        EXPECT_STATUS(minimal, 201);
        READ_RECORD(bare, Animal::fromJson, minimal.body);
        // The record reads an absent purpose as BREEDING too: the service's own default is in the body.
        QCOMPARE(minimal.body["purpose"].get<std::string>(), std::string("BREEDING"));
        QVERIFY(!bare.category);  // sex and age unknown

        auto gone = _api->del("/animals/" + id);
        QVERIFY2(gone.status >= 200 && gone.status < 300, gone.raw.c_str());
        EXPECT_ERROR(_api->get("/animals/" + id), 404, "");
        // Deleting twice is not silently accepted: the second call finds no animal and answers
        // 404, just like the read before it.
        EXPECT_ERROR(_api->del("/animals/" + id), 404, "");
        EXPECT_STATUS(_api->del("/animals/" + idOf(minimal.body)), 204);
    }

    // Animal numbers and ear tags are each unique within a farm, whatever the letter case. Each
    // request repeats one value and keeps the other new, so the 409 can be traced to the value
    // under test.
    void duplicatesAnswer409()
    {
        createAnimal(*_api, "D-1", {{"earTagNo", "TR-DUP-1"}});
        auto sameNo = _api->post("/animals", {{"animalNo", "d-1"}, {"earTagNo", "TR-X"}});
        EXPECT_ERROR(sameNo, 409, "");
        auto sameTag = _api->post("/animals", {{"animalNo", "D-2"}, {"earTagNo", "tr-dup-1"}});
        EXPECT_ERROR(sameTag, 409, "");
        auto other = createAnimal(*_api, "D-3");
        // The rule holds for updates too: D-3 may not take over the number that D-1 already has.
        EXPECT_ERROR(_api->patch("/animals/" + idOf(other), {{"animalNo", "D-1"}, {"earTagNo", "TRD-3"}}), 409, "");
    }

    // Each row spoils one key of an otherwise acceptable body and names the key the error must
    // point to. V1 and E1 can be used again in row after row because a refused body stores
    // nothing.
    void validationNamesTheField_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field");
        QTest::newRow("no animalNo") << R"({"earTagNo":"E1"})"
                                     << "animalNo";
        // An ear tag made of blanks counts as missing, although the key is there and the string is
        // not empty.
        QTest::newRow("blank earTag") << R"({"animalNo":"V1","earTagNo":"  "})"
                                      << "earTagNo";
        // Well formed but not in the calendar: February 2024 has 29 days. A check of the pattern
        // alone would let it through.
        QTest::newRow("bad date") << R"({"animalNo":"V1","earTagNo":"E1","birthDate":"2024-02-30"})"
                                  << "birthDate";
        QTest::newRow("tr date") << R"({"animalNo":"V1","earTagNo":"E1","birthDate":"01.02.2024"})"
                                 << "birthDate";
        QTest::newRow("future birth") << R"({"animalNo":"V1","earTagNo":"E1","birthDate":"2999-01-01"})"
                                      << "birthDate";
        // The fixed words are matched exactly, lower case is refused here, unlike animal numbers
        // and search texts, where case does not matter.
        QTest::newRow("gender") << R"({"animalNo":"V1","earTagNo":"E1","gender":"female"})"
                                << "gender";
        QTest::newRow("purpose") << R"({"animalNo":"V1","earTagNo":"E1","purpose":"MILK"})"
                                 << "purpose";
        QTest::newRow("status") << R"({"animalNo":"V1","earTagNo":"E1","status":"LOST"})"
                                << "status";
        QTest::newRow("magnet") << R"({"animalNo":"V1","earTagNo":"E1","magnetApplied":"yes"})"
                                << "magnetApplied";
        // A JSON number is not turned into text: 12 is refused where "12" would be an animal
        // number.
        QTest::newRow("number no") << R"({"animalNo":12,"earTagNo":"E1"})"
                                   << "animalNo";
    }
    void validationNamesTheField()
    {
        QFETCH(QString, body);
        QFETCH(QString, field);
        // Sent as raw text, so the service gets each body exactly as the row spells it.
        EXPECT_ERROR(_api->postRaw("/animals", body.toStdString()), 400, field.toStdString());
    }

    // Uses a farm of its own because the totals must be exactly 120; the animals of other slots
    // would shift the pages.
    void pagingAndSearch()
    {
        Api api(_svc.port());
        api.token = registerFarm(api, "paging").accessToken;
        for (int i = 1; i <= 120; ++i) {
            std::string no = std::to_string(i);
            // Pads the ear tag to three digits: "7" gets 3 - 1 = 2 zeros and becomes TR007, "120"
            // gets none. The min keeps the unsigned subtraction from wrapping around if a number
            // ever has more than three digits.
            createAnimal(api, no, {{"earTagNo", "TR" + std::string(3 - std::min<size_t>(3, no.size()), '0') + no}});
        }
        std::vector<std::string> seen;
        // 120 animals in pages of 50 leave 20 for the third page.
        int expectedSizes[] = {50, 50, 20};
        for (int page = 1; page <= 3; ++page) {
            auto r = api.get("/animals", {{"page", std::to_string(page)}, {"limit", "50"}});
            EXPECT_STATUS(r, 200);
            READ_RECORD(animals, AnimalPage::fromJson, r.body);
            // The total counts the whole herd, not the page, so it stays 120 on the short last
            // page as well.
            QCOMPARE(animals.total, 120);
            QCOMPARE(animals.page, page);
            QCOMPARE(r.body["limit"].get<int>(), 50);  // read, not kept, by the record
            QCOMPARE(static_cast<int>(animals.data.size()), expectedSizes[page - 1]);
            for (const auto& a : animals.data) seen.push_back(a.animalNo.toStdString());
        }
        // Every animal once, in a stable natural order.
        QCOMPARE(static_cast<int>(std::set<std::string>(seen.begin(), seen.end()).size()), 120);
        QCOMPARE(seen.front(), std::string("1"));
        // Tells number order from text order. Sorted as text the list would run 1, 10, 100, 101
        // and so on, with "107" in this place and "99" at the end.
        QCOMPARE(seen[9], std::string("10"));
        QCOMPARE(seen.back(), std::string("120"));
        // A page past the end is no error: the list is empty and the total still tells how many
        // animals there are.
        auto beyond = api.get("/animals", {{"page", "4"}, {"limit", "50"}});
        QCOMPARE(static_cast<int>(beyond.body["data"].size()), 0);
        QCOMPARE(beyond.body["total"].get<int>(), 120);
        // The page size is capped; broken paging answers 400.
        auto capped = api.get("/animals", {{"page", "1"}, {"limit", "100000"}});
        // The answer gives the limit that was applied, not the 100000 asked for, so a client can
        // tell how many rows to expect.
        QCOMPARE(capped.body["limit"].get<int>(), 100);
        EXPECT_ERROR(api.get("/animals", {{"page", "0"}}), 400, "page");
        EXPECT_ERROR(api.get("/animals", {{"page", "x"}}), 400, "page");

        // Search: animal number or ear tag, blanks around ignored.
        auto bySub = api.get("/animals", {{"search", "11"}, {"page", "1"}, {"limit", "50"}});
        QCOMPARE(bySub.body["total"].get<int>(), 11);  // 11 and 110..119 (their ear tags hold the same digits)
        // Lower case and with blanks around it. The number of this animal is plain "7", so "007"
        // can match through the ear tag alone.
        auto byTag = api.get("/animals", {{"search", " tr007 "}, {"page", "1"}, {"limit", "50"}});
        QCOMPARE(byTag.body["total"].get<int>(), 1);
        QCOMPARE(byTag.body["data"][0]["animalNo"].get<std::string>(), std::string("7"));
        // Nothing is left once the blanks are taken off, and the search then filters nothing
        // instead of finding nothing.
        auto blanks = api.get("/animals", {{"search", "   "}, {"page", "1"}, {"limit", "50"}});
        QCOMPARE(blanks.body["total"].get<int>(), 120);
    }

    // The rows spell parts of one animal number, "İnek-Şiç", in different ways. Dotted and dotless
    // i, in either case, must meet in one folded form, which plain lower-casing does not give.
    void turkishLettersFold_data()
    {
        QTest::addColumn<QString>("search");
        QTest::newRow("upper dotted") << "İNEK";
        QTest::newRow("lower") << "inek";
        QTest::newRow("dotless") << "ınek";
        QTest::newRow("ş and ç") << "ŞİÇ";
    }
    void turkishLettersFold()
    {
        QFETCH(QString, search);
        // Qt Test calls this slot once for each row. The static flag keeps the animal from being
        // created again in the second row, where its number would already be taken.
        static bool created = false;
        if (!created) {
            createAnimal(*_api, "İnek-Şiç", {{"earTagNo", "TR-ÇĞÖ"}});
            created = true;
        }
        auto r = _api->get("/animals", {{"search", search.toStdString()}, {"page", "1"}, {"limit", "50"}});
        EXPECT_STATUS(r, 200);
        QVERIFY2(r.body["total"].get<int>() >= 1, r.raw.c_str());
        auto tag = _api->get("/animals", {{"search", "çğö"}, {"page", "1"}, {"limit", "50"}});
        QCOMPARE(tag.body["total"].get<int>(), 1);
    }

    // Builds a herd with known ages, sexes and births, then checks that the statistics and the
    // list filters sort the animals in the same way.
    void categoriesFiltersAndStats()
    {
        Api api(_svc.port());
        api.token = registerFarm(api, "stats").accessToken;
        createAnimal(api, "C1", {{"gender", "FEMALE"}, {"birthDate", daysAgo(30)}});
        createAnimal(api, "C2", {{"gender", "MALE"}, {"birthDate", daysAgo(60)}});
        // Young enough to count as a calf although its purpose is fattening: age goes before
        // purpose. F1, with the same purpose at 400 days, is counted under fattening.
        createAnimal(api, "C3", {{"gender", "MALE"}, {"birthDate", daysAgo(90)}, {"purpose", "FATTENING"}});
        createAnimal(api, "H1", {{"gender", "FEMALE"}, {"birthDate", daysAgo(400)}});
        auto cow = createAnimal(api, "B1", {{"gender", "FEMALE"}, {"birthDate", daysAgo(1500)}});
        auto dry = createAnimal(api, "B2", {{"gender", "FEMALE"}, {"birthDate", daysAgo(1600)}});
        createAnimal(api, "F1", {{"gender", "MALE"}, {"birthDate", daysAgo(400)}, {"purpose", "FATTENING"}});
        createAnimal(api, "F2",
                     {{"gender", "MALE"}, {"birthDate", daysAgo(500)}, {"purpose", "FATTENING"}, {"status", "SOLD"}});
        createAnimal(api, "BULL", {{"gender", "MALE"}, {"birthDate", daysAgo(1000)}});
        EXPECT_STATUS(api.post("/reproductive-events",
                               {{"animalId", idOf(cow)}, {"eventType", "BIRTH"}, {"eventDate", daysAgo(100)}}),
                      201);
        // This earlier birth comes before the insemination below. It gives B2 a calving count of 1
        // and lies outside the running pregnancy.
        EXPECT_STATUS(api.post("/reproductive-events",
                               {{"animalId", idOf(dry)}, {"eventType", "BIRTH"}, {"eventDate", daysAgo(400)}}),
                      201);
        // Inseminated 240 days ago: dry-off at day 223, calving at day 283 — in the dry period now.
        EXPECT_STATUS(api.post("/reproductive-events",
                               {{"animalId", idOf(dry)},
                                {"eventType", "INSEMINATION"},
                                {"eventDate", daysAgo(240)},
                                {"confirmed", true}}),
                      201);

        auto stats = api.get("/animals/stats");
        EXPECT_STATUS(stats, 200);
        READ_RECORD(herd, AnimalStats::fromJson, stats.body);
        QCOMPARE(herd.total, 8);  // the sold animal is not counted
        // The calves are C1, C2 and C3. With H1, B1, B2 and F1 that makes seven; BULL is the
        // eighth of the total and appears in none of the groups checked here.
        QCOMPARE(herd.calfTotal, 3);
        QCOMPARE(herd.calfFemale, 1);
        QCOMPARE(herd.calfMale, 2);
        QCOMPARE(herd.heifer, 1);
        QCOMPARE(herd.breedingCow, 2);
        QCOMPARE(herd.fattening, 1);
        // The dry period is not a group of its own: B2 is counted here and among the two breeding
        // cows, so the figures must not be added up.
        QCOMPARE(herd.dryPeriod, 1);

        // -1: the answer is not a page the app reads.
        auto count = [&](std::map<std::string, std::string> q) -> qint64 {
            // The map is taken by value, so paging can be added without touching the caller's
            // filters.
            q["page"] = "1";
            q["limit"] = "50";
            const auto read = readAs(&AnimalPage::fromJson, api.get("/animals", q).body);
            return read.record ? read.record->total : -1;
        };
        QCOMPARE(count({{"category", "CALF"}}), 3);
        QCOMPARE(count({{"category", "HEIFER"}}), 1);
        QCOMPARE(count({{"category", "BREEDING_COW"}}), 2);
        QCOMPARE(count({{"category", "FATTENING"}}), 1);
        QCOMPARE(count({{"dryPeriod", "true"}}), 1);
        // Without a filter the list still shows the sold F2, hence 9 here against 8 in the
        // statistics. The FATTENING filter above leaves it out.
        QCOMPARE(count({}), 9);
        // Filters are combined: the animal must be in the category and match the search, which
        // again ignores case.
        QCOMPARE(count({{"category", "BREEDING_COW"}, {"search", "b2"}}), 1);
        auto dryList = api.get("/animals", {{"dryPeriod", "true"}, {"page", "1"}, {"limit", "50"}});
        QCOMPARE(dryList.body["data"][0]["animalNo"].get<std::string>(), std::string("B2"));
        QCOMPARE(dryList.body["data"][0]["calvingCount"].get<int>(), 1);
        EXPECT_ERROR(api.get("/animals", {{"category", "COW"}}), 400, "category");
    }

    void animalReport()
    {
        // 4 * 365 + 10 is 1470 days. Four years are at most 1461 days, so the fourth birthday is
        // past, leap day or not, and the age is 4.
        auto mother = createAnimal(*_api, "R-1", {{"gender", "FEMALE"}, {"birthDate", daysAgo(365 * 4 + 10)}});
        auto type = _api->post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 180}});
        EXPECT_STATUS(type, 201);
        EXPECT_STATUS(
            _api->post("/vaccine-records",
                       {{"animalId", idOf(mother)}, {"vaccineTypeId", idOf(type.body)}, {"givenDate", daysAgo(10)}}),
            201);
        EXPECT_STATUS(_api->post("/reproductive-events",
                                 {{"animalId", idOf(mother)},
                                  {"eventType", "BIRTH"},
                                  {"eventDate", daysAgo(20)},
                                  {"calfGender", "FEMALE"}}),
                      201);
        auto r = _api->get("/reports/animals/" + idOf(mother));
        EXPECT_STATUS(r, 200);
        READ_RECORD(report, AnimalReport::fromJson, r.body);
        QCOMPARE(report.ageInYears.value_or(-1), 4);
        QCOMPARE(report.calvingCount, 1);
        QCOMPARE(static_cast<int>(report.vaccineHistory.size()), 1);
        QCOMPARE(report.vaccineHistory[0].typeName, QString("Şap"));
        // The due date is the day given plus the type's interval: ten days ago plus 180 days is
        // 170 days from now.
        QCOMPARE(report.vaccineHistory[0].nextDueDate, QDate::currentDate().addDays(-10 + 180));
        // The record reads an absent list as empty: the service sends the list itself.
        QVERIFY(r.body["vitaminHistory"].is_array());
        QVERIFY(report.vitaminHistory.isEmpty());
        QCOMPARE(static_cast<int>(report.reproductiveHistory.size()), 1);
        QCOMPARE(report.reproductiveHistory[0].eventType, QString("BIRTH"));
        QCOMPARE(report.reproductiveHistory[0].calfGender.value_or(QString()), QString("FEMALE"));

        // The search runs over the shared farm, so no other animal there may have "r-1" in its
        // number or ear tag, in any case, or the total of 1 breaks.
        auto list = _api->get("/reports/animals", {{"search", "r-1"}, {"page", "1"}, {"limit", "50"}});
        EXPECT_STATUS(list, 200);
        READ_RECORD(reports, AnimalReportPage::fromJson, list.body);
        QCOMPARE(reports.total, 1);
        // value(0) gives a default record for an empty list, so a missing row fails the comparison
        // instead of reading past the end.
        QCOMPARE(reports.data.value(0).id, report.id);
        EXPECT_ERROR(_api->get("/reports/animals/nope"), 404, "");
    }

    // To another farm an animal looks as if it did not exist: the answer is 404, the same as for
    // an unknown id, so it does not reveal that the id is in use.
    void farmsCannotSeeEachOther()
    {
        Api other(_svc.port());
        other.token = registerFarm(other, "intruder").accessToken;
        auto mine = createAnimal(*_api, "MINE-1");
        const std::string id = idOf(mine);
        EXPECT_ERROR(other.get("/animals/" + id), 404, "");
        EXPECT_ERROR(other.patch("/animals/" + id, {{"animalNo", "X"}, {"earTagNo", "Y"}}), 404, "");
        EXPECT_ERROR(other.del("/animals/" + id), 404, "");
        EXPECT_ERROR(other.get("/reports/animals/" + id), 404, "");
        // The vaccine type belongs to the asking farm, which leaves the foreign animal as the
        // reason for the 404 that follows.
        auto otherType = other.post("/vaccine-types", {{"name", "X"}, {"intervalDays", 30}});
        EXPECT_ERROR(other.post("/vaccine-records",
                                {{"animalId", id}, {"vaccineTypeId", idOf(otherType.body)}, {"givenDate", daysAgo(1)}}),
                     404, "");
        EXPECT_ERROR(
            other.post("/reproductive-events", {{"animalId", id}, {"eventType", "BIRTH"}, {"eventDate", daysAgo(1)}}),
            404, "");
        QCOMPARE(other.get("/animals").body["total"].get<int>(), 0);
        QCOMPARE(other.get("/animals/stats").body["total"].get<int>(), 0);
        // The same numbers are free in another farm.
        EXPECT_STATUS(other.post("/animals", {{"animalNo", "MINE-1"}, {"earTagNo", "TRMINE-1"}}), 201);
        // Still there for its owner after the other farm's PATCH and DELETE were refused.
        EXPECT_STATUS(_api->get("/animals/" + id), 200);
    }

    void oversizedBodiesAnswer413()
    {
        // The answer comes from the head alone, before any of the body is read, and the connection is
        // closed; a client that waits for it (as after "Expect: 100-continue") never sends the 2 MB.
        const int port = _svc.port();
        auto r =
            rawExchange(port,
                        "POST /animals HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nAuthorization: Bearer " + _api->token +
                            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(2 * 1024 * 1024) +
                            "\r\n\r\n");
        QCOMPARE(r.status, 413);
        QVERIFY(r.closed);
        // With exceptions switched off, a body that is not JSON parses to a discarded value, for
        // which contains is false. The check then fails with the body as its text.
        QVERIFY2(json::parse(r.body, nullptr, false).contains("message"), r.body.c_str());
    }

    void unknownPathsAnswerJson404() { EXPECT_ERROR(_api->get("/yok-boyle-bir-yer"), 404, ""); }
};

QTEST_GUILESS_MAIN(TestAnimals)
#include "test_animals.moc"
