/*
 * Draws a short text in a tinted, rounded box. sizeFor() and paint() take everything as arguments,
 * and the widget's own sizeHint() and paintEvent() just pass its fields to them, so measuring and
 * drawing stay in step.
 */
#include "ui_kit/pill.h"

#include <QPainter>

#include "ui_kit/theme.h"

namespace koravel {

namespace {
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 3;
}  // namespace

Pill::Pill(const QString& text, const QColor& color, int fontPixelSize, QWidget* parent) :
    QWidget(parent), _text(text), _color(color), _fontPixelSize(fontPixelSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Pill::setText(const QString& text)
{
    _text = text;
    setAccessibleName(text);
    // The size policy is fixed to the hint, which depends on the text, so the layout has to ask
    // again; a new colour needs only a repaint.
    updateGeometry();
    update();
}

void Pill::setColor(const QColor& color)
{
    _color = color;
    update();
}

QSize Pill::sizeHint() const { return sizeFor(_text, _fontPixelSize); }

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), _text, _color, _fontPixelSize);
}

QSize Pill::sizeFor(const QString& text, int fontPixelSize)
{
    // Has to be the font paint() uses, or the text would not fit. A text 40 wide and 15 high gives
    // 60x21.
    const QFontMetrics fm(uiFont(fontPixelSize, QFont::Bold));
    return {fm.horizontalAdvance(text) + 2 * horizontalPadding, fm.height() + 2 * verticalPadding};
}

void Pill::paint(QPainter& p, const QRect& rect, const QString& text, const QColor& color, int fontPixelSize)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height gives round ends: a 21 pixel pill has a 20 pixel box and radius 10. Boxes
    // taller than 40 stay at 20.
    const qreal radius = std::min<qreal>(20, box.height() / 2);
    p.setPen(QPen(theme::withAlpha(color, 0.45), 1));
    p.setBrush(theme::withAlpha(color, 0.135));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(color);
    p.setFont(uiFont(fontPixelSize, QFont::Bold));
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace koravel
