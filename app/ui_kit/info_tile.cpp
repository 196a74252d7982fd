/*
 * Lays out an icon beside a caption and a value, and paints the rounded box behind them. The
 * constructor does all the building; afterwards the value label is the part reachable through
 * valueLabel(). The box is drawn by the tile itself, under its child widgets.
 */
#include "ui_kit/info_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui_kit/elided_label.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

InfoTile::InfoTile(const QString& label, const QString& value, const QString& iconName, QWidget* parent) :
    QWidget(parent), _label(label)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon(iconName, theme::accent).pixmap(20, 20));
    icon->setFixedSize(20, 20);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // This stretch and the one after the value keep the two texts together, centred vertically
    // when the tile is taller than they need.
    texts->addStretch();
    auto* caption = new ElidedLabel(label, this);
    caption->setObjectName(QStringLiteral("infoTileLabel"));
    caption->setFont(monoFont(10, QFont::Normal, 0.6));
    caption->setColor(theme::mutedText);
    texts->addWidget(caption);
    _value = new ElidedLabel(value, this);
    _value->setObjectName(QStringLiteral("infoTileValue"));
    _value->setFont(uiFont(14, QFont::Bold));
    texts->addWidget(_value);
    texts->addStretch();
    row->addLayout(texts, 1);

    // Joins both texts for screen readers, for example "Alan: 12" for the label "Alan" and the
    // value "12".
    setAccessibleName(label + QStringLiteral(": ") + value);
    setMinimumHeight(56);
}

void InfoTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::divider, 1));
    p.setBrush(theme::surface);
    // The half-pixel inset puts the 1 pixel outline on whole pixels, inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace koravel
