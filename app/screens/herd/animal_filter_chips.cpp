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
    };
}

QString AnimalFilterChips::objectNameFor(const std::optional<QString>& code)
{
    return QStringLiteral("filter_") + code.value_or(QStringLiteral("ALL"));
}

AnimalFilterChips::AnimalFilterChips(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("animalFilters"));
    TourAnchors::attach(this, HerdAnchors::animalFilters);
    const QString accent = theme::accent.name();
    setStyleSheet(
        QStringLiteral(
            "QPushButton[chip=\"true\"] { min-height: 30px; max-height: 30px; padding: 0 12px; border-radius: 8px;"
            " font-weight: 600; color: %1; border: 1px solid %2; background: transparent; }"
            "QPushButton[chip=\"true\"]:hover { background: %3; }"
            "QPushButton[chip=\"true\"]:checked { background: %4; color: %5; border-color: %6; }")
            .arg(theme::mutedText.name(), theme::outline.name(),
                 theme::withAlpha(theme::text, 0.06).name(QColor::HexArgb),
                 theme::withAlpha(theme::accent, 0.16).name(QColor::HexArgb), accent, accent));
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
    setSelected(std::nullopt);
}

void AnimalFilterChips::setSelected(const std::optional<QString>& code)
{
    for (const auto& [chipCode, button] : _buttons) button->setChecked(chipCode == code);
}

}  // namespace koravel
