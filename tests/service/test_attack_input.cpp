// Input an attacker or a broken client sends: births moved into the future, query texts that are not
// plain text, dates with a tail, repeated JSON keys, amounts far out of range; and the reminders of a
// farm with many due at once, read again and again and in parallel.
#include "checks.h"
#include "core/models/animal.h"
#include "core/models/user_notification.h"
#include "db/connection.h"

#include <QDate>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace koravel;
using namespace koravel::test;

namespace {

// Takes the local date anew at each call. With today at 2024-03-05, day(-10) gives "2024-02-24"
// and day(0) gives "2024-03-05".
std::string day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString(); }
// The reply must hold a text under "id": a const lookup adds no missing key, and get throws when
// the value is not a string.
std::string idOf(const json& j) { return j["id"].get<std::string>(); }

// The answer is a 400 with exactly this message, naming `field` under "field" (or no field when empty).
void expectRefusal(const Reply& r, const std::string& message, const std::string& field)
{
    EXPECT_ERROR(r, 400, "");
    // Both sides become QString so that a failed comparison prints the two texts. A failed
    // QCOMPARE returns from this helper only, so the caller carries on after it.
    QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()), QString::fromStdString(message));
    // Checks both directions: a reply that names a field where none is expected fails just like
    // one that leaves out an expected one.
    QCOMPARE(r.body.contains("field"), !field.empty());
    if (!field.empty())
        QCOMPARE(QString::fromStdString(r.body["field"].get<std::string>()), QString::fromStdString(field));
}

}  // namespace

// One service process serves all tests of the class. Tests that do not care what else is stored
// share the farm behind _api; those that count animals or reminders make their own with _newFarm,
// so that rows from other tests cannot shift their totals. Each function ending in _data fills the
// table for the test of the same name, which QtTest then runs once per row, so whatever a row
// stores is still there for the next one.
class TestAttackInput : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Held by pointer because the client needs the port, which is asked for only once initTestCase
    // has started the service.
    std::unique_ptr<Api> _api;

    // Registers a further farm on the running service and returns a client that holds its token.
    // It asks _svc for the port, so it can be called only after initTestCase.
    Api _newFarm(const std::string& tag)
    {
        // The registration goes out through the same client before it has a token; the token from
        // the answer is then used for the later calls.
        Api api(_svc.port());
        api.token = registerFarm(api, tag).accessToken;
        return api;
    }

private slots:
    // QtTest runs this before the first test, and a failed QVERIFY here keeps the tests from
    // running at all. The service has to be up before its port is read and the shared farm is
    // registered.
    void initTestCase()
    {
        QVERIFY(_svc.start({"--quiet"}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "attack").accessToken;
    }

    // ---- a birth moved into the future ----

    void birthMovedByPatch_data()
    {
        QTest::addColumn<bool>("withCalf");
        QTest::addColumn<int>("newOffset");  // days from today
        QTest::addColumn<int>("status");
        // The rows with a calf close in on the limit from both sides: tomorrow (1) is refused and
        // today (0) is accepted.
        QTest::newRow("calf registered, moved after today") << true << 5 << 400;
        QTest::newRow("calf registered, moved to tomorrow") << true << 1 << 400;
        QTest::newRow("calf registered, moved to today") << true << 0 << 200;
        QTest::newRow("calf registered, moved earlier") << true << -3 << 200;
        // Like POST: a birth alone may be planned ahead; only a calf cannot be born in the future.
        QTest::newRow("no calf, moved after today") << false << 5 << 200;
    }
    void birthMovedByPatch()
    {
        QFETCH(bool, withCalf);
        QFETCH(int, newOffset);
        QFETCH(int, status);
        // Rows share one farm, so each run needs its own numbers: the first row uses ANNE-1, BUZ-1
        // and TRBUZ-1, the second ANNE-2, BUZ-2 and TRBUZ-2. Being static, the counter lives on
        // between the runs.
        static int serial = 0;
        const std::string n = std::to_string(++serial);
        // Born 1200 days ago, long before the earliest birth date in this test, which is ten days
        // ago.
        const std::string cow =
            idOf(createAnimal(*_api, "ANNE-" + n, {{"gender", "FEMALE"}, {"birthDate", day(-1200)}}));
        json birth = {{"animalId", cow}, {"eventType", "BIRTH"}, {"eventDate", day(-10)}};
        // Without these three fields the birth is recorded alone, which is the case of the last
        // row.
        if (withCalf) {
            birth["calfAnimalNo"] = "BUZ-" + n;
            birth["calfEarTagNo"] = "TRBUZ-" + n;
            birth["calfGender"] = "FEMALE";
        }
        auto event = _api->post("/reproductive-events", birth);
        EXPECT_STATUS(event, 201);
        const std::string eventId = idOf(event.body);

        auto patched = _api->patch("/reproductive-events/" + eventId, {{"eventDate", day(newOffset)}});
        // A refused change must leave the old day in place. Offset 5 with a calf expects 400 and
        // so day(-10); offset -3 expects 200 and so day(-3).
        const std::string expectedDay = status == 200 ? day(newOffset) : day(-10);
        if (status == 400) {
            expectRefusal(
                patched,
                "\"eventDate\" alanı bugünden sonraki bir tarih olamaz: bu doğumla kaydedilen buzağı bugünden "
                "sonra doğmuş olamaz.",
                "eventDate");
        } else {
            EXPECT_STATUS(patched, 200);
        }
        // The event and its calf keep the day they had, or move together.
        auto history = _api->get("/reproductive-events", {{"animalId", cow}});
        EXPECT_STATUS(history, 200);
        // The change must edit the one event of this cow, not add a second.
        QCOMPARE(history.body.size(), size_t(1));
        QCOMPARE(history.body[0]["eventDate"].get<std::string>(), expectedDay);
        if (withCalf) {
            // The calf is read through its own path, since its birth date is stored apart from the
            // event's and could stay behind. The conversion to a text throws if the event names no
            // calf.
            const std::string calfId = history.body[0]["calfAnimalId"];
            auto calf = _api->get("/animals/" + calfId);
            EXPECT_STATUS(calf, 200);
            QCOMPARE(calf.body["birthDate"].get<std::string>(), expectedDay);
        }
    }

    // ---- query texts ----

    void queryTexts_data()
    {
        QTest::addColumn<QString>("path");
        // Key, value and format are byte arrays because a QString would replace bytes that are not
        // valid UTF-8 before they could be sent.
        QTest::addColumn<QByteArray>("format");  // the export's format, or empty
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");  // bytes, percent-encoded when sent
        QTest::addColumn<QString>("message");   // empty: answered (200)
        const QString notUtf8 = "\"search\" parametresi geçerli bir UTF-8 metni olmalı.";
        const QString invisible = "\"search\" parametresi görünmeyen ya da yazı yönünü değiştiren karakter içeremez.";
        // The byte 0xFF occurs nowhere in valid UTF-8, so the plain letters before it must not be
        // enough to let the text through.
        QTest::newRow("xlsx export, invalid byte") << "/reports/animals/export" << QByteArray("xlsx")
                                                   << QByteArray("search") << QByteArray("inek\xff") << notUtf8;
        // 0xC3 opens a two-byte character, but the text ends before the second byte.
        QTest::newRow("xlsx export, cut sequence")
            << "/reports/animals/export" << QByteArray("xlsx") << QByteArray("search") << QByteArray("\xc3") << notUtf8;
        // These two bytes carry the bits of 0x2F, a slash, in a longer form than needed. UTF-8
        // forbids that, as the same character would otherwise have two spellings.
        QTest::newRow("xlsx export, overlong slash") << "/reports/animals/export" << QByteArray("xlsx")
                                                     << QByteArray("search") << QByteArray("\xc0\xaf") << notUtf8;
        // The bytes would decode to U+D800, half of a UTF-16 pair and not a character of its own.
        QTest::newRow("xlsx export, surrogate") << "/reports/animals/export" << QByteArray("xlsx")
                                                << QByteArray("search") << QByteArray("\xed\xa0\x80") << notUtf8;
        // The bytes would decode to 0x110000, one past the last Unicode code point, 0x10FFFF.
        QTest::newRow("pdf export, past Unicode") << "/reports/animals/export" << QByteArray("pdf")
                                                  << QByteArray("search") << QByteArray("\xf4\x90\x80\x80") << notUtf8;
        // From here on some texts are valid UTF-8 and are refused for their characters instead.
        // This one holds U+202E, which makes the letters after it display from right to left.
        QTest::newRow("pdf export, right-to-left override")
            << "/reports/animals/export" << QByteArray("pdf") << QByteArray("search")
            << QByteArray("abc\xe2\x80\xaexlsx.exe") << invisible;
        // The literal is split because a hex escape takes in every hex digit that follows: in one
        // piece, the "e" of "ek" would become part of \x8b.
        QTest::newRow("xlsx export, zero-width space")
            << "/reports/animals/export" << QByteArray("xlsx") << QByteArray("search")
            << QByteArray("in\xe2\x80\x8b"
                          "ek")
            << invisible;
        // 0x1B is the escape control character, which begins terminal colour codes such as this
        // one.
        QTest::newRow("report list, escape code")
            << "/reports/animals" << QByteArray() << QByteArray("search") << QByteArray("\x1b[31m") << invisible;
        QTest::newRow("animal list, line break")
            << "/animals" << QByteArray() << QByteArray("search") << QByteArray("a\nb") << invisible;
        QTest::newRow("animal list, invalid byte")
            << "/animals" << QByteArray() << QByteArray("search") << QByteArray("\xfe") << notUtf8;
        // Uses another parameter than "search", so the message and the field have to follow the
        // name that was sent.
        QTest::newRow("category, bidi mark")
            << "/animals" << QByteArray() << QByteArray("category") << QByteArray("CALF\xe2\x80\x8f")
            << "\"category\" parametresi görünmeyen ya da yazı yönünü değiştiren karakter içeremez.";
        // 0x80 can only continue a character, and here nothing opens one. The value is refused as
        // a text, not answered as an animal that does not exist.
        QTest::newRow("care list, invalid byte")
            << "/vaccine-records" << QByteArray() << QByteArray("animalId") << QByteArray("\x80")
            << "\"animalId\" parametresi geçerli bir UTF-8 metni olmalı.";
        // Letters outside ASCII are valid and must get through. Without these two rows, a service
        // that refused every byte above 0x7F would pass the table.
        QTest::newRow("xlsx export, Turkish letters")
            << "/reports/animals/export" << QByteArray("xlsx") << QByteArray("search")
            << QByteArray("İnek Çiğdem ğüşıöç") << QString();
        QTest::newRow("pdf export, Turkish letters") << "/reports/animals/export" << QByteArray("pdf")
                                                     << QByteArray("search") << QByteArray("Şükrü") << QString();
    }
    void queryTexts()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, message);
        std::map<std::string, std::string> query{{key.toStdString(), value.toStdString()}};
        // Only the export rows have a format; for the lists the parameter is left out altogether,
        // not sent empty.
        if (!format.isEmpty()) query["format"] = format.toStdString();
        auto r = _api->get(path.toStdString(), query);
        if (message.isEmpty()) {
            EXPECT_STATUS(r, 200);
            // The rows that are answered are exports, whose content is not JSON, so the raw bytes
            // are looked at and not the parsed body.
            QVERIFY(!r.raw.empty());
        } else {
            // The parameter's own name is expected under "field", so the table needs no extra
            // column for it.
            expectRefusal(r, message.toStdString(), key.toStdString());
        }
    }

    void searchIsReadInItsComposedForm()
    {
        Api api = _newFarm("nfc");
        createAnimal(api, "ÜNAL-1");
        // The second animal shows that the search really filters: without it, a search that was
        // ignored would also give a total of 1. The query is written "Ünal" and the stored number
        // "ÜNAL-1", so the match must overlook case as well as the way the Ü is composed.
        createAnimal(api, "OSMAN-2");
        // "U" + combining diaeresis: the same name as it is stored, written another way.
        auto r = api.get("/animals", {{"search", "U\xcc\x88nal"}});
        EXPECT_STATUS(r, 200);
        READ_RECORD(found, AnimalPage::fromJson, r.body);
        QCOMPARE(found.total, 1);
        // value(0) gives a default record when the list is empty, so a search without a hit fails
        // the comparison instead of reading past the end.
        QCOMPARE(found.data.value(0).animalNo, QString("ÜNAL-1"));
    }

    // ---- dates ----

    void datesAreExactlyADay_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");  // GET: the query as a JSON object of texts
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString animalDay = "\"birthDate\" alanı YYYY-AA-GG biçiminde geçerli bir tarih olmalı.";
        QTest::newRow("birth date, junk after T")
            << "POST"
            << "/animals" << QByteArray(R"({"animalNo":"T1","earTagNo":"TT1","birthDate":"2024-01-01Tjunk"})")
            << "birthDate" << animalDay;
        // Even a correct ISO date-time is refused: the field takes the ten characters of a day and
        // nothing after them, so no time or zone is dropped in silence.
        QTest::newRow("birth date, a full date-time")
            << "POST"
            << "/animals" << QByteArray(R"({"animalNo":"T2","earTagNo":"TT2","birthDate":"2024-01-01T00:00:00Z"})")
            << "birthDate" << animalDay;
        QTest::newRow("birth date, trailing blank")
            << "POST"
            << "/animals" << QByteArray(R"({"animalNo":"T3","earTagNo":"TT3","birthDate":"2024-01-01 "})")
            << "birthDate" << animalDay;
        QTest::newRow("birth date, T alone")
            << "POST"
            << "/animals" << QByteArray(R"({"animalNo":"T4","earTagNo":"TT4","birthDate":"2024-01-01T"})")
            << "birthDate" << animalDay;
        // The animalId is just "x", yet the expected answer is about the date, so the date has to
        // be refused before the animal is looked up.
        QTest::newRow("event date, junk after T")
            << "POST"
            << "/reproductive-events"
            << QByteArray(R"({"animalId":"x","eventType":"INSEMINATION","eventDate":"2024-01-01Tjunk"})") << "eventDate"
            << "\"eventDate\" alanı YYYY-AA-GG biçiminde geçerli bir tarih olmalı.";
        QTest::newRow("milk day, junk after T")
            << "POST"
            << "/finance/milk-yield" << QByteArray(R"({"date":"2024-01-01Tjunk","liters":10,"pricePerLiter":20})")
            << "date"
            << "\"date\" alanı YYYY-AA-GG biçiminde geçerli bir tarih olmalı.";
        // A query parameter has its own message, which also gives the allowed years, 2000 to 2100.
        // The numbers are quoted here because the test reads every query value as a text.
        QTest::newRow("preview query, junk after T")
            << "GET"
            << "/finance/milk-yield/economics-preview"
            << QByteArray(R"({"date":"2024-01-01Tjunk","liters":"10","pricePerLiter":"20"})") << "date"
            << "\"date\" parametresi 2000 ile 2100 yılları arasında YYYY-AA-GG biçiminde bir tarih olmalı.";
        QTest::newRow("preview query, a full date-time")
            << "GET"
            << "/finance/milk-yield/economics-preview"
            << QByteArray(R"({"date":"2024-01-01T10:00:00Z","liters":"10","pricePerLiter":"20"})") << "date"
            << "\"date\" parametresi 2000 ile 2100 yılları arasında YYYY-AA-GG biçiminde bir tarih olmalı.";
    }
    void datesAreExactlyADay()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Reply r;
        if (method == "GET") {
            const json query = json::parse(body.toStdString());
            std::map<std::string, std::string> q;
            // get throws on a value that is not a text, so a GET row must quote its numbers, as in
            // "liters":"10".
            for (const auto& [k, v] : query.items()) q[k] = v.get<std::string>();
            r = _api->get(path.toStdString(), q);
        } else {
            // The body goes out exactly as the row spells it, without being parsed and written
            // again.
            r = _api->postRaw(path.toStdString(), body.toStdString());
        }
        expectRefusal(r, message.toStdString(), field.toStdString());
    }

    // The counterpart of the refusals above: the same day without a tail must pass on both paths.
    // Otherwise those rows could also be met by a service that accepts no date at all.
    void aPlainDayIsStillAccepted()
    {
        auto r = _api->post("/animals", {{"animalNo", "GUN-1"}, {"earTagNo", "TRGUN-1"}, {"birthDate", "2024-01-01"}});
        EXPECT_STATUS(r, 201);
        QCOMPARE(r.body["birthDate"].get<std::string>(), std::string("2024-01-01"));
        auto preview = _api->get("/finance/milk-yield/economics-preview",
                                 {{"date", "2024-01-01"}, {"liters", "10"}, {"pricePerLiter", "20"}});
        EXPECT_STATUS(preview, 200);
    }

    // ---- repeated JSON keys ----

    void repeatedKeys_data()
    {
        // Kept as raw text because a json object holds each key once: built that way, the
        // repetition would be gone before it was sent.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");  // empty: accepted (201)
        QTest::addColumn<QString>("field");
        QTest::newRow("top level") << QByteArray(R"({"animalNo":"K1","earTagNo":"TRK1","animalNo":"K2"})")
                                   << "\"animalNo\" alanı istek gövdesinde birden fazla kez yazılmış."
                                   << "animalNo";
        QTest::newRow("top level, written with an escape")
            << QByteArray(R"({"animalNo":"K3","earTagNo":"TRK3","anim\u0061lNo":"K4"})")
            << "\"animalNo\" alanı istek gövdesinde birden fazla kez yazılmış."
            << "animalNo";
        // If the first value were checked and the last one stored, "ERKEK" would slip in behind
        // the accepted "FEMALE". Refusing the repetition leaves no choice between the two.
        QTest::newRow("top level, the checked value first")
            << QByteArray(R"({"animalNo":"K5","earTagNo":"TRK5","gender":"FEMALE","gender":"ERKEK"})")
            << "\"gender\" alanı istek gövdesinde birden fazla kez yazılmış."
            << "gender";
        // Deeper repetitions are refused as well. The message names the key, but the reply has no
        // "field", which here is given only for a key at the top level.
        QTest::newRow("nested object") << QByteArray(
                                              R"({"animalNo":"K6","earTagNo":"TRK6","ek":{"a":1,"b":{"c":1,"c":2}}})")
                                       << "\"c\" alanı istek gövdesinde birden fazla kez yazılmış."
                                       << "";
        QTest::newRow("object in an array")
            << QByteArray(R"({"animalNo":"K7","earTagNo":"TRK7","ek":[1,{"a":1,"a":1}]})")
            << "\"a\" alanı istek gövdesinde birden fazla kez yazılmış."
            << "";
        // The repeated key is U+202E, which would disturb the display of the message, so the
        // expected text leaves the key out. The body is an ordinary literal because a raw one
        // would keep \xe2 as four plain characters.
        QTest::newRow("an unshowable key")
            << QByteArray("{\"animalNo\":\"K8\",\"earTagNo\":\"TRK8\",\"\xe2\x80\xae\":1,"
                          "\"\xe2\x80\xae\":2}")
            << "İstek gövdesinde aynı alan birden fazla kez yazılmış."
            << "";
        // The same name in different objects is no repetition.
        QTest::newRow("same key in sibling and nested objects")
            << QByteArray(
                   R"({"animalNo":"K9","earTagNo":"TRK9","ek":[{"animalNo":1},{"animalNo":2}],"ic":{"ic":{"ic":1}}})")
            << ""
            << "";
    }
    void repeatedKeys()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // Made once, at the first row, and shared by the later ones, so the animal numbers K1 to
        // K9 must not clash between rows that store something.
        static Api api = _newFarm("keys");
        // Read anew for each row, so the check does not depend on what earlier rows have stored.
        const int before = api.get("/animals").body["total"].get<int>();
        // postRaw is needed here: it sends the row's text with the repeated key still in it.
        auto r = api.postRaw("/animals", body.toStdString());
        if (message.isEmpty()) {
            EXPECT_STATUS(r, 201);
            QCOMPARE(api.get("/animals").body["total"].get<int>(), before + 1);
        } else {
            expectRefusal(r, message.toStdString(), field.toStdString());
            QCOMPARE(api.get("/animals").body["total"].get<int>(), before);  // nothing stored
        }
    }

    // ---- amounts out of range ----

    void amountsOutOfRange_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");  // GET: the query as a JSON object of texts
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // Several rows share this text: however an oversized amount is written, the answer is the
        // same limit of one thousand million.
        const QString atMost = "\"amount\" alanı en fazla 1000000000 olabilir.";
        QTest::newRow("1e15 as a number")
            << "POST"
            << "/finance/expenses" << QByteArray(R"({"categoryId":"x","amount":1e15,"expenseDate":"2024-01-01"})")
            << "amount" << atMost;
        QTest::newRow("1e15 as a text") << "POST"
                                        << "/finance/expenses"
                                        << QByteArray(
                                               R"({"categoryId":"x","amount":"1e15","expenseDate":"2024-01-01"})")
                                        << "amount" << atMost;
        // The exponent is far beyond the range of a double, which ends near 1.8e308. The amount
        // must still get the ordinary limit message, not fail as something unreadable.
        QTest::newRow("a huge exponent") << "POST"
                                         << "/finance/expenses"
                                         << QByteArray(
                                                R"({"categoryId":"x","amount":"1e999999","expenseDate":"2024-01-01"})")
                                         << "amount" << atMost;
        // Breaks two rules at once, being too large and having three decimals; the size is the one
        // to be reported.
        QTest::newRow("huge and with decimals")
            << "POST"
            << "/finance/expenses"
            << QByteArray(R"({"categoryId":"x","amount":"12345678901234567890.125","expenseDate":"2024-01-01"})")
            << "amount" << atMost;
        // Two decimals are allowed, so only the size can be the reason for this refusal.
        QTest::newRow("just above the largest kept amount")
            << "POST"
            << "/finance/expenses"
            << QByteArray(R"({"categoryId":"x","amount":"10000000000000.01","expenseDate":"2024-01-01"})") << "amount"
            << atMost;
        // For a negative amount the sign is reported, although its magnitude is also out of range.
        QTest::newRow("far below zero, must be positive")
            << "POST"
            << "/finance/expenses" << QByteArray(R"({"categoryId":"x","amount":-1e20,"expenseDate":"2024-01-01"})")
            << "amount"
            << "\"amount\" alanı sıfırdan büyük olmalı.";
        // An opening balance may be zero, so its message forbids only negative values, whereas an
        // expense must be above zero.
        QTest::newRow("far below zero, must not be negative")
            << "POST"
            << "/finance/debts" << QByteArray(R"({"name":"Borç","openingBalance":"-1e15"})") << "openingBalance"
            << "\"openingBalance\" alanı negatif olamaz.";
        QTest::newRow("three decimals stays a decimals problem")
            << "POST"
            << "/finance/expenses" << QByteArray(R"({"categoryId":"x","amount":"1.005","expenseDate":"2024-01-01"})")
            << "amount"
            << "\"amount\" alanı en fazla 2 ondalık basamaklı bir sayı olmalı.";
        // Read as a double this would become 0 and be answered as not positive. The expected
        // message shows that the value must be judged by its decimals.
        QTest::newRow("a tiny amount stays a decimals problem")
            << "POST"
            << "/finance/expenses" << QByteArray(R"({"categoryId":"x","amount":"1e-99999","expenseDate":"2024-01-01"})")
            << "amount"
            << "\"amount\" alanı en fazla 2 ondalık basamaklı bir sayı olmalı.";
        QTest::newRow("preview litres 1e15")
            << "GET"
            << "/finance/milk-yield/economics-preview"
            << QByteArray(R"({"date":"2024-01-01","liters":"1e15","pricePerLiter":"20"})") << "liters"
            << "\"liters\" parametresi çok büyük.";
        // The sign comes before the size for query parameters too.
        QTest::newRow("preview price far below zero")
            << "GET"
            << "/finance/milk-yield/economics-preview"
            << QByteArray(R"({"date":"2024-01-01","liters":"10","pricePerLiter":"-1e30"})") << "pricePerLiter"
            << "\"pricePerLiter\" parametresi sıfırdan büyük olmalı.";
    }
    void amountsOutOfRange()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Reply r;
        if (method == "GET") {
            const json query = json::parse(body.toStdString());
            std::map<std::string, std::string> q;
            for (const auto& [k, v] : query.items()) q[k] = v.get<std::string>();
            r = _api->get(path.toStdString(), q);
        } else {
            r = _api->postRaw(path.toStdString(), body.toStdString());
        }
        expectRefusal(r, message.toStdString(), field.toStdString());
    }

    // The accepted side of the limit: exactly 1000000000 is stored, and the answer gives it back
    // as a text with two decimals.
    void theLargestKeptAmountIsAccepted()
    {
        auto categories = _api->get("/finance/expense-categories");
        EXPECT_STATUS(categories, 200);
        // A real category is needed, since this expense must pass all checks. The test creates
        // none and relies on the farm having at least one already.
        const std::string category = idOf(categories.body[0]);
        auto r = _api->post("/finance/expenses",
                            {{"categoryId", category}, {"amount", "1000000000"}, {"expenseDate", day(-1)}});
        EXPECT_STATUS(r, 201);
        QCOMPARE(r.body["amount"].get<std::string>(), std::string("1000000000.00"));
    }

    // ---- many reminders at once ----

    // A farm with more due reminders than one write raises: every reader, alone or in parallel, sees each
    // reminder once, and what the farmer marked read stays read.
    void manyDueRemindersAreRaisedOnce()
    {
        // More than two pages of the 100 requested below, so one page cannot show them all and the
        // complete check has to ask the database.
        constexpr int kCows = 230;
        Api api = _newFarm("many-reminders");
        for (int i = 1; i <= kCows; ++i) {
            const std::string no = std::to_string(i);
            createAnimal(api, no, {{"gender", "FEMALE"}, {"birthDate", day(-1500)}, {"earTagNo", "TRN" + no}});
        }
        // Given 27 days ago with an interval of 30, the next dose is due in 3 days. That lies
        // within the 5 days of advance notice, so every cow has a reminder waiting.
        auto type = api.post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 30}, {"reminderIntervalDays", 5}});
        EXPECT_STATUS(type, 201);
        auto bulk = api.post("/vaccine-records/bulk",
                             {{"vaccineTypeId", idOf(type.body)}, {"givenDate", day(-27)}, {"target", "ALL"}});
        EXPECT_STATUS(bulk, 200);
        // One care record per cow. The later counts build on this, so a shortfall has to show here
        // and not as a missing reminder.
        QCOMPARE(bulk.body["createdCount"].get<int>(), kCows);

        // Six readers at once, three reads each, the first ones racing to raise the reminders.
        std::atomic<int> wrongCount{0}, failed{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 6; ++t) {
            // The threads only count, and the comparisons wait until they have joined: a QCOMPARE
            // in here would return from the lambda alone. They hold references to api and the
            // counters, so they must be joined before those go out of scope.
            readers.emplace_back([&] {
                for (int k = 0; k < 3; ++k) {
                    auto r = api.get("/notifications", {{"limit", "100"}});
                    // The body is read only after a 200, as another answer need not hold
                    // "unreadCount".
                    if (r.status != 200)
                        ++failed;
                    else if (r.body["unreadCount"].get<int>() != kCows)
                        ++wrongCount;
                }
            });
        }
        for (auto& t : readers) t.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(wrongCount.load(), 0);

        auto first = api.get("/notifications", {{"limit", "100"}});
        EXPECT_STATUS(first, 200);
        READ_RECORD(page, NotificationList::fromJson, first.body);
        QCOMPARE(page.items.size(), qsizetype(100));
        // Each care record has exactly one reminder (the database holds every one, not only a page).
        {
            // Opens the database the service is still using. The braces close the statement and
            // the connection before the next requests go out.
            koravel::db::Connection db(_svc.database().toStdString());
            // The three counts tell the possible faults apart. If one record had two reminders,
            // count(*) would be 231 while the distinct references stayed at 230. The join keeps
            // only records of this vaccine type, so the rows of other tests stay out.
            auto st = db.prepare("SELECT count(*), count(DISTINCT n.reference_id), count(DISTINCT n.id) "
                                 "FROM notifications n JOIN care_records r ON r.id = n.reference_id "
                                 "WHERE r.type_id = :type_id");
            st.bind("type_id", idOf(type.body));
            QVERIFY(st.step());
            QCOMPARE(st.integer(0), std::int64_t(kCows));
            QCOMPARE(st.integer(1), std::int64_t(kCows));
            QCOMPARE(st.integer(2), std::int64_t(kCows));
        }
        std::set<std::string> animals;
        for (const auto& n : page.items) {
            QCOMPARE(n.type, QString("VACCINE_DUE"));
            QVERIFY(n.animalId);
            // insert reports false for an animal already seen. With one record per cow, no cow may
            // appear twice on the page; the line before makes sure there is an id to read.
            QVERIFY(animals.insert(n.animalId->toStdString()).second);
        }

        // Marks survive later reads, parallel ones included.
        std::vector<std::string> marked;
        for (int i = 0; i < 10; ++i) {
            // Takes the ids from the page read earlier, before anything was marked; they are kept
            // to recognise the same reminders later.
            marked.push_back(idOf(first.body["notifications"][static_cast<size_t>(i)]));
            EXPECT_STATUS(api.post("/notifications/" + marked.back() + "/read"), 204);
        }
        std::vector<std::thread> again;
        std::atomic<int> wrongAfterMarks{0};
        for (int t = 0; t < 4; ++t) {
            again.emplace_back([&] {
                auto r = api.get("/notifications", {{"limit", "20"}});
                // 230 less the 10 marked leaves 220 unread, whatever the smaller limit of 20.
                if (r.status != 200 || r.body["unreadCount"].get<int>() != kCows - 10) ++wrongAfterMarks;
            });
        }
        for (auto& t : again) t.join();
        QCOMPARE(wrongAfterMarks.load(), 0);
        auto afterMarks = api.get("/notifications", {{"limit", "100"}});
        QCOMPARE(afterMarks.body["unreadCount"].get<int>(), kCows - 10);
        for (const auto& n : afterMarks.body["notifications"]) {
            // Checks both ways: a marked reminder must have a read time and an unmarked one must
            // not. It holds whichever of the marked ones are on this page.
            const bool wasMarked = std::find(marked.begin(), marked.end(), idOf(n)) != marked.end();
            QCOMPARE(n["readAt"].is_string(), wasMarked);
        }

        // After "read all", only a reminder that falls due later is unread; the read ones are not raised again.
        EXPECT_STATUS(api.post("/notifications/read-all"), 204);
        // Given 88 days ago with an interval of 90, this dose is due in 2 days, so exactly one new
        // reminder is expected.
        auto vitamin = api.post("/vitamin-types", {{"name", "AD3E"}, {"intervalDays", 90}});
        EXPECT_STATUS(vitamin, 201);
        // This cow already has a vaccine reminder that is now read, and it must not hold back the
        // one for the vitamin.
        const std::string cow = first.body["notifications"][0]["animalId"];
        EXPECT_STATUS(api.post("/vitamin-records",
                               {{"animalId", cow}, {"vitaminTypeId", idOf(vitamin.body)}, {"givenDate", day(-88)}}),
                      201);
        // The first read raises the reminder and the second finds it there; both must give the
        // same answer, with no second copy.
        for (int k = 0; k < 2; ++k) {
            auto r = api.get("/notifications", {{"limit", "5"}});
            EXPECT_STATUS(r, 200);
            QCOMPARE(r.body["unreadCount"].get<int>(), 1);
            QCOMPARE(r.body["notifications"][0]["type"].get<std::string>(), std::string("VITAMIN_DUE"));
            QVERIFY(r.body["notifications"][0]["readAt"].is_null());
            // The unread reminder comes first and an older one, still marked as read, follows it.
            QVERIFY(r.body["notifications"][1]["readAt"].is_string());
        }
    }

    // A reminder whose record goes away before the farm reads is never raised, and one raised goes with it.
    void deletedRecordsRaiseNothing()
    {
        Api api = _newFarm("deleted-reminders");
        const std::string cow =
            idOf(createAnimal(api, "S1", {{"gender", "FEMALE"}, {"birthDate", day(-1500)}, {"earTagNo", "TRS1"}}));
        auto type = api.post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 30}, {"reminderIntervalDays", 5}});
        // Due in 3 days and so within the notice of 5: this record would bring a reminder if it
        // were still there at the first read.
        auto gone = api.post("/vaccine-records",
                             {{"animalId", cow}, {"vaccineTypeId", idOf(type.body)}, {"givenDate", day(-27)}});
        EXPECT_STATUS(gone, 201);
        EXPECT_STATUS(api.del("/vaccine-records/" + idOf(gone.body)), 204);
        // The farm's first read of its notifications, after the deletion, so no reminder can have
        // been raised before it.
        auto none = api.get("/notifications");
        EXPECT_STATUS(none, 200);
        QCOMPARE(none.body["unreadCount"].get<int>(), 0);

        // Given 26 days ago and due in 4 days, again within the notice. This time the farm reads
        // before the record is deleted, so a reminder exists to be removed.
        auto kept = api.post("/vaccine-records",
                             {{"animalId", cow}, {"vaccineTypeId", idOf(type.body)}, {"givenDate", day(-26)}});
        EXPECT_STATUS(kept, 201);
        QCOMPARE(api.get("/notifications").body["unreadCount"].get<int>(), 1);
        EXPECT_STATUS(api.del("/vaccine-records/" + idOf(kept.body)), 204);
        auto after = api.get("/notifications");
        QCOMPARE(after.body["unreadCount"].get<int>(), 0);
        // The list must be empty too: a count of 0 alone would also fit a reminder that was merely
        // marked as read.
        QCOMPARE(after.body["notifications"].size(), size_t(0));
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc include after it is needed
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAttackInput)
#include "test_attack_input.moc"
