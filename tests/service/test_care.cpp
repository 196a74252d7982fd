// Care types, records and bulk application and reproductive events.
#include "checks.h"

#include "core/models/animal.h"
#include "core/models/care.h"

#include <QDate>

using namespace koravel;
using namespace koravel::test;

namespace {
// Dates are counted from the day of the run, so ages and due days keep their meaning whenever the
// tests run: day(-10) plus an interval of 90 days is day(80).
std::string day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString(); }
std::string idOf(const json& j) { return j["id"].get<std::string>(); }
}  // namespace

// One service process and one registered farm serve the whole class, so each slot and data row
// picks animal numbers and type names of its own. Only bulkDryRunAndSkip registers a second farm,
// because it counts every animal. The slots otherwise need nothing from each other, just
// initTestCase first.
class TestCare : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Made in initTestCase, since the port is known only once the service has started.
    std::unique_ptr<Api> _api;

    // Looks the type up in the list answer by its id. Not found comes back as a JSON null, which
    // careChain uses to prove that a deleted type is gone.
    json _type(const std::string& path, const std::string& id)
    {
        for (const auto& t : _api->get(path).body) {
            if (t["id"] == id) return t;
        }
        return nullptr;
    }

private slots:
    // Qt Test runs this before the other slots and skips them all when a check in here fails, so
    // they may use _api without testing it.
    void initTestCase()
    {
        QVERIFY(_svc.start({"--quiet"}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "care").accessToken;
    }

    // Vaccines and vitamins have the same rules under different paths and keys, so careChain runs
    // once per row with only the word changed.
    void careChain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("vaccine") << "vaccine";
        QTest::newRow("vitamin") << "vitamin";
    }
    // Follows one type and one record from creation to deletion. The steps build on each other:
    // each due day checked is the given day plus the interval in force at that point, and the
    // refusals near the end need the type, animal and record to exist still.
    void careChain()
    {
        QFETCH(QString, kind);
        const std::string k = kind.toStdString();
        // For "vaccine" these give /vaccine-types and /vaccine-records, and below the keys
        // vaccineTypeId and vaccineHistory.
        const std::string types = "/" + k + "-types", records = "/" + k + "-records";
        const std::string typeKey = k + "TypeId";
        const std::string history = k + "History";

        // A type without a reminder interval decodes with 0 for both optional counts.
        auto created = _api->post(types, {{"name", "Tip " + k}, {"intervalDays", 90}});
        EXPECT_STATUS(created, 201);
        READ_RECORD(type, CareType::fromJson, created.body);
        QCOMPARE(type.name, QString::fromStdString("Tip " + k));
        QCOMPARE(type.intervalDays, 90);
        QCOMPARE(type.reminderIntervalDays, 0);
        QCOMPARE(type.recordCount, 0);
        const std::string typeId = idOf(created.body);
        // Type names are unique regardless of case: "tip vaccine" collides with "Tip vaccine".
        EXPECT_ERROR(_api->post(types, {{"name", "tip " + k}, {"intervalDays", 90}}), 409, "");

        auto animal = createAnimal(*_api, "CARE-" + k, {{"gender", "FEMALE"}});
        // The answer's id is used again for the date updates and, at the end, to show that the
        // record went with its type.
        auto rec = _api->post(records, {{"animalId", idOf(animal)}, {typeKey, typeId}, {"givenDate", day(-10)}});
        EXPECT_STATUS(rec, 201);
        QCOMPARE(rec.body["nextDueDate"].get<std::string>(), day(80));  // given + interval
        // The same animal, type and day a second time is a conflict, not a second record.
        EXPECT_ERROR(_api->post(records, {{"animalId", idOf(animal)}, {typeKey, typeId}, {"givenDate", day(-10)}}), 409,
                     "");

        auto list = _api->get(types);
        EXPECT_STATUS(list, 200);
        READ_RECORD(listed, CareType::listFromJson, list.body);
        // Searched by id rather than taken by position, so other types in the list would not
        // matter.
        const auto listedType = std::find_if(listed.begin(), listed.end(),
                                             [&](const CareType& t) { return t.id.toStdString() == typeId; });
        // Must come before the dereference below: QVERIFY returns from the slot on failure, so
        // end() is never read.
        QVERIFY(listedType != listed.end());
        // The count was 0 on creation and is 1 now, so the refused duplicate was not counted.
        QCOMPARE(listedType->recordCount, 1);

        // A date update recomputes the due day; so does a new interval of the type.
        auto moved = _api->patch(records + "/" + idOf(rec.body), {{"givenDate", day(-5)}});
        EXPECT_STATUS(moved, 200);
        // -5 + 90 = 85: the due day follows the new given day while the interval is still 90.
        QCOMPARE(moved.body["nextDueDate"].get<std::string>(), day(85));
        // The record itself is not touched here. Its due day must follow from the type's new
        // interval, which the animal's report shows below.
        auto retyped = _api->patch(types + "/" + typeId,
                                   {{"name", "Tip " + k}, {"intervalDays", 30}, {"reminderIntervalDays", 4}});
        EXPECT_STATUS(retyped, 200);
        READ_RECORD(changed, CareType::fromJson, retyped.body);
        QCOMPARE(changed.intervalDays, 30);
        QCOMPARE(changed.reminderIntervalDays, 4);
        auto report = _api->get("/reports/animals/" + idOf(animal));
        READ_RECORD(read, AnimalReport::fromJson, report.body);
        // Picks the history that belongs to the row's kind; the reference is into read, which
        // lives to the end of the slot.
        const auto& given = k == "vaccine" ? read.vaccineHistory : read.vitaminHistory;
        // Exactly one entry, which also makes given[0] below valid.
        QCOMPARE(given.size(), qsizetype(1));
        // The record was moved to day -5 and the interval is now 30, so the due day is -5 + 30 =
        // 25.
        QCOMPARE(given[0].nextDueDate, QDate::currentDate().addDays(25));
        QCOMPARE(given[0].typeName, QString::fromStdString("Tip " + k));

        // Validation names the field.
        EXPECT_ERROR(_api->post(types, {{"name", "X"}, {"intervalDays", 0}}), 400, "intervalDays");
        // A fraction is refused rather than rounded to a whole number of days.
        EXPECT_ERROR(_api->post(types, {{"name", "X"}, {"intervalDays", 1.5}}), 400, "intervalDays");
        EXPECT_ERROR(_api->post(types, {{"intervalDays", 10}}), 400, "name");
        // A planned day ahead is accepted (the app sends one by design); beyond two years it is not.
        EXPECT_ERROR(_api->post(records, {{"animalId", idOf(animal)}, {typeKey, typeId}, {"givenDate", day(800)}}), 400,
                     "givenDate");
        // Without a type id the error names the key of this kind, such as vaccineTypeId.
        EXPECT_ERROR(_api->post(records, {{"animalId", idOf(animal)}, {"givenDate", day(0)}}), 400, typeKey);
        // An update without any field is refused too: the given date is required, not taken over
        // from the record.
        EXPECT_ERROR(_api->patch(records + "/" + idOf(rec.body), json::object()), 400, "givenDate");

        // Deleting the type deletes its records.
        EXPECT_STATUS(_api->del(types + "/" + typeId), 204);
        QVERIFY(_type(types, typeId).is_null());
        QCOMPARE(static_cast<int>(_api->get("/reports/animals/" + idOf(animal)).body[history].size()), 0);
        // The date is a valid one, so the 404 can only come from the record being gone.
        EXPECT_ERROR(_api->patch(records + "/" + idOf(rec.body), {{"givenDate", day(-1)}}), 404, "");
    }

    // Checks which animals each target group selects, first without writing and then with real
    // runs. The order matters: the skipped counts of a later run are the records left by the
    // earlier ones.
    void bulkDryRunAndSkip()
    {
        // A farm of its own, so that the animals of the other slots do not enter the counts.
        Api api(_svc.port());
        api.token = registerFarm(api, "bulk").accessToken;
        // Grown females without a calving: they count as HEIFERS, not as BREEDING_COWS.
        for (int i = 0; i < 5; ++i)
            createAnimal(api, "F" + std::to_string(i), {{"gender", "FEMALE"}, {"birthDate", day(-800)}});
        for (int i = 0; i < 3; ++i)
            createAnimal(api, "M" + std::to_string(i),
                         {{"gender", "MALE"}, {"birthDate", day(-800)}, {"purpose", "FATTENING"}});
        // At 20 days this one is the only member of CALVES; it also counts in FEMALES, which makes
        // 5 + 1 = 6.
        createAnimal(api, "CALF", {{"gender", "FEMALE"}, {"birthDate", day(-20)}});
        // Belongs to no group, not even ALL or FEMALES, because it is not alive.
        createAnimal(api, "DEAD", {{"gender", "FEMALE"}, {"status", "DEAD"}});
        auto type = api.post("/vitamin-types", {{"name", "AD3E"}, {"intervalDays", 90}, {"reminderIntervalDays", 3}});
        const std::string typeId = idOf(type.body);
        // The dryRun key is sent only when true, so the real runs also check that leaving it out
        // means writing.
        auto bulk = [&](const std::string& target, bool dryRun) {
            json body = {{"vitaminTypeId", typeId}, {"givenDate", day(-1)}, {"target", target}};
            if (dryRun) body["dryRun"] = true;
            return api.post("/vitamin-records/bulk", body);
        };

        // Groups overlap, so the counts do not add up to the herd. ALL is 5 grown females + 3
        // males + 1 calf = 9, and BREEDING_COWS is 0 as no animal here has calved.
        struct Case {
            const char* target;
            int count;
        } cases[] = {{"ALL", 9},    {"FEMALES", 6}, {"MALES", 3},    {"BREEDING_COWS", 0},
                     {"CALVES", 1}, {"HEIFERS", 5}, {"FATTENING", 3}};
        for (const auto& c : cases) {
            auto r = bulk(c.target, true);
            EXPECT_STATUS(r, 200);
            READ_RECORD(result, BulkApplyResult::fromJson, r.body);
            // QVERIFY2 instead of QCOMPARE, so that a failure names the target group and shows the
            // raw answer.
            QVERIFY2(result.targetCount == c.count, (std::string(c.target) + " " + r.raw).c_str());
        }
        // A dry run records nothing.
        QCOMPARE(api.get("/vitamin-types").body[0]["recordCount"].get<int>(), 0);

        // Only the five heifers get a record now, which sets up the skips expected for ALL.
        auto heifers = bulk("HEIFERS", false);
        EXPECT_STATUS(heifers, 200);
        READ_RECORD(toHeifers, BulkApplyResult::fromJson, heifers.body);
        QCOMPARE(toHeifers.targetCount, 5);
        QCOMPARE(toHeifers.createdCount, 5);
        QCOMPARE(toHeifers.skippedCount, 0);
        // All living animals: the five heifers already have it on that day.
        READ_RECORD(preview, BulkApplyResult::fromJson, bulk("ALL", true).body);
        // targetCount is the whole group, including the animals that will be skipped.
        QCOMPARE(preview.targetCount, 9);
        QCOMPARE(preview.skippedCount, 5);
        READ_RECORD(all, BulkApplyResult::fromJson, bulk("ALL", false).body);
        // 9 targeted less the 5 that have the record leaves 4. The animals already done do not
        // fail the whole run, unlike a single duplicate record, which gets a 409.
        QCOMPARE(all.createdCount, 4);
        QCOMPARE(all.skippedCount, 5);
        READ_RECORD(typesAfter, CareType::listFromJson, api.get("/vitamin-types").body);
        // 5 from the heifers and 4 from this run. value(0) gives a default record on an empty
        // list, so a missing type fails the comparison instead of reading out of range.
        QCOMPARE(typesAfter.value(0).recordCount, 9);
        // Repeating the same run is harmless: everything is skipped and nothing is added.
        READ_RECORD(again, BulkApplyResult::fromJson, bulk("ALL", false).body);
        QCOMPARE(again.createdCount, 0);
        QCOMPARE(again.skippedCount, 9);

        // An unknown group is an invalid field (400), whereas an unknown type id, as in the next
        // check, is something not found (404).
        EXPECT_ERROR(
            api.post("/vitamin-records/bulk", {{"vitaminTypeId", typeId}, {"givenDate", day(-1)}, {"target", "COWS"}}),
            400, "target");
        EXPECT_ERROR(
            api.post("/vitamin-records/bulk", {{"vitaminTypeId", "yok"}, {"givenDate", day(-1)}, {"target", "ALL"}}),
            404, "");
        // A vaccine type id is not a vitamin type.
        auto vaccine = api.post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 180}});
        EXPECT_ERROR(api.post("/vitamin-records/bulk",
                              {{"vitaminTypeId", idOf(vaccine.body)}, {"givenDate", day(-1)}, {"target", "ALL"}}),
                     404, "");
    }

    // Three states, since an insemination without a known result differs from one known to have
    // failed.
    void inseminationExpectedDates_data()
    {
        QTest::addColumn<int>("confirmed");  // -1 unknown, 0 false, 1 true
        QTest::newRow("unknown") << -1;
        QTest::newRow("taken") << 1;
        QTest::newRow("not taken") << 0;
    }
    // Checks the dates derived from an insemination for each state, then turns every one into "not
    // taken" by an update. Fixed dates are used here, as the sums are easier to check by hand.
    void inseminationExpectedDates()
    {
        QFETCH(int, confirmed);
        // The rows share one farm, so the number varies with the state: -1, 0 and 1 give INS0,
        // INS1 and INS2.
        auto cow = createAnimal(*_api, "INS" + std::to_string(confirmed + 1),
                                {{"gender", "FEMALE"}, {"birthDate", day(-1000)}});
        json body = {{"animalId", idOf(cow)},
                     {"eventType", "INSEMINATION"},
                     {"eventDate", "2025-01-10"},
                     {"semenBreed", "Holstein"}};
        // Unknown is expressed by leaving the key out, not by sending null.
        if (confirmed >= 0) body["confirmed"] = confirmed == 1;
        auto r = _api->post("/reproductive-events", body);
        EXPECT_STATUS(r, 201);
        auto report = _api->get("/reports/animals/" + idOf(cow));
        READ_RECORD(read, AnimalReport::fromJson, report.body);
        // Also guards the index 0 just below.
        QCOMPARE(read.reproductiveHistory.size(), qsizetype(1));
        const auto& e = read.reproductiveHistory[0];
        QCOMPARE(e.eventType, QString("INSEMINATION"));
        QCOMPARE(e.eventDate, QDate(2025, 1, 10));
        QCOMPARE(e.semenBreed.value_or(QString()), QString("Holstein"));
        // After a failed insemination no calving is expected, so only the next heat, 21 days on,
        // remains.
        if (confirmed == 0) {
            QVERIFY(!e.expectedCalvingDate);
            QVERIFY(!e.expectedDryOffDate);
            QCOMPARE(e.expectedRebreedingDate.value_or(QDate()), QDate(2025, 1, 31));  // +21 days
            QVERIFY(e.confirmed.has_value() && !*e.confirmed);
        } else {
            QCOMPARE(e.expectedCalvingDate.value_or(QDate()), QDate(2025, 10, 20));  // +283 days
            // Counted back from the calving date: 20 October less 60 days is 21 August.
            QCOMPARE(e.expectedDryOffDate.value_or(QDate()), QDate(2025, 8, 21));    // 60 days before
            // While the result is unknown both outcomes are kept open, so the heat date stands
            // beside the calving date; once confirmed, it is gone.
            QCOMPARE(e.expectedRebreedingDate.has_value(), confirmed == -1);
            // An event sent without a result is read back as having none, not as false.
            QCOMPARE(e.confirmed.has_value(), confirmed == 1);
        }
        // Marking a pending insemination as not taken moves the heat date in, and an absent result
        // in an update keeps the recorded one.
        auto upd =
            _api->patch("/reproductive-events/" + idOf(r.body), {{"eventDate", "2025-01-12"}, {"confirmed", false}});
        EXPECT_STATUS(upd, 200);
        // 12 January + 21 days: the date is counted from the new event date, not from the old one.
        QCOMPARE(upd.body["expectedRebreedingDate"].get<std::string>(), std::string("2025-02-02"));
        auto keep = _api->patch("/reproductive-events/" + idOf(r.body), {{"eventDate", "2025-01-12"}});
        QCOMPARE(keep.body["confirmed"].get<bool>(), false);
        // A calf's gender belongs to births, so it is refused on an insemination, also in an
        // update.
        EXPECT_ERROR(
            _api->patch("/reproductive-events/" + idOf(r.body), {{"eventDate", "2025-01-12"}, {"calfGender", "MALE"}}),
            400, "calfGender");
    }

    // Takes one cow through several births. Each step relies on the calving count and the calves
    // left by the earlier ones, and the cow is deleted last.
    void birthRegistersTheCalf()
    {
        auto cow = createAnimal(*_api, "ANNE", {{"gender", "FEMALE"}, {"birthDate", day(-1500)}});
        const std::string cowId = idOf(cow);
        // Both calf numbers or neither.
        EXPECT_ERROR(_api->post("/reproductive-events",
                                {{"animalId", cowId},
                                 {"eventType", "BIRTH"},
                                 {"eventDate", day(-3)},
                                 {"calfGender", "FEMALE"},
                                 {"calfAnimalNo", "BUZ-1"}}),
                     400, "calfEarTagNo");
        // Same event as the refused one with the ear tag added, so the missing tag was the only
        // reason for the refusal.
        auto birth = _api->post("/reproductive-events",
                                {{"animalId", cowId},
                                 {"eventType", "BIRTH"},
                                 {"eventDate", day(-3)},
                                 {"calfGender", "FEMALE"},
                                 {"calfAnimalNo", "BUZ-1"},
                                 {"calfEarTagNo", "TRBUZ1"}});
        EXPECT_STATUS(birth, 201);
        // Checked first, because the id is read as a string in the next request.
        QVERIFY(birth.body["calfAnimalId"].is_string());
        // After a birth the next breeding is expected 60 days on: -3 + 60 = 57.
        QCOMPARE(birth.body["expectedRebreedingDate"].get<std::string>(), day(57));
        auto calf = _api->get("/animals/" + birth.body["calfAnimalId"].get<std::string>());
        EXPECT_STATUS(calf, 200);
        READ_RECORD(born, Animal::fromJson, calf.body);
        QCOMPARE(calf.body["motherId"].get<std::string>(), cowId);  // kept by no record of the app
        QCOMPARE(born.animalNo, QString("BUZ-1"));
        QCOMPARE(born.earTagNo, QString("TRBUZ1"));
        // The calf's birth date is the date of the event, and its gender below is the calfGender
        // sent with it.
        QCOMPARE(born.birthDate.value_or(QDate()), QDate::currentDate().addDays(-3));
        QCOMPARE(born.gender.value_or(QString()), QString("FEMALE"));
        QCOMPARE(born.category.value_or(QString()), QString("CALF"));
        auto mother = _api->get("/animals/" + cowId);
        READ_RECORD(cowRead, Animal::fromJson, mother.body);
        QCOMPARE(mother.body["calvingCount"].get<int>(), 1);  // kept by no record of the app
        // The first calving also moves the mother out of her earlier category.
        QCOMPARE(cowRead.category.value_or(QString()), QString("BREEDING_COW"));

        // Duplicate calf numbers: 409, and nothing is recorded.
        auto dup = _api->post("/reproductive-events",
                              {{"animalId", cowId},
                               {"eventType", "BIRTH"},
                               {"eventDate", day(-2)},
                               {"calfAnimalNo", "buz-1"},
                               {"calfEarTagNo", "TRBUZ2"}});
        // The ear tag is new, so the 409 comes from the number alone: "buz-1" equals "BUZ-1", as
        // case is ignored.
        EXPECT_ERROR(dup, 409, "");
        // Still 1: the birth is not kept when its calf cannot be registered.
        QCOMPARE(_api->get("/animals/" + cowId).body["calvingCount"].get<int>(), 1);
        // The reverse of the case above: a free number with a tag that differs from a taken one
        // only in case.
        auto dupTag = _api->post("/reproductive-events",
                                 {{"animalId", cowId},
                                  {"eventType", "BIRTH"},
                                  {"eventDate", day(-2)},
                                  {"calfAnimalNo", "BUZ-2"},
                                  {"calfEarTagNo", "trbuz1"}});
        EXPECT_ERROR(dupTag, 409, "");

        // A birth recorded without the calf can register it later, once.
        auto later =
            _api->post("/reproductive-events",
                       {{"animalId", cowId}, {"eventType", "BIRTH"}, {"eventDate", day(-1)}, {"calfGender", "MALE"}});
        EXPECT_STATUS(later, 201);
        QVERIFY(!later.body.contains("calfAnimalId"));
        // The calving counts even though no calf was registered with it.
        QCOMPARE(_api->get("/animals/" + cowId).body["calvingCount"].get<int>(), 2);
        auto reg = _api->patch(
            "/reproductive-events/" + idOf(later.body),
            {{"eventDate", day(-1)}, {"calfGender", "MALE"}, {"calfAnimalNo", "BUZ-3"}, {"calfEarTagNo", "TRBUZ3"}});
        EXPECT_STATUS(reg, 200);
        QVERIFY(reg.body["calfAnimalId"].is_string());
        // Both numbers are free, so the 409 is about the event, which already has its calf.
        auto twice = _api->patch("/reproductive-events/" + idOf(later.body),
                                 {{"eventDate", day(-1)}, {"calfAnimalNo", "BUZ-4"}, {"calfEarTagNo", "TRBUZ4"}});
        EXPECT_ERROR(twice, 409, "");

        // Deleting the mother takes her events; the calves stay, without a mother.
        EXPECT_STATUS(_api->del("/animals/" + cowId), 204);
        auto orphan = _api->get("/animals/" + birth.body["calfAnimalId"].get<std::string>());
        EXPECT_STATUS(orphan, 200);
        // Indexing a mutable JSON object gives null for an absent key as well, so this holds
        // whether the answer sends null or leaves the key out.
        QVERIFY(orphan.body["motherId"].is_null());
    }

    // Each body has a single fault, so the field named in the answer is unambiguous. The animal id
    // is missing here because it is known only at run time.
    void eventValidation_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field");
        QTest::newRow("type") << R"({"eventType":"HEAT","eventDate":"2025-01-01"})"
                              << "eventType";
        QTest::newRow("date") << R"({"eventType":"BIRTH","eventDate":"2025-13-01"})"
                              << "eventDate";
        QTest::newRow("no date") << R"({"eventType":"BIRTH"})"
                                 << "eventDate";
        QTest::newRow("confirmed on birth") << R"({"eventType":"BIRTH","eventDate":"2025-01-01","confirmed":true})"
                                            << "confirmed";
        QTest::newRow("calf gender") << R"({"eventType":"BIRTH","eventDate":"2025-01-01","calfGender":"X"})"
                                     << "calfGender";
    }
    // Adds a valid animal to the row's body and expects a 400 that names the row's field.
    void eventValidation()
    {
        QFETCH(QString, body);
        QFETCH(QString, field);
        // Static, because the slot runs once per row: the cow is created for the first row and
        // reused, as her number could not be registered a second time.
        static std::string cowId;
        if (cowId.empty()) cowId = idOf(createAnimal(*_api, "VAL-COW", {{"gender", "FEMALE"}}));
        auto j = json::parse(body.toStdString());
        j["animalId"] = cowId;
        EXPECT_ERROR(_api->post("/reproductive-events", j), 400, field.toStdString());
    }

    // The rest of the body is valid, so the error must point at the animal.
    void maleAnimalsHaveNoEvents()
    {
        auto bull = createAnimal(*_api, "BOĞA", {{"gender", "MALE"}});
        EXPECT_ERROR(_api->post("/reproductive-events",
                                {{"animalId", idOf(bull)}, {"eventType", "INSEMINATION"}, {"eventDate", day(-1)}}),
                     400, "animalId");
    }
};

// The main function without a GUI application, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCare)
#include "test_care.moc"
