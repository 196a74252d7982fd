/*
 * Fills the month and year boxes and passes a user's pick to the owner's callback. The
 * constructors build the boxes, call select and only then connect activated, a signal Qt sends for
 * a user's pick and not for setCurrentIndex. A pick changes the box on screen but not the stored
 * year and month, so the owner has to call select with the new values. Until it does, a pick in
 * the other box is reported with the old partner. Both selectors fill their years through the same
 * helper.
 */
#include "screens/finance/month_year_selector.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>

#include "screens/finance/finance_format.h"
#include "ui_kit/labeled_field.h"

namespace koravel {

namespace {

// A fixed year above 0 wins. Otherwise the clock is read on each call, so a selector left open
// over New Year offers the new year at its next select.
int yearNow(int fixed) { return fixed > 0 ? fixed : QDate::currentDate().year(); }

// Fills the year box and selects `year`, or the current year when it is not offered.
void fillYears(QComboBox* box, int year, int currentYear)
{
    box->clear();
    for (int y : MonthYearSelector::yearChoices(currentYear)) box->addItem(QString::number(y), y);
    const int index = box->findData(year);
    // findData gives -1 for a year that is not in the list. Row 0 is then the current year,
    // because yearChoices puts it first.
    box->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

QList<int> MonthYearSelector::yearChoices(int currentYear)
{
    QList<int> years;
    // For 2026 this gives 2026, 2025, 2024, 2023, 2022 and 2021.
    for (int i = 0; i < 6; ++i) years << currentYear - i;
    return years;
}

MonthYearSelector::MonthYearSelector(int year, int month, Changed changed, int currentYear, QWidget* parent) :
    QWidget(parent), _fixedCurrentYear(currentYear), _changed(std::move(changed))
{
    setObjectName(QStringLiteral("monthYearSelector"));
    setMaximumWidth(420);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _month = new QComboBox;
    _month->setObjectName(QStringLiteral("monthBox"));
    for (int m = 1; m <= 12; ++m) _month->addItem(monthName(m), m);
    _year = new QComboBox;
    _year->setObjectName(QStringLiteral("yearBox"));
    row->addWidget(new LabeledField(tr("Ay"), _month), 1);
    row->addWidget(new LabeledField(tr("Yıl"), _year), 1);
    select(year, month);

    connect(_month, &QComboBox::activated, this, [this](int index) {
        const QVariant chosen = _month->itemData(index);
        if (_filling || !chosen.isValid() || !_changed) return;
        // The year is the one last passed to select: after select(2025, 3), picking May reports
        // 2025 and 5.
        _changed(_shownYear, chosen.toInt());
    });
    connect(_year, &QComboBox::activated, this, [this](int index) {
        const QVariant chosen = _year->itemData(index);
        if (_filling || !chosen.isValid() || !_changed) return;
        _changed(chosen.toInt(), _shownMonth);
    });
}

void MonthYearSelector::select(int year, int month)
{
    _filling = true;
    _shownYear = year;
    _shownMonth = month;
    // A month outside 1 to 12 is not found, and index -1 leaves the month box without a selection.
    const int monthIndex = _month->findData(month);
    _month->setCurrentIndex(monthIndex);
    fillYears(_year, year, yearNow(_fixedCurrentYear));
    _filling = false;
}

YearSelector::YearSelector(int year, Changed changed, int currentYear, QWidget* parent) :
    QWidget(parent), _fixedCurrentYear(currentYear), _changed(std::move(changed))
{
    setObjectName(QStringLiteral("yearSelector"));
    setMaximumWidth(204);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _year = new QComboBox;
    _year->setObjectName(QStringLiteral("yearBox"));
    row->addWidget(new LabeledField(tr("Yıl"), _year));
    select(year);
    connect(_year, &QComboBox::activated, this, [this](int index) {
        const QVariant chosen = _year->itemData(index);
        if (_filling || !chosen.isValid() || !_changed) return;
        _changed(chosen.toInt());
    });
}

void YearSelector::select(int year)
{
    _filling = true;
    fillYears(_year, year, yearNow(_fixedCurrentYear));
    _filling = false;
}

}  // namespace koravel
