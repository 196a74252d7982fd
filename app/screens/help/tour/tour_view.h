#pragma once
// The tour over a window: it dims everything but a rounded cut-out around one control after
// another (switching the shell's destination first where a step asks), and explains each in a
// bubble beside it. It lays itself over the whole window, above every page, and removes itself
// when the tour ends; `ended` carries whether any step was shown.
//
// Keyboard: Esc closes, Enter / → goes on, ← goes back. A click on the dimmed area goes on.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

#include "screens/help/tour/tour_geometry.h"
#include "screens/help/tour/tour_step.h"

namespace koravel {

class TourBubble;

class TourView : public QWidget {
    Q_OBJECT
public:
    // `window` is the top-level widget the tour covers; `steps` must not be empty.
    TourView(QWidget* window, std::vector<TourStep> steps, TourHost host = {},
             std::chrono::milliseconds anchorTimeout = guidedTourAnchorTimeout);
    ~TourView() override;

    // Tours on screen in this process (starters of tours and hints do nothing while one runs).
    static int activeCount();

    // Lays the view over the window and shows the first step that can be shown.
    void start();

    void next();
    void back();
    void finish();

    int currentIndex() const { return _index; }
    bool isResolving() const { return _resolving; }
    bool bubbleShown() const { return _bubbleShown; }
    bool shownAny() const { return _shownAny; }
    bool isEnded() const { return _finished; }
    // The spotlight's target in window coordinates (margin included), or none.
    std::optional<QRectF> target() const { return _target; }
    TourBubble* bubble() const { return _bubble; }
    const std::vector<TourStep>& steps() const { return _steps; }

signals:
    // A new step is on screen.
    void stepShown(int index);
    // The tour is over; true when any step was shown.
    void ended(bool shownAny);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab moves among the bubble's buttons only, never to the covered window below.
    bool focusNextPrevChild(bool next) override;

private:
    QCoro::Task<> _show(int index, int direction);
    // The rectangle of the step's control in window coordinates, once it is drawn; none when it is
    // not found within the time-out or disappears while it is measured.
    QCoro::Task<std::optional<QRectF>> _findTarget(int index, int generation);
    QCoro::Task<> _scrollIntoView(QWidget* control);
    bool _isDrawn(const QWidget* control) const;
    void _setDrawnTarget(std::optional<QRectF> rect);
    void _placeBubble();
    void _announce();

    QPointer<QWidget> _window;
    std::vector<TourStep> _steps;
    TourHost _host;
    std::chrono::milliseconds _anchorTimeout;

    int _index = 0;
    std::optional<QRectF> _target;  // where the current step points
    std::optional<QRectF> _drawn;   // where the spotlight is drawn now (animated towards _target)
    bool _bubbleShown = false;
    bool _resolving = true;
    bool _shownAny = false;
    int _generation = 0;
    bool _finished = false;
    bool _started = false;
    bool _counted = false;  // in the active count

    double _ring = 0;     // the pulse ring, 0 → 1
    double _opacity = 0;  // the fade in and out
    QVariantAnimation _ringAnimation;
    QVariantAnimation _moveAnimation;
    QVariantAnimation _fadeAnimation;
    TourBubble* _bubble;
    QPointer<QWidget> _focusBefore;
};

}  // namespace koravel
