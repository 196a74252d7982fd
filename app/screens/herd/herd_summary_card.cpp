/*
 * Shows herd figures on a rounded card whose labels are thrown away and built again at each
 * setStats call, so no label is updated in place. The constructor leaves an empty, hidden card
 * with a lasting column layout, and setStats puts one content widget into it and shows the card,
 * or hides it when there are no stats. The figures method turns numbers into text without touching
 * a widget, and paintEvent draws the background behind the labels.
 */
#include "screens/herd/herd_summary_card.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {
// Paired by index with the list that figures() returns, so both must keep the same order and
// length; a fifth figure without a name here would read past the end.
const char* const figureNames[] = {"summaryCalf", "summaryHeifer", "summaryBreedingCow", "summaryFattening"};
}  // namespace

HerdSummaryCard::HerdSummaryCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("herdSummary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);
    hide();
}

// With 5 calves, 3 of them female and 2 male, the first value reads "5 (3♀ 2♂)".
QList<HerdSummaryCard::Figure> HerdSummaryCard::figures(const AnimalStats& s)
{
    return {
        {tr("Buzağı"), QStringLiteral("%1 (%2♀ %3♂)").arg(s.calfTotal).arg(s.calfFemale).arg(s.calfMale)},
        {tr("Düve"), QString::number(s.heifer)},
        {tr("Anaç"), tr("%1 (kuru: %2)").arg(s.breedingCow).arg(s.dryPeriod)},
        {tr("Besi"), QString::number(s.fattening)},
    };
}

void HerdSummaryCard::setStats(const std::optional<AnimalStats>& stats)
{
    // Deleting the content takes its labels along and removes it from the layout. The pointer is
    // cleared before the early return, or the next call would delete the same widget twice.
    delete _content;
    _content = nullptr;
    if (!stats) {
        hide();
        return;
    }
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionHeader(tr("Sürü Özeti"), int(stats->total), _content));
    column->addSpacing(2);
    // Two by two: four figures side by side do not fit the list pane.
    auto* row = new QGridLayout;
    row->setHorizontalSpacing(14);
    row->setVerticalSpacing(4);
    const auto shown = figures(*stats);
    for (int i = 0; i < shown.size(); ++i) {
        auto* figure = new QLabel(_content);
        figure->setObjectName(QString::fromLatin1(figureNames[i]));
        figure->setTextFormat(Qt::RichText);
        // The label is rich text, so label and value are escaped before they go between the tags.
        figure->setText(
            QStringLiteral("<span style='color:%1'>%2</span> <b>%3</b>")
                .arg(theme::mutedText.name(), shown[i].label.toHtmlEscaped(), shown[i].value.toHtmlEscaped()));
        // Set as plain text, so assistive tools get the words without the markup.
        figure->setAccessibleName(shown[i].label + QLatin1Char(' ') + shown[i].value);
        // Fills row by row: figure 2 lands in row 1, column 0.
        row->addWidget(figure, i / 2, i % 2);
    }
    column->addLayout(row);
    // The figures leave sold and dead animals out, which "Tümü" lists: said, so the two never
    // seem to disagree.
    auto* scope = new QLabel(tr("Yalnızca yaşayan hayvanlar sayılır."), _content);
    scope->setObjectName(QStringLiteral("summaryScope"));
    scope->setTextFormat(Qt::PlainText);
    scope->setWordWrap(true);
    setTextRole(scope, TextRole::Caption);
    column->addSpacing(4);
    column->addWidget(scope);
    layout()->addWidget(_content);
    show();
}

void HerdSummaryCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::divider, 1));
    p.setBrush(theme::surface);
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole border
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace koravel
