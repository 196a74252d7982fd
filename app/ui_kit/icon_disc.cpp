/*
 * Paints a circle with the colour at alpha 0.12 and the icon over it in the colour itself, both
 * placed from the widget's fixed square size.
 */
#include "ui_kit/icon_disc.h"

#include <QPainter>

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

IconDisc::IconDisc(const QString& iconName, const QColor& color, int diameter, int iconSize, QWidget* parent) :
    QWidget(parent), _iconName(iconName), _color(color), _iconSize(iconSize)
{
    setFixedSize(diameter, diameter);
}

void IconDisc::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(_color, 0.12));
    p.drawEllipse(rect());
    // With diameter 72 and icon size 32 the icon starts at (20, 20).
    const QRect iconRect((width() - _iconSize) / 2, (height() - _iconSize) / 2, _iconSize, _iconSize);
    appIcon(_iconName, _color).paint(&p, iconRect);
}

}  // namespace koravel
