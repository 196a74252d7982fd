// The herd's records and endpoints: what is decoded, what is sent.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// The smallest animal the tests use. It leaves out purpose, status and magnetApplied so that
// animalDefaults can see what the decoder fills in, and it sends motherId as null, which has to
// decode without an error.
json animalJson()
{
    // The JSON library turns a braced list into an object when each element is a pair that starts
    // with a text; otherwise the list becomes an array.
    return {{"id", "a1"}, {"animalNo", "12"}, {"earTagNo", "TR-1"}, {"motherId", nullptr}, {"calvingCount", 2}};
}

// A report without a vitaminHistory key, which reportHistories relies on. The additional pair of
// braces around each history entry makes it an array with one object.
json reportJson()
{
    return {{"id", "a1"},
            {"animalNo", "12"},
            {"earTagNo", "TR-1"},
            {"calvingCount", 1},
            {"reproductiveHistory",
             {{{"id", "e1"},
               {"eventType", "INSEMINATION"},
               {"eventDate", "2024-01-10T00:00:00.000Z"},
               {"expectedCalvingDate", "2024-10-19"}}}},
            {"vaccineHistory",
             {{{"id", "v1"}, {"vaccineTypeName", "Şap"}, {"givenDate", "2024-02-01"}, {"nextDueDate", "2024-08-01"}}}}};
}

// Returns the error text when T refuses the value and an empty string when it decodes, so callers
// test only for emptiness. Just DecodeError is caught: another exception, such as one of the JSON
// library's own, leaves the function and fails the test.
template <typename T>
QString decodeFailure(const json& value)
{
    try {
        T::fromJson(value);
    } catch (const DecodeError& e) {
        return e.textForm();
    }
    return {};
}

}  // namespace

// The slots share no state: those that need a server create their own stub and client, so they can
// run alone or in another order.
class AnimalRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void animalDefaults();
    // Qt Test finds the data slot by the suffix and runs decodingFailures once for each of its
    // rows; renaming one slot without the other breaks the pair.
    void decodingFailures_data();
    void decodingFailures();
    void reportHistories();
    void familyAndWithdrawal();
    void statsCountMissingAsZero();
    void listQuery_data();
    void listQuery();
    void bodies_data();
    void bodies();
    void operationsUseTheirPaths();
};

void AnimalRecordsTest::animalDefaults()
{
    // The keys missing here fall into two groups: purpose, status and magnetApplied get a default
    // value, while farmNo, birthDate, gender and category stay empty.
    const Animal a = Animal::fromJson(animalJson());
    QCOMPARE(a.purpose, QStringLiteral("BREEDING"));
    QCOMPARE(a.status, QStringLiteral("ALIVE"));
    QCOMPARE(a.magnetApplied, false);
    QVERIFY(!a.farmNo && !a.birthDate && !a.gender && !a.category);
    // An empty gender is given to the label function as it is and gives a dash, so a caller needs
    // no check of its own.
    QCOMPARE(labels::gender(a.gender), QStringLiteral("-"));
    QCOMPARE(labels::category(QStringLiteral("BREEDING_COW")), QStringLiteral("Anaç"));
    QCOMPARE(labels::inseminationResult(false), QStringLiteral("Tutmadı"));
}

// The bodies are kept as raw text, since the way a number is written matters to some rows. The
// record column picks the type that decodingFailures decodes.
void AnimalRecordsTest::decodingFailures_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::newRow("page without limit") << "page" << QByteArray(R"({"data":[],"total":0,"page":1})") << true;
    QTest::newRow("page complete") << "page" << QByteArray(R"({"data":[],"total":0,"page":1,"limit":50})") << false;
    // The parser reads 1.0 as a floating-point number, and the decoder refuses it for a count
    // although its value is whole.
    QTest::newRow("page with fractional total")
        << "page" << QByteArray(R"({"data":[],"total":1.0,"page":1,"limit":50})") << true;
    // Numbers sent as text are not converted: "2" is an error, not 2.
    QTest::newRow("animal with textual calving count")
        << "animal" << QByteArray(R"({"id":"a","animalNo":"1","earTagNo":"t","calvingCount":"2"})") << true;
    QTest::newRow("animal with numeric mother")
        << "animal" << QByteArray(R"({"id":"a","animalNo":"1","earTagNo":"t","motherId":7})") << true;
    // The other required keys are present, so the day-first date is the one reason for this
    // failure.
    QTest::newRow("animal with broken birth date")
        << "animal" << QByteArray(R"({"id":"a","animalNo":"1","earTagNo":"t","birthDate":"31.12.2020"})") << true;
    QTest::newRow("animal without ear tag") << "animal" << QByteArray(R"({"id":"a","animalNo":"1"})") << true;
    QTest::newRow("report without calving count")
        << "report"
        << QByteArray(R"({"id":"a","animalNo":"1","earTagNo":"t","reproductiveHistory":[],"vaccineHistory":[]})")
        << true;
    QTest::newRow("report without vaccine history")
        << "report"
        << QByteArray(R"({"id":"a","animalNo":"1","earTagNo":"t","calvingCount":0,"reproductiveHistory":[]})") << true;
    QTest::newRow("report without reproductive history")
        << "report" << QByteArray(R"({"id":"a","animalNo":"1","earTagNo":"t","calvingCount":0,"vaccineHistory":[]})")
        << true;
    // The vitamin list is the one history that may be missing. The rows above show that the
    // vaccine and reproductive lists have to be there, even if empty.
    QTest::newRow("report without vitamin history")
        << "report"
        << QByteArray(
               R"({"id":"a","animalNo":"1","earTagNo":"t","calvingCount":0,"reproductiveHistory":[],"vaccineHistory":[]})")
        << false;
}

void AnimalRecordsTest::decodingFailures()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    // Parsing happens outside decodeFailure, so each body has to be well-formed JSON. Only its
    // content may be wrong.
    const json value = json::parse(body.constBegin(), body.constEnd());
    QString failure;
    // The record text has to be one of these three names. Any other leaves failure empty, which
    // reads as a successful decode.
    if (record == QLatin1String("page")) failure = decodeFailure<AnimalPage>(value);
    if (record == QLatin1String("animal")) failure = decodeFailure<Animal>(value);
    if (record == QLatin1String("report")) failure = decodeFailure<AnimalReport>(value);
    QCOMPARE(!failure.isEmpty(), fails);
}

void AnimalRecordsTest::reportHistories()
{
    // The missing vitamin list decodes to an empty one, as the check two lines below shows.
    const AnimalReport r = AnimalReport::fromJson(reportJson());
    QCOMPARE(r.calvingCount, 1);
    QVERIFY(r.vitaminHistory.isEmpty());
    QCOMPARE(r.vaccineHistory.size(), 1);
    QCOMPARE(r.vaccineHistory.first().typeName, QStringLiteral("Şap"));
    QCOMPARE(r.vaccineHistory.first().nextDueDate, QDate(2024, 8, 1));
    const ReproductiveEventSummary& e = r.reproductiveHistory.first();
    // The event was sent as 2024-01-10T00:00:00.000Z and the expected calving as a plain date;
    // both forms end as a date without a time.
    QCOMPARE(e.eventDate, QDate(2024, 1, 10));
    QVERIFY(!e.confirmed);
    QCOMPARE(e.expectedCalvingDate, std::optional(QDate(2024, 10, 19)));
    json withVitamins = reportJson();
    withVitamins["vitaminHistory"] = {
        {{"id", "t1"}, {"vitaminTypeName", "AD3E"}, {"givenDate", "2024-03-01"}, {"nextDueDate", "2024-04-01"}}};
    QCOMPARE(AnimalReport::fromJson(withVitamins).vitaminHistory.first().typeName, QStringLiteral("AD3E"));
    // Swaps the entry's name key for the one used in the vaccine list. The value is still there,
    // but decoding has to fail, because each list reads its own key.
    withVitamins["vitaminHistory"][0].erase("vitaminTypeName");
    withVitamins["vitaminHistory"][0]["vaccineTypeName"] = "AD3E";  // the key follows the list
    QVERIFY(!decodeFailure<AnimalReport>(withVitamins).isEmpty());
}

void AnimalRecordsTest::familyAndWithdrawal()
{
    // One value is changed step by step below, so each check depends on the edits before it.
    json value = animalJson();
    value["motherId"] = "m1";
    value["milkWithdrawalUntil"] = "2026-12-20";
    // An explicit null counts as no date, in the same way as a missing key.
    value["meatWithdrawalUntil"] = nullptr;
    value["offspring"] = {{{"id", "c1"}, {"animalNo", "31"}, {"earTagNo", "TR-31"}, {"gender", "MALE"},
                           {"birthDate", "2025-04-02"}, {"status", "SOLD"}}};
    const Animal a = Animal::fromJson(value);
    QCOMPARE(a.motherId, std::optional(QStringLiteral("m1")));
    QCOMPARE(a.milkWithdrawalUntil, std::optional(QDate(2026, 12, 20)));
    QVERIFY(!a.meatWithdrawalUntil);
    QCOMPARE(a.offspring.size(), 1);
    QCOMPARE(a.offspring.first().animalNo, QStringLiteral("31"));
    QCOMPARE(a.offspring.first().birthDate, std::optional(QDate(2025, 4, 2)));
    QCOMPARE(a.offspring.first().status, QStringLiteral("SOLD"));
    // The list's animals carry no calves; a calf without its ear tag is a broken answer.
    QVERIFY(Animal::fromJson(animalJson()).offspring.isEmpty());
    // An error inside a nested calf fails the whole animal; the calf is not skipped.
    value["offspring"][0].erase("earTagNo");
    QVERIFY(!decodeFailure<Animal>(value).isEmpty());
    // Empties the list that was broken above, so that the next failure can only come from the
    // withdrawal date.
    value["offspring"] = json::array();
    value["milkWithdrawalUntil"] = "20.12.2026";
    QVERIFY(!decodeFailure<Animal>(value).isEmpty());
    const AnimalStats s = AnimalStats::fromJson(json::parse(R"({"total":9,"milkWithdrawal":3,"meatWithdrawal":1})"));
    QCOMPARE(s.milkWithdrawal, 3);
    QCOMPARE(s.meatWithdrawal, 1);
}

void AnimalRecordsTest::statsCountMissingAsZero()
{
    // An empty object is a valid answer. Adding up the eight counts checks them together, as a sum
    // of counts is 0 only if each one is 0.
    const AnimalStats empty = AnimalStats::fromJson(json::object());
    QCOMPARE(empty.total + empty.calfTotal + empty.calfFemale + empty.calfMale + empty.heifer + empty.breedingCow +
                 empty.fattening + empty.dryPeriod,
             0);
    // Covers the ways a count can be absent: male and dryPeriod are null, breedingCow and
    // fattening are missing. The calf counts come from a nested object, so total 9 and calf total
    // 3 must not be mixed up.
    const AnimalStats s = AnimalStats::fromJson(
        json::parse(R"({"total":9,"calf":{"total":3,"female":2,"male":null},"heifer":1,"dryPeriod":null})"));
    QCOMPARE(s.total, 9);
    QCOMPARE(s.calfTotal, 3);
    QCOMPARE(s.calfFemale, 2);
    QCOMPARE(s.calfMale, 0);
    QCOMPARE(s.heifer, 1);
    QCOMPARE(s.dryPeriod, 0);
    // Only absence is forgiven. A count of the wrong type is still a decoding error.
    QVERIFY(!decodeFailure<AnimalStats>(json::parse(R"({"total":"9"})")).isEmpty());
}

// The sent column is the exact query text, so these rows fix the order of the parameters too:
// search first, then the filters, then page and limit.
void AnimalRecordsTest::listQuery_data()
{
    QTest::addColumn<QString>("category");  // empty: none
    QTest::addColumn<bool>("dryPeriod");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("withdrawal");  // empty: none
    QTest::addColumn<QByteArray>("sent");
    // An empty search, a false dryPeriod and missing filters are left out of the query; page and
    // limit are sent even on the first page.
    QTest::newRow("first page, no filter") << QString() << false << 1 << QString() << QString() << QByteArray("page=1&limit=50");
    // The search is not trimmed: three blanks are a search of their own and go out as three plus
    // signs.
    QTest::newRow("three blanks as typed")
        << QString() << false << 1 << "   " << QString() << QByteArray("search=+++&page=1&limit=50");
    QTest::newRow("category") << "HEIFER" << false << 2 << QString() << QString()
                              << QByteArray("category=HEIFER&page=2&limit=50");
    QTest::newRow("dry period, no category")
        << QString() << true << 1 << QString() << QString() << QByteArray("dryPeriod=true&page=1&limit=50");
    // The blank becomes a plus, and the two Turkish letters become their UTF-8 bytes: C4 B1 and C5
    // 9F.
    QTest::newRow("search and category") << "CALF" << false << 3 << "Kara ış" << QString()
                                         << QByteArray("search=Kara+%C4%B1%C5%9F&category=CALF&page=3&limit=50");
    QTest::newRow("in any withdrawal, with search")
        << QString() << false << 1 << "12" << "any" << QByteArray("search=12&withdrawal=any&page=1&limit=50");
}

void AnimalRecordsTest::listQuery()
{
    QFETCH(QString, category);
    QFETCH(bool, dryPeriod);
    QFETCH(int, page);
    QFETCH(QString, search);
    QFETCH(QString, withdrawal);
    QFETCH(QByteArray, sent);
    HttpStub stub;
    // The answer has to be a complete page, since AnimalPage refuses one without a limit and the
    // call would then fail before the query is compared.
    stub.on("GET", "/animals",
            StubResponse::json(200, {{"data", {animalJson()}}, {"total", 1}, {"page", page}, {"limit", 50}}));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    // The columns hold plain strings, so an empty one is turned into no value here; an optional
    // holding an empty string would be a different argument.
    const auto result =
        runTask(api.animals().listAnimals(category.isEmpty() ? std::nullopt : std::optional(category), dryPeriod, page,
                                          search, withdrawal.isEmpty() ? std::nullopt : std::optional(withdrawal)));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->data.first().earTagNo, QStringLiteral("TR-1"));
    // The raw query is compared before any decoding, so that the escapes and the order count.
    QCOMPARE(stub.requests("GET", "/animals").first().rawQuery, sent);
}

// Each row gives the exact bytes of the body, including the order of its keys. Creating leaves out
// what is empty, while updating names the farm number and the mother in any case.
void AnimalRecordsTest::bodies_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("farmNo");  // "<none>" for absent
    QTest::addColumn<QString>("mother");  // empty: none
    QTest::addColumn<QByteArray>("sent");
    // Shows the difference from the update row below: here the empty farm number and the missing
    // mother are dropped, there they are sent as "" and null.
    QTest::newRow("create with empty farm number")
        << false << "" << "" << QByteArray(R"({"animalNo":"12","earTagNo":"TR 1","magnetApplied":false,"status":"ALIVE"})");
    QTest::newRow("create with farm number and mother")
        << false << "F-3" << "m1"
        << QByteArray(
               R"({"animalNo":"12","earTagNo":"TR 1","farmNo":"F-3","magnetApplied":false,"status":"ALIVE","motherId":"m1"})");
    // An update always names the mother: null takes her away.
    QTest::newRow("update with empty farm number")
        << true << "" << ""
        << QByteArray(R"({"animalNo":"12","earTagNo":"TR 1","farmNo":"","magnetApplied":false,"status":"ALIVE","motherId":null})");
    // A farm number that is not set at all is sent as "" too, so on an update it reads the same as
    // an emptied one.
    QTest::newRow("update without farm number, with mother")
        << true << "<none>" << "m1"
        << QByteArray(R"({"animalNo":"12","earTagNo":"TR 1","farmNo":"","magnetApplied":false,"status":"ALIVE","motherId":"m1"})");
}

void AnimalRecordsTest::bodies()
{
    QFETCH(bool, update);
    QFETCH(QString, farmNo);
    QFETCH(QString, mother);
    QFETCH(QByteArray, sent);
    AnimalInput input;
    if (!mother.isEmpty()) input.motherId = mother;
    input.animalNo = QStringLiteral("12");
    input.earTagNo = QStringLiteral("TR 1");
    input.status = QStringLiteral("ALIVE");
    // Leaves farmNo without a value for the marker text, which is not the same input as an empty
    // string.
    if (farmNo != QLatin1String("<none>")) input.farmNo = farmNo;
    HttpStub stub;
    // Both routes are registered for each row, and the first request shows which one the call
    // used.
    stub.on("POST", "/animals", StubResponse::json(201, animalJson()));
    stub.on("PATCH", "/animals/a1", StubResponse::json(200, animalJson()));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result =
        update ? runTask(api.animals().updateAnimal(QStringLiteral("a1"), input)) : runTask(api.animals().createAnimal(input));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(stub.requests().first().body, sent);
}

void AnimalRecordsTest::operationsUseTheirPaths()
{
    HttpStub stub;
    stub.on("GET", "/animals/stats", StubResponse::json(200, {{"total", 4}}));
    // The id holds a blank to show that it still arrives as one path segment. The stub answers
    // with the usual animal, so the decoded id is a1 and not the id asked for.
    stub.on("GET", "/animals/a 1", StubResponse::json(200, animalJson()));
    stub.on("GET", "/reports/animals/a1", StubResponse::json(200, reportJson()));
    // The answer is not JSON, so this call would fail if deleteAnimal tried to decode it.
    stub.on("DELETE", "/animals/a1", StubResponse::text(200, "silindi"));  // body ignored
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    QCOMPARE(runTask(api.animals().getAnimalStats()).value->total, 4);
    QCOMPARE(runTask(api.animals().getAnimal(QStringLiteral("a 1"))).value->id, QStringLiteral("a1"));
    QCOMPARE(runTask(api.animals().getAnimalReport(QStringLiteral("a1"))).value->calvingCount, 1);
    const auto deleted = runTask(api.animals().deleteAnimal(QStringLiteral("a1")));
    QVERIFY2(deleted.finished && !deleted.failed(), qPrintable(deleted.errorText()));
    // The values are matched to the fields by position, so a field added or moved in AnimalInput
    // shifts them. The third one, farmNo, is left empty, and motherId is not given.
    AnimalInput full{QStringLiteral("1"),      QStringLiteral("t"),         std::nullopt, QStringLiteral("2024-03-05"),
                     QStringLiteral("FEMALE"), QStringLiteral("BREEDING"),  true,         QStringLiteral("2024-03-06"),
                     QStringLiteral("SOLD"),   QStringLiteral("2024-04-01")};
    // With false, animalBody follows the rules for creating: farmNo and motherId have no value, so
    // neither key appears.
    QCOMPARE(
        QByteArray::fromStdString(animalBody(full, false).dump()),
        QByteArray(
            R"({"animalNo":"1","earTagNo":"t","birthDate":"2024-03-05","gender":"FEMALE","purpose":"BREEDING",)"
            R"("magnetApplied":true,"magnetAppliedAt":"2024-03-06","status":"SOLD","statusChangedAt":"2024-04-01"})"));
}

// The calls need an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(AnimalRecordsTest)
#include "test_animal_records.moc"
