/*
 * Builds the four medicine inputs, turns their texts into a MedicineInput and offers them in a
 * dialog as well. check validates the texts, shows or clears the message of each field and returns
 * a value only when all four pass, while fill and clear set the inputs from outside.
 * MedicineDialog runs check when it is accepted, so it stays open while a field is wrong and keeps
 * the accepted input for its caller to read after closing.
 */
#include "screens/health/medicine_fields.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "screens/health/health_format.h"
#include "ui_kit/labeled_field.h"

namespace koravel {

namespace {

QLineEdit* _input(const QString& name, bool days)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    // The hint only asks an on-screen keyboard for digits. It does not restrict what can be typed,
    // so check still has to parse the text.
    if (days) field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

}  // namespace

MedicineFields::MedicineFields(const QString& prefix, QWidget* parent) : QWidget(parent)
{
    _name = _input(prefix + QStringLiteral("Name"), false);
    _unit = _input(prefix + QStringLiteral("Unit"), false);
    _milk = _input(prefix + QStringLiteral("MilkDays"), true);
    _meat = _input(prefix + QStringLiteral("MeatDays"), true);
    _nameField = new LabeledField(tr("İlaç adı"), _name, tr("örn. Penisilin, Oksitetrasiklin"));
    _unitField = new LabeledField(tr("Birim (isteğe bağlı)"), _unit, tr("örn. ml, tablet"));
    _milkField = new LabeledField(tr("Süt arınma (gün)"), _milk, tr("Sütün satılmadığı gün sayısı; yoksa 0"));
    _meatField = new LabeledField(tr("Kesim arınma (gün)"), _meat, tr("Kesime gidemeyeceği gün sayısı; yoksa 0"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(_nameField, 0, 0);
    grid->addWidget(_unitField, 0, 1);
    grid->addWidget(_milkField, 1, 0);
    grid->addWidget(_meatField, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    setFocusProxy(_name);
}

// MedicinesScreen reads this list by the indexes 0 to 3, so it must keep at least four entries.
QList<QLineEdit*> MedicineFields::inputs() const { return {_name, _unit, _milk, _meat}; }

std::optional<MedicineInput> MedicineFields::check()
{
    QWidget* firstWrong = nullptr;
    // Passing nullopt removes the message of an earlier check, which is why right fields are
    // marked too. Only the first problem sets firstWrong: with a wrong unit and wrong milk days,
    // the unit gets the focus.
    const auto mark = [&firstWrong](LabeledField* field, std::optional<QString> problem) {
        field->setErrorText(problem);
        if (problem && !firstWrong) firstWrong = field->control();
    };
    const QString name = _name->text().trimmed();
    if (name.isEmpty())
        mark(_nameField, tr("İlaç adını girin"));
    else if (serviceTextBytes(name) > health_limits::maxNameBytes)
        mark(_nameField, tr("İlaç adı çok uzun; kısaltın"));
    else
        mark(_nameField, std::nullopt);
    mark(_unitField, serviceTextBytes(_unit->text()) > health_limits::maxUnitBytes
                         ? std::optional<QString>(tr("Birim çok uzun; kısaltın (örn. ml)"))
                         : std::nullopt);
    // parseDays takes "21" or " 21 " but gives nothing for "366" or an empty box, so "no
    // withdrawal" has to be typed as 0.
    const std::optional<qint64> milk = health_format::parseDays(_milk->text());
    const std::optional<qint64> meat = health_format::parseDays(_meat->text());
    const QString daysProblem = tr("0 ile 365 arasında bir gün sayısı girin");
    mark(_milkField, milk ? std::nullopt : std::optional<QString>(daysProblem));
    mark(_meatField, meat ? std::nullopt : std::optional<QString>(daysProblem));
    if (firstWrong) {
        firstWrong->setFocus();
        return std::nullopt;
    }
    // Both day counts hold a value here, since a missing one would have set firstWrong and
    // returned above.
    return MedicineInput{name, _unit->text().trimmed(), *milk, *meat};
}

// Sets the texts only. Messages from an earlier check stay until clear or the next check.
void MedicineFields::fill(const MedicineInput& input)
{
    _name->setText(input.name);
    _unit->setText(input.unit);
    _milk->setText(QString::number(input.milkWithdrawalDays));
    _meat->setText(QString::number(input.meatWithdrawalDays));
}

void MedicineFields::fill(const Medicine& medicine)
{
    fill(MedicineInput{medicine.name, medicine.unit.value_or(QString()), medicine.milkWithdrawalDays,
                       medicine.meatWithdrawalDays});
}

void MedicineFields::clear()
{
    for (QLineEdit* input : inputs()) input->clear();
    for (LabeledField* field : {_nameField, _unitField, _milkField, _meatField}) field->setErrorText(std::nullopt);
}

MedicineDialog::MedicineDialog(QWidget* parent) :
    FormDialog(tr("Yeni İlaç"), QStringLiteral("newMedicine"), tr("Ekle"), 520, parent)
{
    _fields = new MedicineFields(QStringLiteral("newMedicine"));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_fields);
    setFields(column);
    _fields->setFocus();
}

void MedicineDialog::accept()
{
    _input = _fields->check();
    // A failed check leaves _input empty and skips the base class, which is what keeps the dialog
    // open.
    if (_input) FormDialog::accept();
}

QList<ServiceField> MedicineFields::serviceFields() const
{
    return {{"name", _name, tr("İlaç adı")},
            {"unit", _unit, tr("Birim")},
            {"milkWithdrawalDays", _milk, tr("Süt arınma (gün)")},
            {"meatWithdrawalDays", _meat, tr("Kesim arınma (gün)")}};
}

}  // namespace koravel
