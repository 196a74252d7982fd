// The shared strict reader and the request-body numbers.
#include <QTest>

#include "core/api/errors.h"
#include "core/json/record_reader.h"
#include "core/json/request_body.h"

using namespace koravel;
using nlohmann::json;

namespace {
// Chooses the reader method a row exercises. Every value has its own case in readsStrictly, so a
// new one needs a case there too, or nothing is read.
enum class Kind { Text, OptionalText, Integer, OptionalInteger, Boolean, Date, OptionalDate, Decimal };
}
// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(Kind)

class RecordReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsStrictly_data();
    void readsStrictly();
    void nestedObjectsAndLists();
    void typedNumber_data();
    void typedNumber();
};

// The rows share a few rules: a required value must be present and of the exact JSON type, an
// optional one may be absent or null, and a value of the wrong type is an error in both forms,
// never "not there".
void RecordReaderTest::readsStrictly_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("value");     // JSON text of the value under "k"; empty: key absent
    QTest::addColumn<QString>("expected");  // what was read, or "!" when the decoding fails
    QTest::newRow("text") << Kind::Text << R"("A-12")"
                          << "A-12";
    QTest::newRow("text missing") << Kind::Text << ""
                                  << "!";
    QTest::newRow("text null") << Kind::Text << "null"
                               << "!";
    // No conversion takes place: a number is not turned into text, just as the text "3" is not
    // accepted as an integer further down.
    QTest::newRow("text as number") << Kind::Text << "12"
                                    << "!";
    QTest::newRow("optional text absent") << Kind::OptionalText << ""
                                          << "<none>";
    QTest::newRow("optional text null") << Kind::OptionalText << "null"
                                        << "<none>";
    // Optional covers only absent and null. Reading a wrong type as none would hide a broken
    // answer.
    QTest::newRow("optional text of wrong type") << Kind::OptionalText << "true"
                                                 << "!";
    QTest::newRow("integer") << Kind::Integer << "3"
                             << "3";
    QTest::newRow("integer negative") << Kind::Integer << "-3"
                                      << "-3";
    // The JSON parser keeps 3.0 as a floating-point value, and the reader goes by that type even
    // though the value is whole.
    QTest::newRow("integer written as fraction") << Kind::Integer << "3.0"
                                                 << "!";
    QTest::newRow("integer as text") << Kind::Integer << R"("3")"
                                     << "!";
    QTest::newRow("optional integer null") << Kind::OptionalInteger << "null"
                                           << "<none>";
    QTest::newRow("optional integer fraction") << Kind::OptionalInteger << "2.5"
                                               << "!";
    QTest::newRow("boolean") << Kind::Boolean << "true"
                             << "true";
    QTest::newRow("boolean as number") << Kind::Boolean << "1"
                                       << "!";
    QTest::newRow("plain date") << Kind::Date << R"("2024-03-05")"
                                << "2024-03-05";
    // The day is taken as written, without conversion to local time. At an offset of +03:00 this
    // moment would already be 02:30 on 6 March.
    QTest::newRow("utc date-time keeps its day") << Kind::Date << R"("2024-03-05T23:30:00Z")"
                                                 << "2024-03-05";
    // The same rule from the other side: in UTC this moment is 22:00 on 4 March, but the written
    // day, the 5th, is kept.
    QTest::newRow("date-time with offset keeps its day") << Kind::Date << R"("2024-03-05T01:00:00.123+03:00")"
                                                         << "2024-03-05";
    // 2023 is not a leap year, so the text has the right shape but names no day.
    QTest::newRow("impossible date") << Kind::Date << R"("2023-02-29")"
                                     << "!";
    QTest::newRow("turkish form is not iso") << Kind::Date << R"("05.03.2024")"
                                             << "!";
    // The rest after the day has to be a proper time part; it is not simply cut off.
    QTest::newRow("date trailing junk") << Kind::Date << R"("2024-03-05xyz")"
                                        << "!";
    QTest::newRow("optional date absent") << Kind::OptionalDate << ""
                                          << "<none>";
    QTest::newRow("optional date broken") << Kind::OptionalDate << R"("yesterday")"
                                          << "!";
    // Text passes through untouched. Going through a number would lose the last zero and give
    // 12.5.
    QTest::newRow("decimal text stays text") << Kind::Decimal << R"("12.50")"
                                             << "12.50";
    QTest::newRow("decimal number") << Kind::Decimal << "12.5"
                                    << "12.5";
    QTest::newRow("decimal of wrong type") << Kind::Decimal << "[1]"
                                           << "!";
}

void RecordReaderTest::readsStrictly()
{
    QFETCH(Kind, kind);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Puts the row's JSON text under the one key "k": the value 3 becomes {"k":3}, and an empty
    // value gives an object without the key. The object is a named local, so it outlives the
    // reader made from it.
    const json object = value.isEmpty() ? json::object() : json::parse("{\"k\":" + value.toStdString() + "}");
    const RecordReader reader(object, QStringLiteral("Test"));
    // Turns any optional into the table's text form. The branches are chosen at compile time,
    // because QString::number would not compile for a QString or a QDate.
    const auto show = [](const auto& optional) -> QString {
        if (!optional) return QStringLiteral("<none>");
        if constexpr (std::is_same_v<std::decay_t<decltype(*optional)>, QDate>)
            return optional->toString(Qt::ISODate);
        else if constexpr (std::is_same_v<std::decay_t<decltype(*optional)>, QString>)
            return *optional;
        else
            return QString::number(*optional);
    };
    QString read;
    try {
        switch (kind) {
        case Kind::Text:
            read = reader.text("k");
            break;
        case Kind::OptionalText:
            read = show(reader.optionalText("k"));
            break;
        case Kind::Integer:
            read = QString::number(reader.integer("k"));
            break;
        case Kind::OptionalInteger:
            read = show(reader.optionalInteger("k"));
            break;
        case Kind::Boolean:
            read = reader.boolean("k") ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case Kind::Date:
            read = reader.date("k").toString(Qt::ISODate);
            break;
        case Kind::OptionalDate:
            read = show(reader.optionalDate("k"));
            break;
        case Kind::Decimal:
            read = reader.decimalText("k");
            break;
        }
    } catch (const DecodeError& e) {
        // A decoding error passes only in rows that expect "!". Otherwise the error's own text is
        // shown as the reason for the failure.
        QVERIFY2(expected == QLatin1String("!"), qPrintable(e.textForm()));
        // The message has to name the offending key in quotes, so that a bad answer can be traced
        // to its field.
        QVERIFY(e.textForm().contains(QLatin1String("\"k\"")));
        return;
    }
    // Also catches the opposite mistake: a value read where "!" was expected does not match.
    QCOMPARE(read, expected);
}

void RecordReaderTest::nestedObjectsAndLists()
{
    const json object = json::parse(R"({"calf":null,"items":[{"id":"a"},{"id":"b"}],"bad":[{"id":1}]})");
    const RecordReader reader(object, QStringLiteral("Test"));
    // A null object reads as an empty one, and the absent "total" in it then falls back to the
    // given 0.
    QCOMPARE(reader.objectOrEmpty("calf").integerOr("total", 0), 0);
    // Decodes one list element through a reader of its own, so the strict rules apply inside lists
    // as well.
    const auto id = [](const json& element) { return RecordReader(element, QStringLiteral("Item")).text("id"); };
    QCOMPARE(reader.list<QString>("items", id), (QList<QString>{"a", "b"}));
    QCOMPARE(reader.listOrEmpty<QString>("missing", id), QList<QString>{});
    QVERIFY_THROWS_EXCEPTION(DecodeError, reader.list<QString>("missing", id));
    // One bad element fails the whole list instead of being skipped: here the id is the number 1,
    // not text.
    QVERIFY_THROWS_EXCEPTION(DecodeError, reader.list<QString>("bad", id));
    QVERIFY_THROWS_EXCEPTION(DecodeError, reader.object("calf"));
    // The check for an object is made in the constructor, before any key is read.
    QVERIFY_THROWS_EXCEPTION(DecodeError, RecordReader(json::array(), QStringLiteral("Test")));
}

void RecordReaderTest::typedNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // JSON text, empty when refused
    // The number is sent as the user wrote it: a typed fraction stays a fraction in the JSON, so
    // 20,0 becomes 20.0 while 20 stays 20.
    QTest::newRow("comma fraction keeps .0") << "20,0"
                                             << "20.0";
    QTest::newRow("dot fraction") << "20.5"
                                  << "20.5";
    QTest::newRow("integer") << "20"
                             << "20";
    QTest::newRow("surrounding blanks") << " 7 "
                                        << "7";
    QTest::newRow("leading separator") << ",5"
                                       << "0.5";
    QTest::newRow("negative") << "-3,25"
                              << "-3.25";
    // A dot followed by exactly three digits is read as a thousands separator, giving 1500,
    // whereas the 20.5 above keeps its dot as a decimal point.
    QTest::newRow("thousands") << "1.500"
                               << "1500";
    // With both signs present the dot groups and the comma starts the fraction.
    QTest::newRow("thousands with a fraction") << "12.345,5"
                                               << "12345.5";
    // Valid as a JSON number, but refused as typed input.
    QTest::newRow("exponent") << "1e3"
                              << "";
    QTest::newRow("letters") << "on iki"
                             << "";
    QTest::newRow("two separators") << "1,2,3"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void RecordReaderTest::typedNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    // The qualification is needed because the test method of the same name hides the function
    // inside this class.
    const auto number = koravel::typedNumber(typed);
    // A refused input yields no number and thus a null QString, which compares equal to the empty
    // text in the table.
    QCOMPARE(number ? QString::fromStdString(number->dump()) : QString(), sent);
}

// No GUI is needed; these tests only call functions and wait for nothing.
QTEST_GUILESS_MAIN(RecordReaderTest)
#include "test_record_reader.moc"
