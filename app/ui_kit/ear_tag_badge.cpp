/*
 * Draws an ear tag number on a rounded tag with a punch hole, as a widget or straight onto a given
 * painter. One set of measures per size drives it all: sizeFor adds them around the text and paint
 * takes the same ones off again, so a rect of the size sizeFor gives holds the whole number in
 * full type. In a narrower rect the type shrinks first, and the text is elided only when that is
 * not enough.
 */
#include "ui_kit/ear_tag_badge.h"

#include <QPainter>
#include <QPainterPath>

#include "ui_kit/theme.h"

namespace koravel {

const QColor EarTagBadge::bodyColor{0xF2, 0xC9, 0x4C};
const QColor EarTagBadge::borderColor{0xC9, 0x97, 0x1F};
const QColor EarTagBadge::textColor{0x5C, 0x43, 0x00};

namespace {
constexpr qreal borderWidth = 1.4;
constexpr int holeGap = 2;  // between the punch hole and the number
constexpr qreal topRadius = 6;
constexpr qreal bottomRadius = 12;

// A rectangle whose top corners and bottom corners have different radii.
QPainterPath tagOutline(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left() + topRadius, r.top());
    path.lineTo(r.right() - topRadius, r.top());
    // Angles run counterclockwise from three o'clock, so 90 with a sweep of -90 goes clockwise
    // from the top of the corner circle to its right side. Each arc starts where the line before
    // it ended, and the last one ends at the starting point.
    path.arcTo(QRectF(r.right() - 2 * topRadius, r.top(), 2 * topRadius, 2 * topRadius), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottomRadius);
    path.arcTo(QRectF(r.right() - 2 * bottomRadius, r.bottom() - 2 * bottomRadius, 2 * bottomRadius, 2 * bottomRadius),
               0, -90);
    path.lineTo(r.left() + bottomRadius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomRadius, 2 * bottomRadius, 2 * bottomRadius), 270, -90);
    path.lineTo(r.left(), r.top() + topRadius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * topRadius, 2 * topRadius), 180, -90);
    path.closeSubpath();
    return path;
}
// Pixels: the type size, the diameter of the hole, then the padding on the four sides.
struct Metrics {
    int textPx, hole, left, top, right, bottom;
};

Metrics metrics(bool large)
{
    if (large) return {22, 8, 16, 6, 16, 10};
    return {14, 6, 10, 4, 10, 6};
}

QFont tagFont(bool large)
{
    QFont f = uiFont(metrics(large).textPx, QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

// The tag's type, made smaller (down to three quarters) when the number is wider than `width`.
QFont fittedTagFont(const QString& tagNumber, bool large, int width)
{
    QFont f = tagFont(large);
    const int full = metrics(large).textPx;
    // Integer division sets the smallest size: 22 * 3 / 4 is 16 and 14 * 3 / 4 is 10. When even
    // that is too wide, the font keeps it and the caller has to elide.
    for (int px = full; px >= full * 3 / 4; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(tagNumber) <= width) break;
    }
    return f;
}
}  // namespace

EarTagBadge::EarTagBadge(const QString& tagNumber, bool large, QWidget* parent) :
    QWidget(parent), _text(tagNumber), _large(large)
{
    // Maximum lets a layout squeeze the badge below its hint, down to minimumSizeHint, but not
    // stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(tr("Küpe No %1").arg(tagNumber));
}

QString EarTagBadge::shownText(const QString& tagNumber, bool large, int badgeWidth)
{
    // A tag longer than the badge is given room (a smaller type) and, failing that, ends in "…":
    // never cut at both ends.
    const Metrics m = metrics(large);
    const int width = badgeWidth - m.left - m.right;
    // The width equals the text area's in paint, so the text is cut with the same font it is drawn
    // in.
    return QFontMetrics(fittedTagFont(tagNumber, large, width)).elidedText(tagNumber, Qt::ElideRight, width);
}

QSize EarTagBadge::sizeHint() const { return sizeFor(_text, _large); }

QSize EarTagBadge::minimumSizeHint() const
{
    QSize size = sizeHint();
    // A short number keeps its own width as the minimum; only a wider badge may be squeezed to 160
    // or 120.
    size.setWidth(std::min(size.width(), _large ? 160 : 120));
    return size;
}

void EarTagBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), _text, _large);
}

QSize EarTagBadge::sizeFor(const QString& tagNumber, bool large)
{
    const Metrics m = metrics(large);
    const QFontMetrics fm(tagFont(large));
    const int width = m.left + fm.horizontalAdvance(tagNumber) + m.right;
    const int height = m.top + m.hole + holeGap + fm.height() + m.bottom;
    // Never narrower than tall enough to look like a tag around a one-digit number.
    return {std::max(width, m.hole * 4), height};
}

void EarTagBadge::paint(QPainter& p, const QRect& rect, const QString& tagNumber, bool large)
{
    const Metrics m = metrics(large);
    // The painter may belong to a caller that goes on drawing, so its pen, brush, font and render
    // hint are restored at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path: moving the outline in by half the border, 0.7, keeps the
    // stroke inside the rect.
    const qreal inset = borderWidth / 2;
    const QRectF body = QRectF(rect).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(borderColor, borderWidth));
    p.setBrush(bodyColor);
    p.drawPath(tagOutline(body));

    const QRectF hole(rect.left() + rect.width() / 2.0 - m.hole / 2.0, rect.top() + m.top, m.hole, m.hole);
    p.setPen(QPen(borderColor, 1));
    p.setBrush(theme::background);
    p.drawEllipse(hole);

    p.setPen(textColor);
    const QRect textArea(rect.left() + m.left, rect.top() + m.top + m.hole + holeGap, rect.width() - m.left - m.right,
                         rect.height() - m.top - m.hole - holeGap - m.bottom);
    p.setFont(fittedTagFont(tagNumber, large, textArea.width()));
    p.drawText(textArea, Qt::AlignCenter, shownText(tagNumber, large, rect.width()));
    p.restore();
}

}  // namespace koravel
