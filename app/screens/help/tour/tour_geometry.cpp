/*
 * Places the bubble from plain sizes and rectangles, keeping no state. compute() takes the
 * horizontal position from bubbleLeft() and the side from sideFor(), then limits the result to the
 * window; tailDx() must be given that same left edge to hit the target.
 */
#include "screens/help/tour/tour_geometry.h"

#include <algorithm>

namespace koravel::TourGeometry {

double bubbleWidth(double windowWidth) { return std::clamp(windowWidth - 2 * edgeMargin, 0.0, maxBubbleWidth); }

double bubbleLeft(const std::optional<QRectF>& target, const QSizeF& window, double width)
{
    const double right = window.width() - edgeMargin - width;
    // In a window 800 wide, a bubble of 340 may start between 16 and 444, so a target centred at
    // 700 gives 444, not 530. The test on right also keeps std::clamp from getting reversed
    // bounds, which is undefined.
    if (target && right > edgeMargin) return std::clamp(target->center().x() - width / 2, edgeMargin, right);
    return std::max(0.0, (window.width() - width) / 2);
}

TourBubbleSide sideFor(const std::optional<QRectF>& target, const TourInsets& insets, const QSizeF& window)
{
    if (!target) return TourBubbleSide::below;
    const double roomBelow = window.height() - insets.bottom - edgeMargin - (target->bottom() + targetGap);
    const double roomAbove = (target->top() - targetGap) - (insets.top + edgeMargin);
    // Only the free room counts, not the bubble's height, and a tie goes below.
    return roomBelow >= roomAbove ? TourBubbleSide::below : TourBubbleSide::above;
}

double tailDx(const std::optional<QRectF>& target, double left, double width)
{
    const double half = width / 2;
    if (!target) return half;
    // At width 340 the tip stays within 24 to 316. Under 48 both bounds become the middle, so they
    // never cross.
    return std::clamp(target->center().x() - left, std::min(tailEndMargin, half),
                      std::max(width - tailEndMargin, half));
}

QPointF compute(const QSizeF& bubble, const std::optional<QRectF>& target, const TourInsets& insets,
                const QSizeF& window)
{
    const double left = bubbleLeft(target, window, bubble.width());
    const double lowest = insets.top + edgeMargin;
    if (!target) return {left, std::max(lowest, (window.height() - bubble.height()) / 2)};
    const double wanted = sideFor(target, insets, window) == TourBubbleSide::below
        ? target->bottom() + targetGap
        : target->top() - targetGap - bubble.height();
    const double highest = window.height() - insets.bottom - edgeMargin - bubble.height();
    // Staying in the window wins over the gap: with a target bottom of 340, a bubble 500 high in a
    // window of 800 without insets wants 354 but gets 284, covering part of the target. One too
    // tall to fit starts at the top limit.
    return {left, highest > lowest ? std::clamp(wanted, lowest, highest) : lowest};
}

}  // namespace koravel::TourGeometry
