// Medicines and treatments: what is decoded, what the bodies and queries hold, and which path and
// method each operation uses.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/api/health_operations.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// Data-driven Qt tests push JSON through the medicine and treatment decoders, compare request
// bodies as exact text, and run the health operations against a local HttpStub to inspect the
// request that arrived. A method ending in _data fills a table, and Qt Test then calls the method
// of the same name without that suffix once per row, where QFETCH reads the columns by name and
// type. Columns holding a std::function or a json need the metatype declarations here. The two
// JSON samples serve the decoders and the stub's answers alike, so changing one affects both
// groups.
Q_DECLARE_METATYPE(std::function<QCoro::Task<>(ApiClient&)>)
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

using Call = std::function<QCoro::Task<>(ApiClient&)>;

// Has to stay decodable: the list test reads two copies from an array, and passes one bare to show
// that a single object is not taken for a list.
json medicineJson()
{
    return {{"id", "m1"}, {"name", "Penisilin"}, {"unit", "ml"}, {"milkWithdrawalDays", 3}, {"meatWithdrawalDays", 7}};
}

// The two ends are written out, not computed: 15 December plus 3 days is the 18th, plus 7 days the
// 22nd, in step with the day counts in medicineJson. treatmentDecoding compares against these same
// literals, so change both together.
json treatmentJson()
{
    return {{"id", "t1"},
            {"animalId", "a1"},
            {"medicineId", "m1"},
            {"medicineName", "Penisilin"},
            {"date", "2026-12-15"},
            {"dose", "10 ml"},
            {"note", nullptr},
            {"milkWithdrawalUntil", "2026-12-18"},
            {"meatWithdrawalUntil", "2026-12-22"}};
}

// Hides the result type, so that operations returning different values fit the one Call signature.
// An exception from the inner task still passes through the co_await and reaches runTask as a
// failure. The task is taken by value so that this coroutine's frame owns it while suspended.
template <typename T>
QCoro::Task<> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Medicine and date are fixed, so rows differ only in the two optional texts. The expected strings
// in bodies_data repeat "m1" and 2026-12-15 literally.
TreatmentInput treatmentInput(const QString& dose, const QString& note)
{
    return TreatmentInput{QStringLiteral("m1"), QDate(2026, 12, 15), dose, note};
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order. A
// _data slot must keep its partner's exact name plus the suffix, or the partner runs without a
// table and its QFETCH fails.
class HealthRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void medicineDecoding_data();
    void medicineDecoding();
    void treatmentDecoding_data();
    void treatmentDecoding();
    void listsMustBeArrays();
    void bodies_data();
    void bodies();
    void requests_data();
    void requests();
    void serviceTextBytesCountsComposedTrimmedUtf8_data();
    void serviceTextBytesCountsComposedTrimmedUtf8();
};

// The unit column matters only where fails is false; failing rows put an empty string there as
// filler. Bodies must be well-formed JSON, because json::parse reports broken syntax with its own
// exception rather than DecodeError.
void HealthRecordsTest::medicineDecoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("unit");
    QTest::newRow("with unit")
        << QByteArray(R"({"id":"m","name":"Penisilin","unit":"ml","milkWithdrawalDays":3,"meatWithdrawalDays":7})")
        << false << QStringLiteral("ml");
    // Zero is a valid number of days, and a null unit is valid too.
    QTest::newRow("null unit")
        << QByteArray(R"({"id":"m","name":"Iyot","unit":null,"milkWithdrawalDays":0,"meatWithdrawalDays":0})")
        << false << QString();
    QTest::newRow("missing days") << QByteArray(R"({"id":"m","name":"Iyot","milkWithdrawalDays":0})") << true
                                  << QString();
    // A fraction is refused, not cut down to 1.
    QTest::newRow("days as fraction")
        << QByteArray(R"({"id":"m","name":"Iyot","milkWithdrawalDays":1.5,"meatWithdrawalDays":0})") << true
        << QString();
    // Null means no unit, but a value of the wrong type is an error and is not treated as absent.
    QTest::newRow("unit as number")
        << QByteArray(R"({"id":"m","name":"Iyot","unit":5,"milkWithdrawalDays":0,"meatWithdrawalDays":0})") << true
        << QString();
}

// Checks both directions: a body that decodes although its row says fails stops at the first
// QVERIFY2, and a DecodeError on a valid row is reported in the catch. QVERIFY2 returns from the
// method instead of throwing, so its own failure never lands in that catch.
void HealthRecordsTest::medicineDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    QFETCH(QString, unit);
    try {
        const Medicine m = Medicine::fromJson(json::parse(body.toStdString()));
        QVERIFY2(!fails, "decoded what should fail");
        QCOMPARE(m.unit.value_or(QString()), unit);
        // Tells an absent unit from an empty one: a null wrongly decoded as "" would pass the
        // comparison above, since value_or gives an empty string either way, but has_value would
        // then be true.
        QCOMPARE(m.unit.has_value(), !unit.isEmpty());
    } catch (const DecodeError&) {
        QVERIFY2(fails, "refused a valid medicine");
    }
}

// Every variant is a copy of the full sample with a small change, so a refusal can be traced to
// that change.
void HealthRecordsTest::treatmentDecoding_data()
{
    QTest::addColumn<json>("body");
    QTest::addColumn<bool>("fails");
    // These three become null together because treatmentDecoding looks at milkWithdrawalUntil
    // alone to decide what to expect of all three.
    json nullEnds = treatmentJson();
    nullEnds["milkWithdrawalUntil"] = nullptr;
    nullEnds["meatWithdrawalUntil"] = nullptr;
    nullEnds["dose"] = nullptr;
    // 23:30 UTC is already 16 December at UTC+3, so a conversion to local time there would show up
    // as the wrong day.
    json dateTime = treatmentJson();
    dateTime["date"] = "2026-12-15T23:30:00Z";  // the calendar day written, never moved to local time
    json badEnd = treatmentJson();
    badEnd["milkWithdrawalUntil"] = "18.12.2026";
    // The medicineId is still present, so this shows that the id does not stand in for the name.
    json noMedicineName = treatmentJson();
    noMedicineName.erase("medicineName");
    QTest::newRow("full") << treatmentJson() << false;
    QTest::newRow("no ends, no dose") << nullEnds << false;
    QTest::newRow("date with a time") << dateTime << false;
    QTest::newRow("end not a day") << badEnd << true;
    QTest::newRow("no medicine name") << noMedicineName << true;
}

// Rows marked as failing never reach the comparisons. All valid rows share the date 15 December
// and a null note; only the ends and the dose depend on the row.
void HealthRecordsTest::treatmentDecoding()
{
    QFETCH(json, body);
    QFETCH(bool, fails);
    try {
        const Treatment t = Treatment::fromJson(body);
        QVERIFY2(!fails, "decoded what should fail");
        QCOMPARE(t.date, QDate(2026, 12, 15));
        QCOMPARE(t.note, std::nullopt);
        if (body["milkWithdrawalUntil"].is_null()) {
            QCOMPARE(t.milkWithdrawalUntil, std::nullopt);
            QCOMPARE(t.meatWithdrawalUntil, std::nullopt);
            QCOMPARE(t.dose, std::nullopt);
        } else {
            QCOMPARE(t.milkWithdrawalUntil, std::optional(QDate(2026, 12, 18)));
            QCOMPARE(t.meatWithdrawalUntil, std::optional(QDate(2026, 12, 22)));
            QCOMPARE(t.dose, std::optional(QStringLiteral("10 ml")));
        }
    } catch (const DecodeError&) {
        QVERIFY2(fails, "refused a valid treatment");
    }
}

// An empty array is a valid, empty list. A bare object and a list wrapped in "items" are both
// refused rather than unwrapped.
void HealthRecordsTest::listsMustBeArrays()
{
    QCOMPARE(Medicine::listFromJson(json::array({medicineJson(), medicineJson()})).size(), 2);
    QCOMPARE(Treatment::listFromJson(json::array()).size(), 0);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Medicine::listFromJson(medicineJson()));
    QVERIFY_THROWS_EXCEPTION(DecodeError, Treatment::listFromJson(json{{"items", json::array()}}));
}

// Bodies are compared as dumped text, so key order counts. The expected order, with "name" before
// "milkWithdrawalDays", is not alphabetical, whereas a plain nlohmann::json sorts its keys; the
// builders' result must therefore keep insertion order.
void HealthRecordsTest::bodies_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    const MedicineInput withUnit{QStringLiteral(" Penisilin "), QStringLiteral("ml"), 3, 7};
    // The unit is two blanks, which trim to empty. Creating then omits the key, while updating
    // sends null, so the same input yields two different bodies below.
    const MedicineInput noUnit{QStringLiteral("İyot"), QStringLiteral("  "), 0, 0};
    QTest::newRow("medicine created")
        << QString::fromStdString(medicineBody(withUnit, false).dump())
        << R"({"name":"Penisilin","unit":"ml","milkWithdrawalDays":3,"meatWithdrawalDays":7})";
    QTest::newRow("medicine created without a unit")
        << QString::fromStdString(medicineBody(noUnit, false).dump())
        << R"({"name":"İyot","milkWithdrawalDays":0,"meatWithdrawalDays":0})";
    QTest::newRow("medicine updated: an empty unit clears it")
        << QString::fromStdString(medicineBody(noUnit, true).dump())
        << R"({"name":"İyot","unit":null,"milkWithdrawalDays":0,"meatWithdrawalDays":0})";
    QTest::newRow("treatment created")
        << QString::fromStdString(treatmentBody(treatmentInput("10 ml", "sol arka bacak"), QStringLiteral("a1")).dump())
        << R"({"animalId":"a1","medicineId":"m1","date":"2026-12-15","dose":"10 ml","note":"sol arka bacak"})";
    QTest::newRow("treatment created without dose and note")
        << QString::fromStdString(treatmentBody(treatmentInput(" ", ""), QStringLiteral("a1")).dump())
        << R"({"animalId":"a1","medicineId":"m1","date":"2026-12-15"})";
    // Passing nullopt for the animal leaves animalId out and turns empty texts into null, where a
    // creation drops them.
    QTest::newRow("treatment updated: no animal, empty texts cleared")
        << QString::fromStdString(treatmentBody(treatmentInput("", ""), std::nullopt).dump())
        << R"({"medicineId":"m1","date":"2026-12-15","dose":null,"note":null})";
}

// The builders already ran while the table was filled, so only the finished texts meet here.
void HealthRecordsTest::bodies()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(body, expected);
}

// Each call is stored as a function of the client because the client can only be built once
// requests has a stub and its origin. An empty key column means the Idempotency-Key header is
// expected to be empty or absent.
void HealthRecordsTest::requests_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<json>("answer");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("key");  // a creation carries the form's key; nothing else has one
    const MedicineInput medicine{QStringLiteral("Penisilin"), QString(), 3, 7};
    QTest::newRow("list medicines") << Call([](ApiClient& api) { return drop(api.health().listMedicines()); })
                                    << json::array({medicineJson()}) << QByteArray("GET") << "/medicines"
                                    << QByteArray() << QByteArray();
    // The medicine is captured by copy, since the table outlives this method's locals.
    QTest::newRow("create medicine")
        << Call([medicine](ApiClient& api) { return drop(api.health().createMedicine(medicine, "k1")); })
        << medicineJson() << QByteArray("POST") << "/medicines" << QByteArray() << QByteArray("k1");
    QTest::newRow("update medicine")
        << Call([medicine](ApiClient& api) { return drop(api.health().updateMedicine("m1", medicine)); })
        << medicineJson() << QByteArray("PATCH") << "/medicines/m1" << QByteArray() << QByteArray();
    // A default json is null, which requests turns into a 204 with no content. Deletions already
    // return Task<>, so they need no drop.
    QTest::newRow("delete medicine") << Call([](ApiClient& api) { return api.health().deleteMedicine("m1"); })
                                     << json() << QByteArray("DELETE") << "/medicines/m1" << QByteArray() << QByteArray();
    // The blank in "a 1" must arrive as "+", and the query stays out of the compared path.
    QTest::newRow("list treatments") << Call([](ApiClient& api) { return drop(api.health().listTreatments("a 1")); })
                                     << json::array({treatmentJson()}) << QByteArray("GET") << "/treatments"
                                     << QByteArray("animalId=a+1") << QByteArray();
    QTest::newRow("create treatment")
        << Call([](ApiClient& api) {
               return drop(api.health().createTreatment("a1", treatmentInput("10 ml", ""), "k2"));
           })
        << treatmentJson() << QByteArray("POST") << "/treatments" << QByteArray() << QByteArray("k2");
    QTest::newRow("update treatment")
        << Call([](ApiClient& api) { return drop(api.health().updateTreatment("t1", treatmentInput("", ""))); })
        << treatmentJson() << QByteArray("PATCH") << "/treatments/t1" << QByteArray() << QByteArray();
    QTest::newRow("delete treatment") << Call([](ApiClient& api) { return api.health().deleteTreatment("t1"); })
                                      << json() << QByteArray("DELETE") << "/treatments/t1" << QByteArray() << QByteArray();
}

// Runs one stored call to its end, then compares what the stub recorded.
void HealthRecordsTest::requests()
{
    QFETCH(Call, call);
    QFETCH(json, answer);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, key);
    HttpStub stub;
    // Answers whatever method or path comes in, so a wrong one shows as a clear mismatch below
    // instead of a failed call.
    stub.setHandler([answer](const StubRequest&) {
        return std::optional(answer.is_null() ? StubResponse::text(204, "") : StubResponse::json(200, answer));
    });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(call(api));
    QVERIFY2(result.finished && !result.failed(), qPrintable(result.errorText()));
    // Rules out extra requests, and also guards first(), which must not be called on an empty
    // list.
    QCOMPARE(stub.requests().size(), 1);
    const StubRequest sent = stub.requests().first();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.path, path);
    QCOMPARE(sent.rawQuery, query);
    QCOMPARE(sent.header("Idempotency-Key"), key);
}

void HealthRecordsTest::serviceTextBytesCountsComposedTrimmedUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    // Seven or more characters go in, but only "10 ml" counts: the outer blanks are trimmed, the
    // inner one is kept.
    QTest::newRow("ascii, blanks around") << QStringLiteral("  10 ml ") << 5;
    QTest::newRow("Turkish letters take two") << QStringLiteral("şığ") << 6;
    // Uncomposed, this would be 1 byte for c plus 2 for the combining cedilla, so 3; composed to ç
    // it is 2.
    QTest::newRow("decomposed ç counts as composed") << QStringLiteral("c\u0327") << 2;
}

void HealthRecordsTest::serviceTextBytesCountsComposedTrimmedUtf8()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(serviceTextBytes(text), bytes);
}

// Supplies main with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(HealthRecordsTest)
#include "test_health_records.moc"
