// Care types, bulk results and reproductive events: what is decoded and what goes on the wire.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// Lets a std::function travel inside a QVariant, which is how addColumn<Call> and QFETCH(Call,
// call) move a table cell. The macro specializes a Qt template, so it has to stand at global
// scope; the type is therefore spelled out instead of using the alias from the unnamed namespace
// below.
Q_DECLARE_METATYPE(std::function<QCoro::Task<>(ApiClient&)>)

namespace {

using Call = std::function<QCoro::Task<>(ApiClient&)>;

// A complete care type, because CareType::fromJson fails without an interval. Calls that create or
// update a type can decode this answer and finish normally.
json typeJson() { return {{"id", "t1"}, {"name", "Şap"}, {"intervalDays", 180}}; }

// Runs `call` against a stub that accepts anything and returns the one request it saw.
StubRequest sentBy(const Call& call, const json& answer = typeJson())
{
    // Declared before the client, so the stub is destroyed after it.
    HttpStub stub;
    // Every method and path gets the same 200 answer. A request to a wrong path is therefore still
    // recorded and shows up as a mismatch in requests(), not as a failed call.
    stub.setHandler([answer](const StubRequest&) { return std::optional(StubResponse::json(200, answer)); });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(call(api));
    // A warning only: QVERIFY expands to a bare return and cannot be used in a function that
    // returns a value. The recorded request is still handed back for comparison.
    if (!result.finished || result.failed()) qWarning() << "call failed:" << result.errorText();
    // If nothing was sent, value(0) gives a default-constructed request, and the comparisons in
    // requests() then fail instead of reading out of range.
    return stub.requests().value(0);
}

// Turns a task with any result type into Task<>, so that calls returning different types fit the
// single Call signature. Calls that already return Task<>, such as deleteVitaminType, are used
// without it. Taking the task by value keeps it alive in this coroutine's frame until it has
// finished.
template <typename T>
QCoro::Task<> drop(QCoro::Task<T> task)
{
    // Tasks are move-only. The result is discarded, but an exception still leaves through co_await
    // and reaches runTask.
    co_await std::move(task);
}

}  // namespace

// Qt Test runs a slot once per row of the table filled by the slot of the same name with the _data
// suffix. The last two slots have no table and run once. A new test must be declared under private
// slots to be run.
class CareRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void careTypeDecoding_data();
    void careTypeDecoding();
    void typeListMustBeAnArrayOfObjects_data();
    void typeListMustBeAnArrayOfObjects();
    void bulkResultDecoding_data();
    void bulkResultDecoding();
    void requests_data();
    void requests();
    void failuresReachTheCaller();
    void targetGroupsInOrder();
};

void CareRecordsTest::careTypeDecoding_data()
{
    // Each row has to fill every column, so rows that expect a failure carry zeros for reminder
    // and records, which careTypeDecoding() never compares.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("reminder");
    QTest::addColumn<qint64>("records");
    // The LL suffix matters: the column type is qint64, and Qt Test rejects a cell whose type
    // differs from its column, as a plain int 0 would. An absent reminder reads as 0, the same as
    // null in the next row.
    QTest::newRow("no reminder, no count")
        << QByteArray(R"({"id":"t","name":"Şap","intervalDays":180})") << false << 0LL << 0LL;
    QTest::newRow("nulls")
        << QByteArray(R"({"id":"t","name":"Şap","intervalDays":180,"reminderIntervalDays":null,"recordCount":null})")
        << false << 0LL << 0LL;
    QTest::newRow("all given")
        << QByteArray(R"({"id":"t","name":"Şap","intervalDays":180,"reminderIntervalDays":7,"recordCount":12})")
        << false << 7LL << 12LL;
    QTest::newRow("missing interval") << QByteArray(R"({"id":"t","name":"Şap"})") << true << 0LL << 0LL;
    // Values are not converted between types: the text "180" is refused, just as the number 1 is
    // refused as an id further down.
    QTest::newRow("interval as text") << QByteArray(R"({"id":"t","name":"Şap","intervalDays":"180"})") << true << 0LL
                                      << 0LL;
    // 1.5 has to fail and must not be cut to 1.
    QTest::newRow("fractional reminder")
        << QByteArray(R"({"id":"t","name":"Şap","intervalDays":180,"reminderIntervalDays":1.5})") << true << 0LL << 0LL;
    QTest::newRow("numeric id") << QByteArray(R"({"id":1,"name":"Şap","intervalDays":180})") << true << 0LL << 0LL;
}

void CareRecordsTest::careTypeDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    QFETCH(qint64, reminder);
    QFETCH(qint64, records);
    // Parsing stays outside the exception check, so a malformed test body is not mistaken for the
    // expected DecodeError.
    const json value = json::parse(body.toStdString());
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(DecodeError, CareType::fromJson(value));
        // Needed because the macro continues after a caught exception, and the decoding below
        // would throw again.
        return;
    }
    const CareType type = CareType::fromJson(value);
    // Name and interval are compared with constants because the rows that decode all use the same
    // two values.
    QCOMPARE(type.name, QStringLiteral("Şap"));
    QCOMPARE(type.intervalDays, 180);
    QCOMPARE(type.reminderIntervalDays, reminder);
    QCOMPARE(type.recordCount, records);
}

void CareRecordsTest::typeListMustBeAnArrayOfObjects_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");  // -1: the call fails with a decoding error
    QTest::newRow("two in order")
        << QByteArray(R"([{"id":"a","name":"A","intervalDays":1},{"id":"b","name":"B","intervalDays":2}])") << 2;
    QTest::newRow("empty") << QByteArray("[]") << 0;
    // An array wrapped in an envelope object is not unwrapped; the array itself must be the top
    // level.
    QTest::newRow("object on top") << QByteArray(R"({"data":[]})") << -1;
    QTest::newRow("element not an object") << QByteArray(R"([1])") << -1;
    // One bad element fails the whole list; it is not skipped.
    QTest::newRow("element without name") << QByteArray(R"([{"id":"a","intervalDays":1}])") << -1;
}

void CareRecordsTest::typeListMustBeAnArrayOfObjects()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    HttpStub stub;
    // The body is given as text so that the bytes of the row are served as written, under a JSON
    // content type.
    stub.on("GET", "/vitamin-types", StubResponse::text(200, answer, "application/json"));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(api.care().listVitaminTypes());
    // Checked first, so that a call that never completes is reported as such and not as a missing
    // error.
    QVERIFY(result.finished);
    if (count < 0) {
        QVERIFY(result.failedWith<DecodeError>());
        QVERIFY(result.errorText().startsWith(QStringLiteral("FormatException: ")));
        return;
    }
    // Must come before the value is dereferenced, since a failed call has no list to read.
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->size(), count);
    // Looking at the second element shows that the order of the answer is kept; the empty list has
    // no such index.
    if (count == 2) QCOMPARE(result.value->at(1).id, QStringLiteral("b"));
}

void CareRecordsTest::bulkResultDecoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("created");
    QTest::addColumn<qint64>("skipped");
    // Absent counts decode as 0, and a missing dryRun is accepted, as is null in the next row.
    QTest::newRow("empty object") << QByteArray("{}") << false << 0LL << 0LL << 0LL;
    QTest::newRow("full") << QByteArray(R"({"targetCount":25,"createdCount":18,"skippedCount":7,"dryRun":null})")
                          << false << 25LL << 18LL << 7LL;
    // The counts are read independently: a target of 3 with nothing else gives 3, 0, 0, and no sum
    // is enforced.
    QTest::newRow("dry run flag") << QByteArray(R"({"targetCount":3,"dryRun":true})") << false << 3LL << 0LL << 0LL;
    // No column holds the flag, yet its type is still checked: the text "yes" fails the decoding
    // although the count is valid.
    QTest::newRow("dry run as text") << QByteArray(R"({"targetCount":3,"dryRun":"yes"})") << true << 0LL << 0LL << 0LL;
    QTest::newRow("count as text") << QByteArray(R"({"targetCount":"3"})") << true << 0LL << 0LL << 0LL;
}

void CareRecordsTest::bulkResultDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    const json value = json::parse(body.toStdString());
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(DecodeError, BulkApplyResult::fromJson(value));
        return;
    }
    const BulkApplyResult r = BulkApplyResult::fromJson(value);
    // QTEST fetches the expected value from the named column itself, so these three columns need
    // no QFETCH.
    QTEST(r.targetCount, "target");
    QTEST(r.createdCount, "created");
    QTEST(r.skippedCount, "skipped");
}

// Each row pairs a call with the exact request it must produce. Bodies are compared as bytes, so
// key order and the absence of a key count as much as the values.
void CareRecordsTest::requests_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // A reminder of nullopt leaves the key out, whereas the update row below passes 0 and must
    // send it.
    QTest::newRow("vaccine type without reminder")
        << Call([](ApiClient& a) { return drop(a.care().createVaccineType(QStringLiteral("Şap"), 180, std::nullopt)); })
        << QByteArray("POST") << QStringLiteral("/vaccine-types") << QByteArray(R"({"name":"Şap","intervalDays":180})");
    // The blanks around the name are sent unchanged; the client call does not trim.
    QTest::newRow("vitamin type with reminder")
        << Call([](ApiClient& a) { return drop(a.care().createVitaminType(QStringLiteral(" AD3E "), 90, 5)); })
        << QByteArray("POST") << QStringLiteral("/vitamin-types")
        << QByteArray(R"({"name":" AD3E ","intervalDays":90,"reminderIntervalDays":5})");
    QTest::newRow("type update with reminder 0")
        << Call([](ApiClient& a) {
               return drop(a.care().updateVaccineType(QStringLiteral("t1"), QStringLiteral("Şap"), 180, 0));
           })
        << QByteArray("PATCH") << QStringLiteral("/vaccine-types/t1")
        << QByteArray(R"({"name":"Şap","intervalDays":180,"reminderIntervalDays":0})");
    QTest::newRow("negative interval sent as entered") << Call([](ApiClient& a) {
        return drop(a.care().updateVitaminType(QStringLiteral("t9"), QStringLiteral("B"), -3, std::nullopt));
    }) << QByteArray("PATCH") << QStringLiteral("/vitamin-types/t9")
                                                       << QByteArray(R"({"name":"B","intervalDays":-3})");
    QTest::newRow("type deletion") << Call([](ApiClient& a) { return a.care().deleteVitaminType(QStringLiteral("t2")); })
                                   << QByteArray("DELETE") << QStringLiteral("/vitamin-types/t2") << QByteArray();
    // The arguments run animal, date, type, while the body runs animal, type, date. All three are
    // strings, so a swap would compile and only this comparison would reveal it.
    QTest::newRow("vaccine record") << Call([](ApiClient& a) {
        return a.care().createVaccineRecord(QStringLiteral("a1"), QStringLiteral("2024-03-05"), QStringLiteral("t1"));
    }) << QByteArray("POST") << QStringLiteral("/vaccine-records")
                                    << QByteArray(R"({"animalId":"a1","vaccineTypeId":"t1","givenDate":"2024-03-05"})");
    QTest::newRow("vitamin record") << Call([](ApiClient& a) {
        return a.care().createVitaminRecord(QStringLiteral("a1"), QStringLiteral("2024-03-05"), QStringLiteral("v1"));
    }) << QByteArray("POST") << QStringLiteral("/vitamin-records")
                                    << QByteArray(R"({"animalId":"a1","vitaminTypeId":"v1","givenDate":"2024-03-05"})");
    // The record id travels only in the path; the date is the whole body.
    QTest::newRow("vaccine record date") << Call([](ApiClient& a) {
        return a.care().updateVaccineRecord(QStringLiteral("r7"), QStringLiteral("2024-04-01"));
    }) << QByteArray("PATCH") << QStringLiteral("/vaccine-records/r7")
                                         << QByteArray(R"({"givenDate":"2024-04-01"})");
    QTest::newRow("vitamin record date") << Call([](ApiClient& a) {
        return a.care().updateVitaminRecord(QStringLiteral("r8"), QStringLiteral("2024-04-01"));
    }) << QByteArray("PATCH") << QStringLiteral("/vitamin-records/r8")
                                         << QByteArray(R"({"givenDate":"2024-04-01"})");
    QTest::newRow("vitamin dry run")
        << Call([](ApiClient& a) {
               return drop(a.care().bulkApplyVitamin(QStringLiteral("v1"), QStringLiteral("2024-03-05"),
                                              QStringLiteral("CALVES"), true));
           })
        << QByteArray("POST") << QStringLiteral("/vitamin-records/bulk")
        << QByteArray(R"({"vitaminTypeId":"v1","givenDate":"2024-03-05","target":"CALVES","dryRun":true})");
    // Leaving out the last argument must omit the key altogether, not send it as false.
    QTest::newRow("vaccine application has no dryRun key")
        << Call([](ApiClient& a) {
               return drop(
                   a.care().bulkApplyVaccine(QStringLiteral("t1"), QStringLiteral("2024-03-05"), QStringLiteral("ALL")));
           })
        << QByteArray("POST") << QStringLiteral("/vaccine-records/bulk")
        << QByteArray(R"({"vaccineTypeId":"t1","givenDate":"2024-03-05","target":"ALL"})");
    QTest::newRow("minimal insemination")
        << Call([](ApiClient& a) {
               return a.reproduction().createReproductiveEvent(QStringLiteral("a1"), QStringLiteral("INSEMINATION"),
                                                QStringLiteral("2024-03-05"));
           })
        << QByteArray("POST") << QStringLiteral("/reproductive-events")
        << QByteArray(R"({"animalId":"a1","eventType":"INSEMINATION","eventDate":"2024-03-05"})");
    // An explicit false for confirmed is sent, unlike in the previous row, where the key is
    // absent. The braces fill the optional values by position, so their order has to match the
    // keys from confirmed to calfEarTagNo.
    QTest::newRow("every value, in order")
        << Call([](ApiClient& a) {
               return a.reproduction().createReproductiveEvent(QStringLiteral("a1"), QStringLiteral("BIRTH"),
                                                QStringLiteral("2024-03-05"),
                                                {false, QStringLiteral("Holstein"), QStringLiteral("FEMALE"),
                                                 QStringLiteral("B-1"), QStringLiteral("TR 9")});
           })
        << QByteArray("POST") << QStringLiteral("/reproductive-events")
        << QByteArray(R"({"animalId":"a1","eventType":"BIRTH","eventDate":"2024-03-05","confirmed":false,)"
                      R"("semenBreed":"Holstein","calfGender":"FEMALE","calfAnimalNo":"B-1","calfEarTagNo":"TR 9"})");
    // Values left as empty braces produce no keys, so only the date and confirmed remain.
    QTest::newRow("update never sends type or animal") << Call([](ApiClient& a) {
        return a.reproduction().updateReproductiveEvent(QStringLiteral("e1"), QStringLiteral("2024-03-06"), {true, {}, {}, {}, {}});
    }) << QByteArray("PATCH") << QStringLiteral("/reproductive-events/e1")
                                                       << QByteArray(R"({"eventDate":"2024-03-06","confirmed":true})");
}

void CareRecordsTest::requests()
{
    QFETCH(Call, call);
    const StubRequest sent = sentBy(call);
    QTEST(sent.method, "method");
    QTEST(sent.path, "path");
    QTEST(sent.body, "body");
}

// Covers two ways to fail: a refusal by the server, and a successful status whose body cannot be
// decoded.
void CareRecordsTest::failuresReachTheCaller()
{
    HttpStub stub;
    stub.on("POST", "/vaccine-types", StubResponse::json(409, {{"message", "Bu ad zaten var."}}));
    stub.on("POST", "/vitamin-records/bulk", StubResponse::json(200, {{"targetCount", "çok"}}));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto created = runTask(api.care().createVaccineType(QStringLiteral("Şap"), 180, std::nullopt));
    // The server's message reaches the caller word for word behind the "Exception: " prefix.
    QCOMPARE(created.errorText(), QStringLiteral("Exception: Bu ad zaten var."));
    const auto bulk =
        runTask(api.care().bulkApplyVitamin(QStringLiteral("v"), QStringLiteral("2024-03-05"), QStringLiteral("ALL")));
    QVERIFY(bulk.failedWith<DecodeError>());
}

void CareRecordsTest::targetGroupsInOrder()
{
    QStringList codes, names;
    for (const TargetGroup& g : targetGroups()) {
        codes << g.code;
        names << g.label;
    }
    // The order is part of the contract. Index 5 below is HEIFERS and the last entry is FATTENING,
    // so the two labels also show that codes and labels stay paired.
    QCOMPARE(codes, QStringList({"ALL", "FEMALES", "MALES", "BREEDING_COWS", "CALVES", "HEIFERS", "FATTENING"}));
    QCOMPARE(names.at(5), QStringLiteral("Sadece düveler"));
    QCOMPARE(names.last(), QStringLiteral("Sadece besi hayvanları"));
}

// Supplies a main() with a core application and no GUI. The .moc include after it is needed
// because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CareRecordsTest)
#include "test_care_records.moc"
