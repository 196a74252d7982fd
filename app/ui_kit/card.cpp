/*
 * Paints a rounded surface with a thin border, inset by half a pixel so that the outline stays
 * inside the widget.
 */
#include "ui_kit/card.h"

#include <QPainter>

#include "ui_kit/theme.h"

namespace koravel {

Card::Card(QWidget* parent) : QFrame(parent) { }

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::divider, 1));
    p.setBrush(theme::surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace koravel
