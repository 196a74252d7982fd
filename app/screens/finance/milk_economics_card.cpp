/*
 * Lays out milk economics that were worked out beforehand: one card for a day and one section for
 * a month. Both constructors turn the figures into label lines through valueLine and the finance
 * formatters, and add nothing up themselves. Optional figures decide which lines appear, so the
 * number of rows varies with the data. The texts are fixed at construction, so new figures need a
 * new widget.
 */
#include "screens/finance/milk_economics_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/dates.h"
#include "screens/finance/finance_format.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

using finance_ui::LineStyle;
using finance_ui::valueLine;

namespace {

// "− " (a true minus sign) before a cost.
QString minus(const QString& amount) { return QStringLiteral("\u2212 ") + formatMoney(amount); }

// The amount keeps formatMoney's own sign, so a loss shows a minus and a gain shows none: a net of
// 45.5 ends in "45,50 ₺/hayvan".
QString dayNet(const MilkDayNet& day)
{
    return formatTrDate(day.date) + QStringLiteral(" · ") + formatMoney(day.netPerAnimal) +
           QStringLiteral("/hayvan");
}

}  // namespace

MilkEconomicsCard::MilkEconomicsCard(const MilkEconomics& e, const QString& title, bool busy, QWidget* parent) :
    Card(parent), _busy(busy)
{
    setObjectName(QStringLiteral("milkEconomicsCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon(QStringLiteral("savings"), theme::accent).pixmap(20, 20));
    header->addWidget(icon);
    QLabel* heading = finance_ui::plainLabel(title, QStringLiteral("economicsTitle"), this);
    setTextRole(heading, TextRole::CardHeading);
    header->addWidget(heading, 1);
    // Busy only adds the spinner to the header; the figures passed in are still shown below it.
    if (busy) {
        auto* spinner = new BusyIndicator(16, this);
        spinner->setObjectName(QStringLiteral("economicsBusy"));
        spinner->setAccessibleName(tr("Hesaplanıyor"));
        header->addWidget(spinner);
    }
    column->addLayout(header);
    column->addSpacing(6);

    // Without per-animal figures the card falls back to the herd's totals for the day and asks for
    // the animal count that is needed for the rest.
    if (!e.perAnimal) {
        // The income, feed and other lines carry the same object names in both branches, so a
        // lookup by name finds a herd total here and a per-animal amount in the other branch.
        column->addWidget(valueLine(tr("Gelir (gün)"), formatMoney(e.incomeTotal), QStringLiteral("econIncome")));
        column->addWidget(valueLine(tr("Yem payı (gün)"), minus(e.feedShareTotal), QStringLiteral("econFeed")));
        column->addWidget(
            valueLine(tr("Diğer giderler payı (gün)"), minus(e.otherShareTotal), QStringLiteral("econOther")));
        column->addWidget(finance_ui::divider());
        column->addWidget(valueLine(tr("Sürü net (gün)"), formatMoney(e.netTotal), QStringLiteral("econHerdNet"),
                                    LineStyle::Emphasised, netColor(e.netTotal)));
        QLabel* hint = finance_ui::plainLabel(tr("Hayvan başı maliyet ve kazanç için sağmal hayvan sayısını girin."),
                                              QStringLiteral("econHint"), this);
        setTextRole(hint, TextRole::Caption);
        column->addWidget(hint);
    } else {
        const MilkPerAnimalEconomics& a = *e.perAnimal;
        column->addWidget(valueLine(tr("Süt / hayvan"), formatLiters(a.liters), QStringLiteral("econLiters")));
        column->addWidget(valueLine(tr("Gelir / hayvan"), formatMoney(a.income), QStringLiteral("econIncome")));
        column->addWidget(valueLine(tr("Yem payı / hayvan"), minus(a.feedCost), QStringLiteral("econFeed")));
        column->addWidget(
            valueLine(tr("Diğer giderler payı / hayvan"), minus(a.otherCost), QStringLiteral("econOther")));
        column->addWidget(finance_ui::divider());
        // The total cost is written without the minus sign that its two shares above carry: it
        // states an amount, while the shares read as deductions from the income.
        column->addWidget(valueLine(tr("Günlük maliyet / hayvan"), formatMoney(a.totalCost),
                                    QStringLiteral("econTotalCost"), LineStyle::Emphasised));
        column->addWidget(valueLine(tr("Net kâr / hayvan"), formatMoney(a.net), QStringLiteral("econNet"),
                                    LineStyle::Emphasised, netColor(a.net)));
        // The herd's net is a plain line here because the net per animal is the emphasised result;
        // in the branch above it is the result itself.
        column->addWidget(valueLine(tr("Sürü net (gün)"), formatMoney(e.netTotal), QStringLiteral("econHerdNet"),
                                    LineStyle::Plain, netColor(e.netTotal)));
    }
    // The break-even lines do not depend on the branch taken above; each appears when its own
    // value is present. The unit is appended to the formatted amount, so 18.5 reads "18,50 ₺/L".
    if (e.breakEvenPricePerLiter)
        column->addWidget(valueLine(tr("Başa baş süt fiyatı"),
                                    formatMoney(*e.breakEvenPricePerLiter) + QStringLiteral("/L"),
                                    QStringLiteral("econBreakEvenPrice")));
    if (e.breakEvenLitersPerAnimal)
        column->addWidget(valueLine(tr("Başa baş verim"),
                                    formatLiters(*e.breakEvenLitersPerAnimal) + QStringLiteral("/hayvan"),
                                    QStringLiteral("econBreakEvenLiters")));
}

// The lines run from the entered days (their costs, net, average and extremes) through the
// adjustment for the days not entered to the month's net at the bottom.
MilkMonthEconomicsSection::MilkMonthEconomicsSection(const MilkMonthEconomics& e, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("monthEconomics"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    column->addWidget(finance_ui::divider());
    column->addWidget(valueLine(tr("Girilen günlerin gider payı (yem dahil)"),
                                QStringLiteral("\u2212 ") + formatMoney(e.totalOverhead),
                                QStringLiteral("monthOverhead")));
    column->addWidget(valueLine(tr("Girilen %1 günün neti").arg(e.enteredDays), formatMoney(e.totalNet),
                                QStringLiteral("monthEnteredNet"), LineStyle::Plain,
                                finance_ui::netColor(e.totalNet)));
    // The average may be absent, and then the line is left out instead of showing a zero that
    // would look like a real result.
    if (e.avgNetPerAnimalDay)
        column->addWidget(valueLine(tr("Ort. net / hayvan / gün"), formatMoney(*e.avgNetPerAnimalDay),
                                    QStringLiteral("monthAvgNet"), LineStyle::Plain,
                                    finance_ui::netColor(*e.avgNetPerAnimalDay)));
    if (e.bestDay) column->addWidget(valueLine(tr("En iyi gün"), dayNet(*e.bestDay), QStringLiteral("monthBestDay")));
    // When a single entered day is both best and weakest it is listed once, as the best. Without a
    // best day the weakest is still shown, and the order of the tests keeps the empty value from
    // being read.
    if (e.worstDay && (!e.bestDay || e.bestDay->date != e.worstDay->date))
        column->addWidget(valueLine(tr("En zayıf gün"), dayNet(*e.worstDay), QStringLiteral("monthWorstDay")));
    column->addWidget(finance_ui::divider());
    // With 20 of 31 days entered the line speaks of 11 days; with the month complete it is
    // dropped. signedMoney marks the direction of the adjustment: "150" gives "+150,00 ₺" and
    // "-1200" gives "-1.200,00 ₺".
    if (e.enteredDays < e.daysInMonth)
        column->addWidget(valueLine(tr("Girilmeyen %1 günün gider payı").arg(e.daysInMonth - e.enteredDays),
                                    signedMoney(e.unenteredDaysAdjustment), QStringLiteral("monthUnentered")));
    // Shown as supplied and not summed from the lines above, so it stays right whichever optional
    // lines are left out.
    column->addWidget(valueLine(tr("Ay neti"), formatMoney(e.monthNet), QStringLiteral("monthNet"), LineStyle::Total,
                                finance_ui::netColor(e.monthNet)));
    // plainLabel turns on word wrap, which this long text relies on to stay within the section's
    // width.
    QLabel* note = finance_ui::plainLabel(
        tr("Aylık giderler (yem dahil) ayın gün sayısına ve sağmal hayvana bölünür. \"Ay neti\" ayın tüm aylık "
           "giderlerini düşer ve Finans panelindeki net kârla aynıdır; yıllık giderler (saman vb.) dahil değildir."),
        QStringLiteral("monthEconomicsNote"), this);
    setTextRole(note, TextRole::Caption);
    column->addWidget(note);
}

}  // namespace koravel
