// Where the tour's bubble goes and where its tail points, for the windows and targets that matter:
// a target near either edge, a narrow window, a target low in the window, no target at all.
#include <QtTest>

#include "screens/help/tour/tour_geometry.h"

using namespace koravel;
using namespace koravel::TourGeometry;

using Target = std::optional<QRectF>;
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(TourBubbleSide)

class TourGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void bubbleWidthFollowsTheWindow_data();
    void bubbleWidthFollowsTheWindow();
    void tailStaysOnTheBubble_data();
    void tailStaysOnTheBubble();
    void aWindowTooShortKeepsTheBubbleAtTheTopMargin();
};

void TourGeometryTest::placement_data()
{
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<Target>("target");
    QTest::addColumn<double>("bubbleHeight");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("tail");
    QTest::addColumn<TourBubbleSide>("side");
    QTest::addColumn<double>("top");

    // Centred at x 100: the bubble is held 16 from the left edge, the tail points back at the target.
    QTest::newRow("target near the left edge") << QSizeF(1100, 800) << Target(QRectF(80, 200, 40, 40)) << 180.0 << 340.0
                                               << 16.0 << 84.0 << TourBubbleSide::below << 254.0;
    // At the right edge: the bubble's right edge 16 from the window's, the tail 24 from its end.
    QTest::newRow("target at the right edge") << QSizeF(1100, 800) << Target(QRectF(1060, 200, 40, 40)) << 180.0
                                              << 340.0 << 744.0 << 316.0 << TourBubbleSide::below << 254.0;
    // 300 − 16 − 268 = 16 is not more than 16: the bubble is centred, which is 16 again.
    QTest::newRow("narrow window") << QSizeF(300, 800) << Target(QRectF(10, 100, 40, 40)) << 200.0 << 268.0 << 16.0
                                   << 24.0 << TourBubbleSide::below << 154.0;
    // Low in the window with more room above: the bubble goes above, 14 over the target.
    QTest::newRow("target low in the window") << QSizeF(1100, 800) << Target(QRectF(500, 700, 100, 40)) << 180.0
                                              << 340.0 << 380.0 << 170.0 << TourBubbleSide::above << 506.0;
    // Equal room above and below: below.
    QTest::newRow("tie goes below") << QSizeF(1100, 800) << Target(QRectF(500, 380, 100, 40)) << 100.0 << 340.0 << 380.0
                                    << 170.0 << TourBubbleSide::below << 434.0;
    // A target so low that the wanted top would leave the window: held 16 above the bottom.
    QTest::newRow("held inside the window") << QSizeF(1100, 800) << Target(QRectF(500, 10, 100, 700)) << 180.0 << 340.0
                                            << 380.0 << 170.0 << TourBubbleSide::below << 604.0;
    // No target: centred both ways, tail in the middle of its top edge.
    QTest::newRow("no target") << QSizeF(1100, 800) << Target() << 200.0 << 340.0 << 380.0 << 170.0
                               << TourBubbleSide::below << 300.0;
}

void TourGeometryTest::placement()
{
    QFETCH(QSizeF, window);
    QFETCH(Target, target);
    QFETCH(double, bubbleHeight);
    QFETCH(double, width);
    QFETCH(double, left);
    QFETCH(double, tail);
    QFETCH(TourBubbleSide, side);
    QFETCH(double, top);

    QCOMPARE(bubbleWidth(window.width()), width);
    QCOMPARE(bubbleLeft(target, window, width), left);
    QCOMPARE(tailDx(target, left, width), tail);
    QCOMPARE(sideFor(target, {}, window), side);
    QCOMPARE(compute(QSizeF(width, bubbleHeight), target, {}, window), QPointF(left, top));
    // Whatever the target, the bubble stays inside the window's margins.
    QVERIFY(left >= 0 && left + width <= window.width());
    QVERIFY(top >= edgeMargin && top + bubbleHeight <= window.height() - edgeMargin);
}

void TourGeometryTest::bubbleWidthFollowsTheWindow_data()
{
    QTest::addColumn<double>("window");
    QTest::addColumn<double>("width");
    QTest::newRow("wide") << 1100.0 << 340.0;
    QTest::newRow("exactly 372") << 372.0 << 340.0;
    QTest::newRow("narrower") << 200.0 << 168.0;
    QTest::newRow("narrower than the margins") << 20.0 << 0.0;
}

void TourGeometryTest::bubbleWidthFollowsTheWindow()
{
    QFETCH(double, window);
    QFETCH(double, width);
    QCOMPARE(bubbleWidth(window), width);
}

void TourGeometryTest::tailStaysOnTheBubble_data()
{
    QTest::addColumn<double>("targetCentre");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("tail");
    QTest::newRow("left of the bubble") << 0.0 << 340.0 << 24.0;
    QTest::newRow("inside") << 200.0 << 340.0 << 200.0;
    QTest::newRow("right of the bubble") << 2000.0 << 340.0 << 316.0;
    // Narrower than 48: the tip stays in the middle.
    QTest::newRow("tiny bubble, far left") << 0.0 << 40.0 << 20.0;
    QTest::newRow("tiny bubble, far right") << 500.0 << 40.0 << 20.0;
}

void TourGeometryTest::tailStaysOnTheBubble()
{
    QFETCH(double, targetCentre);
    QFETCH(double, width);
    QFETCH(double, tail);
    const Target target = QRectF(targetCentre - 10, 100, 20, 20);
    QCOMPARE(tailDx(target, 0, width), tail);
}

void TourGeometryTest::aWindowTooShortKeepsTheBubbleAtTheTopMargin()
{
    const QSizeF window(1100, 150);
    const QPointF at = compute(QSizeF(340, 200), QRectF(500, 100, 40, 20), {.top = 10, .bottom = 0}, window);
    QCOMPARE(at.y(), 26.0);
    // Insets count as taken space on both sides.
    QCOMPARE(sideFor(QRectF(500, 300, 40, 20), {.top = 0, .bottom = 200}, QSizeF(1100, 800)), TourBubbleSide::above);
}

QTEST_APPLESS_MAIN(TourGeometryTest)
#include "test_tour_geometry.moc"
