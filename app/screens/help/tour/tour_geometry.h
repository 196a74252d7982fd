#pragma once
// Where the tour's bubble goes and where its tail points, in logical pixels of the area the tour
// covers. Pure arithmetic, so every placement rule is testable without a window.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace koravel {

enum class TourBubbleSide { above, below };

struct TourInsets {
    double top = 0;
    double bottom = 0;
};

namespace TourGeometry {

inline constexpr double edgeMargin = 16;  // between the bubble and the window's edges
inline constexpr double targetGap = 14;   // between the bubble and its target
inline constexpr double maxBubbleWidth = 340;
inline constexpr double tailEndMargin = 24;  // the tail tip's least distance from the bubble's ends

// The window width minus 32, at most 340 and at least 0.
double bubbleWidth(double windowWidth);
double bubbleLeft(const std::optional<QRectF>& target, const QSizeF& window, double bubbleWidth);
TourBubbleSide sideFor(const std::optional<QRectF>& target, const TourInsets& insets, const QSizeF& window);
// The tail tip's x, from the bubble's left edge.
double tailDx(const std::optional<QRectF>& target, double bubbleLeft, double bubbleWidth);
// The bubble's top-left corner.
QPointF compute(const QSizeF& bubble, const std::optional<QRectF>& target, const TourInsets& insets,
                const QSizeF& window);

}  // namespace TourGeometry

}  // namespace koravel
