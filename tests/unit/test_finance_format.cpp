// Money, litres and month names as the finance screens show them.
#include <QTest>
#include <cmath>

#include "screens/finance/finance_format.h"

using namespace koravel;

// Pins the exact texts for money, litres and month names, as data rows that the method of the same
// name compares. A text is first read as a number, and one that cannot be read counts as zero
// instead of raising an error. The value is then rounded to two decimals, grouped in threes with
// dots, and given a decimal comma and its unit. Signs and losses are judged on the value before
// rounding, which is why an amount shown as zero can still carry a minus.
class FinanceFormatTest : public QObject {
    Q_OBJECT
private slots:
    void moneyFromNumbers_data();
    void moneyFromNumbers();
    void moneyFromTexts_data();
    void moneyFromTexts();
    void absentIsZero();
    void signedAmounts_data();
    void signedAmounts();
    void liters_data();
    void liters();
    void monthNames_data();
    void monthNames();
};

void FinanceFormatTest::moneyFromNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0,00 ₺");
    QTest::newRow("whole") << 5.0 << QStringLiteral("5,00 ₺");
    QTest::newRow("one decimal") << 1234.5 << QStringLiteral("1.234,50 ₺");
    QTest::newRow("negative millions") << -1234567.891 << QStringLiteral("-1.234.567,89 ₺");
    QTest::newRow("six digits") << 100000.0 << QStringLiteral("100.000,00 ₺");
    // The separator first appears with the fourth digit, so 999.5 has none and 1000 in the next
    // row has one.
    QTest::newRow("three digits, no separator") << 999.5 << QStringLiteral("999,50 ₺");
    QTest::newRow("four digits") << 1000.0 << QStringLiteral("1.000,00 ₺");
    QTest::newRow("largest plausible") << 9999999.99 << QStringLiteral("9.999.999,99 ₺");
    // Rounding works on the stored binary value; only an exact tie goes away from zero.
    QTest::newRow("exact tie up") << 0.125 << QStringLiteral("0,13 ₺");
    // Rounding half to even would also give 0,38 here. The 0.125 row is the one that tells the
    // rules apart, as half to even would give 0,12 there.
    QTest::newRow("exact tie 0.375") << 0.375 << QStringLiteral("0,38 ₺");
    QTest::newRow("negative exact tie") << -0.125 << QStringLiteral("-0,13 ₺");
    // The nearest double to 1.005 is slightly smaller than it, so this is no tie and the amount
    // goes down to 1,00.
    QTest::newRow("1.005 is stored below") << 1.005 << QStringLiteral("1,00 ₺");
    QTest::newRow("2.675 is stored below") << 2.675 << QStringLiteral("2,67 ₺");
    QTest::newRow("999.995 is stored above") << 999.995 << QStringLiteral("1.000,00 ₺");
    // Grouping has to follow rounding: 999.999 has three whole digits, but 1000.00 needs a
    // separator.
    QTest::newRow("carry to a new group") << 999.999 << QStringLiteral("1.000,00 ₺");
    QTest::newRow("carry to five digits") << 9999.999 << QStringLiteral("10.000,00 ₺");
    // The minus comes from the value being below zero, not from the rounded digits. Negative zero
    // in the next row is not below zero and shows no sign.
    QTest::newRow("negative rounding to zero keeps its sign") << -0.004 << QStringLiteral("-0,00 ₺");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0,00 ₺");
    QTest::newRow("-0.005 is stored beyond the tie") << -0.005 << QStringLiteral("-0,01 ₺");
    // 1e21 is exact as a double, so its digits are a one and 21 zeros, written out in groups and
    // not in exponent form.
    QTest::newRow("beyond 1e21 stays fixed") << 1e21 << QStringLiteral("1.000.000.000.000.000.000.000,00 ₺");
    // Something that is not a number must not reach the screen as text; it is shown as zero.
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("0,00 ₺");
}

void FinanceFormatTest::moneyFromNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(formatMoney(value), shown);
}

void FinanceFormatTest::moneyFromTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("service decimal") << QStringLiteral("1234.50") << QStringLiteral("1.234,50 ₺");
    QTest::newRow("negative text") << QStringLiteral("-87.2") << QStringLiteral("-87,20 ₺");
    // Blanks and line ends around the number are ignored, unlike the blank inside "1 000" further
    // down.
    QTest::newRow("blanks around") << QStringLiteral("  12.5\n") << QStringLiteral("12,50 ₺");
    QTest::newRow("plus sign") << QStringLiteral("+5") << QStringLiteral("5,00 ₺");
    QTest::newRow("leading dot") << QStringLiteral(".5") << QStringLiteral("0,50 ₺");
    QTest::newRow("trailing dot") << QStringLiteral("5.") << QStringLiteral("5,00 ₺");
    QTest::newRow("exponent") << QStringLiteral("1.5e3") << QStringLiteral("1.500,00 ₺");
    // The text takes the same way through a double as the number 1.005 above and so ends at 1,00,
    // not at 1,01.
    QTest::newRow("tie text 1.005") << QStringLiteral("1.005") << QStringLiteral("1,00 ₺");
    QTest::newRow("negative tiny text") << QStringLiteral("-0.004") << QStringLiteral("-0,00 ₺");
    // The comma makes the whole text unreadable; it is neither taken as a decimal sign nor cut off
    // to give 12.
    QTest::newRow("decimal comma") << QStringLiteral("12,5") << QStringLiteral("0,00 ₺");
    QTest::newRow("word") << QStringLiteral("abc") << QStringLiteral("0,00 ₺");
    QTest::newRow("empty") << QString() << QStringLiteral("0,00 ₺");
    QTest::newRow("null as text") << QStringLiteral("null") << QStringLiteral("0,00 ₺");
    QTest::newRow("grouped text") << QStringLiteral("1 000") << QStringLiteral("0,00 ₺");
    // Only decimal notation is read, so this is zero and not 16.
    QTest::newRow("hexadecimal") << QStringLiteral("0x10") << QStringLiteral("0,00 ₺");
    QTest::newRow("infinity word") << QStringLiteral("Infinity") << QStringLiteral("0,00 ₺");
    QTest::newRow("nan word") << QStringLiteral("NaN") << QStringLiteral("0,00 ₺");
    // Well formed, but too large for a double; it becomes zero rather than infinity.
    QTest::newRow("overflowing exponent") << QStringLiteral("1e999") << QStringLiteral("0,00 ₺");
}

void FinanceFormatTest::moneyFromTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(formatMoney(text), shown);
    // The optional overload has to agree with the plain one whenever it holds a text, unreadable
    // ones included.
    QCOMPARE(formatMoney(std::optional<QString>(text)), shown);
}

void FinanceFormatTest::absentIsZero()
{
    // An empty optional means the service gave no figure, which is shown like zero and not left
    // blank.
    QCOMPARE(formatMoney(std::optional<QString>()), QStringLiteral("0,00 ₺"));
    QCOMPARE(formatLiters(std::optional<QString>()), QStringLiteral("0,00 L"));
}

void FinanceFormatTest::signedAmounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loss");
    QTest::addColumn<QString>("signedText");
    QTest::addColumn<QString>("profitLoss");
    QTest::newRow("positive") << QStringLiteral("1234.5") << false << QStringLiteral("+1.234,50 ₺")
                              << QStringLiteral("+1.234,50 ₺");
    QTest::newRow("negative") << QStringLiteral("-1234.50") << true << QStringLiteral("-1.234,50 ₺")
                              << QStringLiteral("-1.234,50 ₺");
    // Zero is where the two forms part: signedMoney leaves it bare, while profitLossMoney puts a
    // plus before whatever is no loss.
    QTest::newRow("zero is a profit without a sign of its own")
        << QStringLiteral("0.00") << false << QStringLiteral("0,00 ₺") << QStringLiteral("+0,00 ₺");
    QTest::newRow("negative zero") << QStringLiteral("-0") << false << QStringLiteral("0,00 ₺")
                                   << QStringLiteral("+0,00 ₺");
    // Shown as zero, yet still a loss in all three columns, since the sign is taken from -0.004
    // before it is rounded.
    QTest::newRow("tiny loss still a loss")
        << QStringLiteral("-0.004") << true << QStringLiteral("-0,00 ₺") << QStringLiteral("-0,00 ₺");
    QTest::newRow("tiny profit") << QStringLiteral("0.004") << false << QStringLiteral("+0,00 ₺")
                                 << QStringLiteral("+0,00 ₺");
    // The leading minus does not make this a loss: the comma makes the text unreadable, so it is
    // zero before the sign is looked at.
    QTest::newRow("unreadable counts as zero")
        << QStringLiteral("-12,5") << false << QStringLiteral("0,00 ₺") << QStringLiteral("+0,00 ₺");
}

void FinanceFormatTest::signedAmounts()
{
    QFETCH(QString, text);
    QTEST(isLoss(text), "loss");
    QTEST(signedMoney(text), "signedText");
    QTEST(profitLossMoney(text), "profitLoss");
}

void FinanceFormatTest::liters_data()
{
    // The rows repeat the main money cases, because litres follow the same reading and rounding
    // rules and differ in the unit.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << QStringLiteral("600") << QStringLiteral("600,00 L");
    QTest::newRow("largest plausible") << QStringLiteral("99999.99") << QStringLiteral("99.999,99 L");
    QTest::newRow("tie below") << QStringLiteral("1.005") << QStringLiteral("1,00 L");
    QTest::newRow("negative tiny") << QStringLiteral("-0.004") << QStringLiteral("-0,00 L");
    QTest::newRow("decimal comma") << QStringLiteral("12,5") << QStringLiteral("0,00 L");
    QTest::newRow("word") << QStringLiteral("abc") << QStringLiteral("0,00 L");
}

void FinanceFormatTest::liters()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(formatLiters(text), shown);
    // Reading the text first and formatting the number must give the same result, also for "abc"
    // and "12,5", where toNumber finds no number.
    QCOMPARE(formatLiters(toNumber(text)), shown);
}

void FinanceFormatTest::monthNames_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("name");
    const QStringList names{QStringLiteral("Ocak"),   QStringLiteral("Şubat"),   QStringLiteral("Mart"),
                            QStringLiteral("Nisan"),  QStringLiteral("Mayıs"),   QStringLiteral("Haziran"),
                            QStringLiteral("Temmuz"), QStringLiteral("Ağustos"), QStringLiteral("Eylül"),
                            QStringLiteral("Ekim"),   QStringLiteral("Kasım"),   QStringLiteral("Aralık")};
    // Months count from 1 and the list from 0, so month 1 takes names[0]. The rows are named "1"
    // to "12".
    for (int m = 1; m <= 12; ++m) QTest::addRow("%d", m) << m << names[m - 1];
    // Outside 1 to 12 the number itself is returned as text, so a bad month stays visible and no
    // name is looked up out of range.
    QTest::newRow("zero") << 0 << QStringLiteral("0");
    QTest::newRow("thirteen") << 13 << QStringLiteral("13");
    QTest::newRow("negative") << -1 << QStringLiteral("-1");
}

void FinanceFormatTest::monthNames()
{
    QFETCH(int, month);
    QFETCH(QString, name);
    QCOMPARE(monthName(month), name);
}

QTEST_GUILESS_MAIN(FinanceFormatTest)
#include "test_finance_format.moc"
