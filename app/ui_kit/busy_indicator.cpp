/*
 * Draws a turning arc whose angle comes from the wall clock rather than a frame counter. The timer
 * only requests repaints, and runs only between show and hide, so a hidden indicator causes none.
 */
#include "ui_kit/busy_indicator.h"

#include <QDateTime>
#include <QPainter>

#include "ui_kit/theme.h"

namespace koravel {

BusyIndicator::BusyIndicator(int diameter, QWidget* parent) : QWidget(parent), _diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Yükleniyor"));
    _tick.setInterval(33);
    connect(&_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

qreal BusyIndicator::currentPhase() { return (QDateTime::currentMSecsSinceEpoch() % 1000) / 1000.0; }

void BusyIndicator::paint(QPainter& p, const QRectF& rect, qreal phase)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the width, but at least 2.5: 3.6 at a width of 36, and 2.5 at 25 or less.
    const qreal stroke = std::max<qreal>(2.5, rect.width() / 10);
    const QRectF ring = rect.adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(theme::withAlpha(theme::accent, 0.15), stroke));
    p.drawEllipse(ring);
    QPen arc(theme::accent, stroke);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. Phase 0 starts
    // at the top and 0.25 gives 0, three o'clock; the negative span draws 100 degrees clockwise.
    const int start = int(-phase * 360 * 16) + 90 * 16;
    p.drawArc(ring, start, -100 * 16);
    p.restore();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int side = std::min(width(), height());
    paint(p, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), currentPhase());
}

void BusyIndicator::showEvent(QShowEvent*) { _tick.start(); }
void BusyIndicator::hideEvent(QHideEvent*) { _tick.stop(); }

}  // namespace koravel
