/*
 * Builds one checkable button per entry of chips() and keeps a single one checked. A click first
 * moves the check mark through setSelected and then emits chosen, while a call to setSelected from
 * outside changes the mark without a signal.
 */
#include "screens/herd/animal_filter_chips.h"

#include <QPushButton>

#include "ui_kit/flow_layout.h"
#include "ui_kit/theme.h"
#include "screens/herd/herd_anchors.h"

namespace koravel {

QList<AnimalFilterChips::Chip> AnimalFilterChips::chips()
{
    return {
        {tr("Tümü"), std::nullopt},
        {tr("Buzağı"), QStringLiteral("CALF")},
        {tr("Düve"), QStringLiteral("HEIFER")},
        {tr("Anaç"), QStringLiteral("BREEDING_COW")},
        {tr("Kuru Dönem"), dryPeriodCode},
        {tr("Besi"), QStringLiteral("FATTENING")},
        {tr("Arınma Süresinde"), withdrawalCode},
    };
}

QString AnimalFilterChips::objectNameFor(const std::optional<QString>& code)
{
    // No code gives "filter_ALL", and the code "CALF" gives "filter_CALF".
    return QStringLiteral("filter_") + code.value_or(QStringLiteral("ALL"));
}

AnimalFilterChips::AnimalFilterChips(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("animalFilters"));
    TourAnchors::attach(this, HerdAnchors::animalFilters);
    auto* flow = new FlowLayout(8, this);
    for (const Chip& chip : chips()) {
        auto* button = new QPushButton(chip.label, this);
        button->setObjectName(objectNameFor(chip.code));
        button->setProperty("chip", true);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        const std::optional<QString> code = chip.code;
        // A chip stays chosen when clicked again: only another chip changes the filter.
        connect(button, &QPushButton::clicked, this, [this, code] {
            setSelected(code);
            emit chosen(code);
        });
        flow->addWidget(button);
        _buttons.append({chip.code, button});
    }
    // Starts with "Tümü" checked, its code being empty too.
    setSelected(std::nullopt);
}

void AnimalFilterChips::setSelected(const std::optional<QString>& code)
{
    // Two empty optionals compare equal, so std::nullopt checks "Tümü" and clears the others. A
    // code that no chip carries leaves them all unchecked.
    for (const auto& [chipCode, button] : _buttons) button->setChecked(chipCode == code);
}

}  // namespace koravel
