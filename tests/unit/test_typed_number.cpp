// Numbers as the farmer types them: the one reading behind every money, litre and percentage field.
#include <QtTest>

#include "core/typed_number.h"

using namespace koravel;

// Checks how typed text becomes a number, which complaint and echo a field gives for it, and how a
// stored value is written back for editing. Each test slot has a _data twin that fills a table; Qt
// Test runs the slot once per row and fetches the columns by name, so a name in QFETCH must match
// its addColumn. The tables hold the rules, the slots only compare.
class TypedNumberTest : public QObject {
    Q_OBJECT

private slots:
    void readings_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("plain");  // empty: not a number
        QTest::addColumn<int>("decimals");
        // Thousands: "." before groups of exactly three digits.
        QTest::newRow("thousands") << "1.500" << "1500" << 0;
        QTest::newRow("millions") << "1.500.000" << "1500000" << 0;
        QTest::newRow("thousands and comma") << "12.345,5" << "12345.5" << 1;
        // The same digits as the first row with the other separator: "1.500" is fifteen hundred,
        // "1,500" is one and a half with three decimals.
        QTest::newRow("comma decimal") << "1,500" << "1.500" << 3;
        QTest::newRow("comma two decimals") << "20,75" << "20.75" << 2;
        // Other dots keep their old meaning: a decimal point.
        QTest::newRow("dot decimal") << "20.75" << "20.75" << 2;
        QTest::newRow("four digits after the dot") << "1.5000" << "1.5000" << 4;
        // A group of three follows the dot, yet a whole part of 0 cannot lead a thousands group,
        // so the dot is a decimal point.
        QTest::newRow("zero before the dot") << "0.500" << "0.500" << 3;
        // Four digits before the dot are too many for a leading group, so this reads as 1234.567
        // and not as 1234567.
        QTest::newRow("long whole before the dot") << "1234.567" << "1234.567" << 3;
        QTest::newRow("leading comma") << ",5" << "0.5" << 1;
        // decimals counts the digits typed after the separator, not those in plain: "20.0" goes
        // with 0.
        QTest::newRow("trailing comma") << "20," << "20.0" << 0;
        QTest::newRow("blanks around") << "  7 " << "7" << 0;
        QTest::newRow("negative") << "-3,25" << "-3.25" << 2;
        // Refused.
        QTest::newRow("exponent") << "1e3" << "" << 0;
        QTest::newRow("two commas") << "1,2,3" << "" << 0;
        QTest::newRow("two dots, not groups") << "1.2.3" << "" << 0;
        QTest::newRow("broken groups before a comma") << "1.23,4" << "" << 0;
        QTest::newRow("space inside") << "1 500" << "" << 0;
        QTest::newRow("letters") << "on iki" << "" << 0;
        QTest::newRow("sign alone") << "-" << "" << 0;
        QTest::newRow("separator alone") << "," << "" << 0;
        QTest::newRow("empty") << "" << "" << 0;
        QTest::newRow("forty-one digits") << QString(41, QLatin1Char('9')) << "" << 0;
    }
    void readings()
    {
        QFETCH(QString, typed);
        QFETCH(QString, plain);
        QFETCH(int, decimals);
        const std::optional<TypedNumber> number = readTypedNumber(typed);
        // A refused text gives an empty optional, which is turned into an empty string to match
        // the empty plain column.
        QCOMPARE(number ? number->plain : QString(), plain);
        // Refused rows stop here: there is no number to dereference, and their decimals column is
        // only a filler.
        if (!number) return;
        QCOMPARE(number->decimals, decimals);
        QCOMPARE(number->value, plain.toDouble());
    }

    void problemsAndEchoes_data()
    {
        QTest::addColumn<QString>("typed");
        // The enum travels through the table as an int and is cast back in the test, so it needs
        // no metatype of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("problem");  // empty: can be saved
        QTest::addColumn<QString>("echo");
        const int money = int(NumberKind::Money);
        const int liters = int(NumberKind::Liters);
        const int percent = int(NumberKind::Percent);
        QTest::newRow("litres in thousands") << "1.500" << liters << "" << "= 1.500,00 L";
        QTest::newRow("three litre decimals") << "12,125" << liters << "" << "= 12,125 L";
        // Problem and echo are independent: a number with too many decimals is still echoed in
        // full.
        QTest::newRow("four litre decimals") << "12,1255" << liters << "En fazla 3 ondalık basamak girin"
                                             << "= 12,1255 L";
        QTest::newRow("price") << "20,75" << money << "" << "= 20,75 ₺";
        QTest::newRow("three money decimals") << "20,755" << money << "En fazla 2 ondalık basamak girin"
                                              << "= 20,755 ₺";
        QTest::newRow("percentage") << "3,5" << percent << "" << "= %3,50";
        QTest::newRow("below zero") << "-5" << money << "Eksi değer girilemez" << "= -5,00 ₺";
        QTest::newRow("exponent") << "1e3" << money << "Geçerli tutar girin" << "";
    }
    void problemsAndEchoes()
    {
        QFETCH(QString, typed);
        QFETCH(int, kind);
        QFETCH(QString, problem);
        QFETCH(QString, echo);
        // The last argument is the message expected back when the text cannot be read at all, as
        // in the "1e3" row; no problem becomes an empty string.
        const auto found = typedNumberProblem(typed, NumberKind(kind), QStringLiteral("Geçerli tutar girin"));
        QCOMPARE(found.value_or(QString()), problem);
        QCOMPARE(typedNumberEcho(typed, NumberKind(kind)), echo);
    }

    void serviceValuesAreWrittenToBeTyped_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("price") << "20.75" << int(NumberKind::Money) << "20,75";
        QTest::newRow("money grouped") << "1234.5" << int(NumberKind::Money) << "1.234,50";
        QTest::newRow("whole money") << "20" << int(NumberKind::Money) << "20,00";
        // The dot in a sent value is always a decimal point. Shown unchanged, "600.000" would be
        // read back as six hundred thousand.
        QTest::newRow("litres drop zeros") << "600.000" << int(NumberKind::Liters) << "600";
        QTest::newRow("litres grouped") << "1500.250" << int(NumberKind::Liters) << "1.500,25";
        QTest::newRow("percentage") << "3.50" << int(NumberKind::Percent) << "3,5";
        QTest::newRow("not a decimal stays") << "abc" << int(NumberKind::Money) << "abc";
    }
    void serviceValuesAreWrittenToBeTyped()
    {
        QFETCH(QString, sent);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        // The round trip below is skipped when the shown text is no number, as with "abc".
        QCOMPARE(editableNumber(sent, NumberKind(kind)), shown);
        // Typed back unchanged, it is the value the service sent.
        if (const auto again = readTypedNumber(shown)) QCOMPARE(again->value, sent.toDouble());
    }
};

QTEST_GUILESS_MAIN(TypedNumberTest)
#include "test_typed_number.moc"
