// The economics views of the milk screen: the day card (herd or per animal, break-even lines, the
// busy mark) and the month section (signed adjustment, best and worst day, net colours).
#include <QLabel>
#include <QtTest>

#include "screens/finance/finance_ui.h"
#include "screens/finance/milk_economics_card.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Reads the colour from the label's palette. A missing label gives an invalid QColor, which equals
// no valid colour, so the comparison in the test fails and no null pointer is followed.
QColor colorOf(const QWidget* root, const QString& name)
{
    auto* label = findNamed<QLabel>(root, name);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

// A day known for the herd only: the per-animal figures and both break-even values stay unset, and
// tests add what they need. The costs agree (4000.5 + 1000 = 5000.5), but the net is whatever the
// caller passes and need not match them.
MilkEconomics herdDay(const QString& net)
{
    MilkEconomics e;
    e.incomeTotal = QStringLiteral("12900.00");
    e.feedShareTotal = QStringLiteral("4000.5");
    e.otherShareTotal = QStringLiteral("1000");
    e.overheadTotal = QStringLiteral("5000.5");
    e.netTotal = net;
    return e;
}

// A month with 11 of its 31 days unentered, whose figures add up: 8000 - 4500.5 = 3499.50. A test
// that changes the adjustment leaves monthNet as it is.
MilkMonthEconomics month()
{
    MilkMonthEconomics m;
    m.totalOverhead = QStringLiteral("15000");
    m.totalNet = QStringLiteral("8000");
    m.enteredDays = 20;
    m.daysInMonth = 31;
    m.unenteredDaysAdjustment = QStringLiteral("-4500.5");
    m.monthNet = QStringLiteral("3499.50");
    return m;
}

}  // namespace

class MilkEconomicsCardTest : public QObject {
    Q_OBJECT

private slots:
    // Label sizes and weights come from the app's style sheet, as in the app.
    void initTestCase() { applyAppTheme(*qApp); }
    void netColour_data();
    void netColour();
    void herdDayShowsItsLinesAndTheHint();
    void perAnimalDayShowsTheAnimalsFigures();
    void busyCardKeepsItsFiguresAndAddsTheMark();
    void unenteredDaysLineIsSigned_data();
    void unenteredDaysLineIsSigned();
    void bestAndWorstDay();
};

// The sign alone decides the colour, and zero counts as profit. "-0.004" is a loss although it
// would round to zero at two decimals, so the sign has to be taken before any rounding.
void MilkEconomicsCardTest::netColour_data()
{
    QTest::addColumn<QString>("net");
    QTest::addColumn<QColor>("color");
    QTest::newRow("profit") << "12.5" << finance_ui::profitColor;
    QTest::newRow("zero") << "0.00" << finance_ui::profitColor;
    QTest::newRow("negative zero") << "-0" << finance_ui::profitColor;
    QTest::newRow("small loss") << "-0.004" << finance_ui::lossColor;
    QTest::newRow("loss") << "-1234.50" << finance_ui::lossColor;
    QTest::newRow("unreadable counts as zero") << "abc" << finance_ui::profitColor;
    // These strings carry a dot as decimal mark. Read the Turkish way this would be a loss of
    // 12.5, so the profit colour shows that the text was refused and counted as zero.
    QTest::newRow("comma does not read") << "-12,5" << finance_ui::profitColor;
}

void MilkEconomicsCardTest::netColour()
{
    QFETCH(QString, net);
    QFETCH(QColor, color);
    QCOMPARE(MilkEconomicsCard::netColor(net), color);
    // The data rows name the constants, so on their own they would still pass if a colour changed.
    // These two lines pin the actual RGB values.
    QCOMPARE(finance_ui::profitColor, QColor(0x89, 0xD7, 0xA1));
    QCOMPARE(finance_ui::lossColor, QColor(0xFF, 0xB4, 0xAB));
    // The same net goes through a whole card, which ties the painted label to the rule that
    // netColor() gives.
    MilkEconomicsCard card(herdDay(net), QStringLiteral("x"), false);
    QCOMPARE(colorOf(&card, QStringLiteral("econHerdNet")), color);
}

// Without per-animal figures the card shows the herd's own amounts, each labelled for the day, and
// a hint asking for the number of milking animals. The break-even price does not depend on that
// number, so it shows here too.
void MilkEconomicsCardTest::herdDayShowsItsLinesAndTheHint()
{
    MilkEconomics e = herdDay(QStringLiteral("7899.50"));
    e.breakEvenPricePerLiter = QStringLiteral("8.5");
    MilkEconomicsCard card(e, QStringLiteral("<b>Gün</b>"), false);
    QCOMPARE(textOf(&card, QStringLiteral("economicsTitle")), QStringLiteral("<b>Gün</b>"));
    // The title holds markup on purpose. Plain text format keeps the tags as typed, where a QLabel
    // left to detect the format could render them as bold.
    QCOMPARE(findNamed<QLabel>(&card, QStringLiteral("economicsTitle"))->textFormat(), Qt::PlainText);
    QCOMPARE(textOf(&card, QStringLiteral("econIncomeLabel")), QStringLiteral("Gelir (gün)"));
    QCOMPARE(textOf(&card, QStringLiteral("econIncome")), QStringLiteral("12.900,00 ₺"));
    QCOMPARE(textOf(&card, QStringLiteral("econFeedLabel")), QStringLiteral("Yem payı (gün)"));
    // Costs are stored as positive amounts and shown with U+2212 and a space before them. Negative
    // nets use the ordinary hyphen with no space, as in "-20,00 ₺", so the two signs are not
    // interchangeable in these comparisons.
    QCOMPARE(textOf(&card, QStringLiteral("econFeed")), QStringLiteral("\u2212 4.000,50 ₺"));
    QCOMPARE(textOf(&card, QStringLiteral("econOtherLabel")), QStringLiteral("Diğer giderler payı (gün)"));
    QCOMPARE(textOf(&card, QStringLiteral("econOther")), QStringLiteral("\u2212 1.000,00 ₺"));
    QCOMPARE(textOf(&card, QStringLiteral("econHerdNetLabel")), QStringLiteral("Sürü net (gün)"));
    QCOMPARE(textOf(&card, QStringLiteral("econHerdNet")), QStringLiteral("7.899,50 ₺"));
    QCOMPARE(textOf(&card, QStringLiteral("econHint")),
             QStringLiteral("Hayvan başı maliyet ve kazanç için sağmal hayvan sayısını girin."));
    QCOMPARE(textOf(&card, QStringLiteral("econBreakEvenPrice")), QStringLiteral("8,50 ₺/L"));
    QVERIFY(!findNamed<QLabel>(&card, QStringLiteral("econBreakEvenLiters")));
    QVERIFY(!findNamed<QLabel>(&card, QStringLiteral("econNet")));
    // The herd net is emphasised: larger than a plain line.
    QVERIFY(findNamed<QLabel>(&card, QStringLiteral("econHerdNet"))->font().pixelSize() >
            findNamed<QLabel>(&card, QStringLiteral("econIncome"))->font().pixelSize());
}

void MilkEconomicsCardTest::perAnimalDayShowsTheAnimalsFigures()
{
    MilkEconomics e = herdDay(QStringLiteral("-20"));
    // The values are positional: litres, income, feed cost, other cost, total cost, net. All are
    // strings, so two swapped values would still compile. Here 160.02 + 40 = 200.02, while the net
    // of -0.80 does not follow from the income of 516: the card shows the net it is given.
    e.perAnimal = MilkPerAnimalEconomics{QStringLiteral("24"), QStringLiteral("516"), QStringLiteral("160.02"),
                                         QStringLiteral("40"), QStringLiteral("200.02"), QStringLiteral("-0.80")};
    e.breakEvenLitersPerAnimal = QStringLiteral("9.3");
    MilkEconomicsCard card(e, QStringLiteral("t"), false);
    QCOMPARE(textOf(&card, QStringLiteral("econLitersLabel")), QStringLiteral("Süt / hayvan"));
    QCOMPARE(textOf(&card, QStringLiteral("econLiters")), QStringLiteral("24,00 L"));
    // The income and cost lines keep their object names but now carry the animal's figures and
    // labels. The herd net below still shows the whole herd's -20.
    QCOMPARE(textOf(&card, QStringLiteral("econIncomeLabel")), QStringLiteral("Gelir / hayvan"));
    QCOMPARE(textOf(&card, QStringLiteral("econFeed")), QStringLiteral("\u2212 160,02 ₺"));
    QCOMPARE(textOf(&card, QStringLiteral("econOtherLabel")), QStringLiteral("Diğer giderler payı / hayvan"));
    QCOMPARE(textOf(&card, QStringLiteral("econTotalCostLabel")), QStringLiteral("Günlük maliyet / hayvan"));
    QCOMPARE(textOf(&card, QStringLiteral("econTotalCost")), QStringLiteral("200,02 ₺"));
    // The total cost is a sum and not a deduction, so it has neither a minus sign nor a profit or
    // loss colour.
    QCOMPARE(colorOf(&card, QStringLiteral("econTotalCost")), theme::text);
    QCOMPARE(textOf(&card, QStringLiteral("econNetLabel")), QStringLiteral("Net kâr / hayvan"));
    QCOMPARE(textOf(&card, QStringLiteral("econNet")), QStringLiteral("-0,80 ₺"));
    QCOMPARE(colorOf(&card, QStringLiteral("econNet")), finance_ui::lossColor);
    QCOMPARE(textOf(&card, QStringLiteral("econHerdNet")), QStringLiteral("-20,00 ₺"));
    QCOMPARE(colorOf(&card, QStringLiteral("econHerdNet")), finance_ui::lossColor);
    QCOMPARE(textOf(&card, QStringLiteral("econBreakEvenLiters")), QStringLiteral("9,30 L/hayvan"));
    QVERIFY(!findNamed<QLabel>(&card, QStringLiteral("econHint")));
}

// Two cards from equal data, differing only in the busy flag, show that the flag adds the mark and
// leaves the herd net unchanged.
void MilkEconomicsCardTest::busyCardKeepsItsFiguresAndAddsTheMark()
{
    MilkEconomicsCard idle(herdDay(QStringLiteral("5")), QStringLiteral("t"), false);
    MilkEconomicsCard busy(herdDay(QStringLiteral("5")), QStringLiteral("t"), true);
    QVERIFY(!idle.findChild<QWidget*>(QStringLiteral("economicsBusy")));
    QVERIFY(busy.findChild<QWidget*>(QStringLiteral("economicsBusy")));
    QCOMPARE(textOf(&busy, QStringLiteral("econHerdNet")), textOf(&idle, QStringLiteral("econHerdNet")));
}

// A positive adjustment gets an explicit plus, a negative one keeps its hyphen, and zero has no
// sign. Unreadable text is shown as zero.
void MilkEconomicsCardTest::unenteredDaysLineIsSigned_data()
{
    QTest::addColumn<QString>("adjustment");
    QTest::addColumn<QString>("shown");
    QTest::newRow("positive") << "1250.5" << "+1.250,50 ₺";
    QTest::newRow("negative") << "-4500.5" << "-4.500,50 ₺";
    QTest::newRow("zero") << "0" << "0,00 ₺";
    QTest::newRow("unreadable") << "x" << "0,00 ₺";
}

void MilkEconomicsCardTest::unenteredDaysLineIsSigned()
{
    QFETCH(QString, adjustment);
    QFETCH(QString, shown);
    MilkMonthEconomics m = month();
    m.unenteredDaysAdjustment = adjustment;
    MilkMonthEconomicsSection section(m);
    // The count in the label is derived: 31 days in the month less 20 entered leaves 11.
    QCOMPARE(textOf(&section, QStringLiteral("monthUnenteredLabel")), QStringLiteral("Girilmeyen 11 günün gider payı"));
    QCOMPARE(textOf(&section, QStringLiteral("monthUnentered")), shown);
    QCOMPARE(textOf(&section, QStringLiteral("monthOverhead")), QStringLiteral("\u2212 15.000,00 ₺"));
    QCOMPARE(textOf(&section, QStringLiteral("monthEnteredNetLabel")), QStringLiteral("Girilen 20 günün neti"));
    // The month's net stays at 3.499,50 in each data row although the adjustment changes, because
    // the section shows the given monthNet and does not work it out again.
    QCOMPARE(textOf(&section, QStringLiteral("monthNet")), QStringLiteral("3.499,50 ₺"));
    QCOMPARE(colorOf(&section, QStringLiteral("monthNet")), finance_ui::profitColor);

    m.enteredDays = 31;  // every day has a record: no line for the others
    MilkMonthEconomicsSection full(m);
    QVERIFY(!findNamed<QLabel>(&full, QStringLiteral("monthUnentered")));
}

void MilkEconomicsCardTest::bestAndWorstDay()
{
    MilkMonthEconomics m = month();
    m.avgNetPerAnimalDay = QStringLiteral("-3.2");
    m.bestDay = MilkDayNet{QDate(2026, 3, 4), QStringLiteral("12.5")};
    m.worstDay = MilkDayNet{QDate(2026, 3, 4), QStringLiteral("12.5")};
    // Best and worst are the same day here, as in a month with one record, so the day is shown
    // once, as the best.
    MilkMonthEconomicsSection same(m);
    QCOMPARE(textOf(&same, QStringLiteral("monthBestDay")), QStringLiteral("04.03.2026 · 12,50 ₺/hayvan"));
    QVERIFY(!findNamed<QLabel>(&same, QStringLiteral("monthWorstDay")));
    QCOMPARE(colorOf(&same, QStringLiteral("monthAvgNet")), finance_ui::lossColor);

    m.worstDay = MilkDayNet{QDate(2026, 3, 9), QStringLiteral("-1")};
    MilkMonthEconomicsSection apart(m);
    QCOMPARE(textOf(&apart, QStringLiteral("monthWorstDayLabel")), QStringLiteral("En zayıf gün"));
    QCOMPARE(textOf(&apart, QStringLiteral("monthWorstDay")), QStringLiteral("09.03.2026 · -1,00 ₺/hayvan"));

    // With no best day to compare with, the worst day must still get its line.
    m.bestDay.reset();
    MilkMonthEconomicsSection worstOnly(m);
    QVERIFY(findNamed<QLabel>(&worstOnly, QStringLiteral("monthWorstDay")));
}

// The macro supplies main() with the application object that initTestCase() styles through qApp.
// The .moc include after it is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MilkEconomicsCardTest)
#include "test_milk_economics_card.moc"
