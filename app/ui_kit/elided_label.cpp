/*
 * Paints one line of text, cut at the right to the current width. The full text is kept and the
 * cut is worked out again at each paint, so a resize needs no extra step. The size hint asks for
 * the whole text while the minimum is only as wide as the "…", which lets a layout squeeze the
 * label.
 */
#include "ui_kit/elided_label.h"

#include <QEvent>
#include <QPainter>

#include "ui_kit/theme.h"

namespace koravel {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), _text(text), _color(theme::text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ElidedLabel::setText(const QString& text)
{
    _text = text;
    setAccessibleName(text);
    setToolTip(QString());
    // The hints depend on the text, so the layout must ask for them again; a repaint alone would
    // keep the old width.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color)
{
    _color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

QString ElidedLabel::displayedText() const { return fontMetrics().elidedText(_text, Qt::ElideRight, width()); }

namespace {
// Small sizes round the ascent down: without headroom the marks above capitals (Ü, Ğ, İ) are cut.
constexpr int headroom = 2;
}  // namespace

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(_text), fontMetrics().height() + headroom};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height() + headroom};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(_color);
    p.drawText(rect(), int(_alignment), displayedText());
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace koravel
