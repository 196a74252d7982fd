#pragma once
// The tour's speech bubble: a card with the step's title and text, a thin progress bar and the
// navigation buttons, and a small tail pointing at the target above or below it. Clicks on it stay
// on it (they do not reach the dimmed area, where a click means "next").
#include <QWidget>

#include "screens/help/tour/tour_geometry.h"
#include "screens/help/tour/tour_step.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace koravel {

class TourBubble : public QWidget {
    Q_OBJECT
public:
    explicit TourBubble(QWidget* parent = nullptr);

    struct Look {
        TourStep step;
        double progress = 0;  // (current index + 1) / number of steps
        bool showProgress = false;
        bool canGoBack = false;
        bool isLast = false;
    };
    void setLook(const Look& look);
    // Points the tail up at a target above (side below) or down at one below (side above), its
    // tip `tailDx` from the left edge.
    void setTail(TourBubbleSide side, double tailDx);
    // Lays the bubble out at `width`, never taller than `maxHeight` (the text scrolls then).
    void fitTo(int width, int maxHeight);

    QPushButton* nextButton() const { return _next; }
    QPushButton* backButton() const { return _back; }
    QPushButton* closeButton() const { return _close; }
    QString title() const;
    QString body() const;
    TourBubbleSide side() const { return _side; }
    double tailDx() const { return _tailDx; }

    static constexpr int tailWidth = 18;
    static constexpr int tailHeight = 9;

signals:
    void nextRequested();
    void backRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect cardRect() const;

    QWidget* _card;
    QWidget* _progress;
    QLabel* _title;
    QLabel* _body;
    QScrollArea* _bodyScroll;
    QPushButton* _close;
    QPushButton* _back;
    QPushButton* _next;
    TourBubbleSide _side = TourBubbleSide::below;
    double _tailDx = 0;
    double _progressValue = 0;
};

}  // namespace koravel
