/*
 * Runs a tour as coroutines over one window-sized widget. start(), next() and back() launch
 * _show(), which brings up the step's destination, waits in _findTarget() for its control to be
 * drawn and scrolled into view, and only then commits the new index and target. From there
 * _setDrawnTarget() moves the spotlight, _placeBubble() follows it and paintEvent() draws from
 * _drawn and _opacity. finish() raises _generation, which the coroutines compare after their
 * waits, so a search still under way stops without showing its step.
 */
#include "screens/help/tour/tour_view.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include "core/attempt.h"
#include "core/load_ticket.h"
#include "screens/help/tour/tour_bubble.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// Raised by start() and lowered once per view, in finish() or, if that never ran, in the
// destructor; _counted keeps the two from both doing it.
int activeTours = 0;

const QColor dimColour{0x0C, 0x15, 0x12};
constexpr double dimOpacity = 0.78;
const QColor spotColour{0x89, 0xD7, 0xA1};

// With the guided tour's 2000 ms time-out this gives up to about 25 looks at a control that has
// not appeared.
constexpr std::chrono::milliseconds pollInterval{80};
constexpr std::chrono::milliseconds scrollDuration{240};

// The end of the next frame: queued layouts and paints have run by then.
QCoro::Task<> nextFrame() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

double easeOut(double t) { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t); }

// Expects t already eased. An x going from 10 to 50 is at 20 for t = 0.25.
QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

}  // namespace

TourView::TourView(QWidget* window, std::vector<TourStep> steps, TourHost host,
                   std::chrono::milliseconds anchorTimeout) :
    QWidget(window),
    _window(window), _steps(std::move(steps)), _host(std::move(host)), _anchorTimeout(anchorTimeout)
{
    setObjectName(QStringLiteral("tourView"));
    setAccessibleName(tr("Rehberli tur"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);

    _bubble = new TourBubble(this);
    _bubble->hide();
    connect(_bubble, &TourBubble::nextRequested, this, &TourView::next);
    connect(_bubble, &TourBubble::backRequested, this, &TourView::back);
    connect(_bubble, &TourBubble::closeRequested, this, &TourView::finish);
    // A focused button would take the arrow keys for moving the focus; the tour's keys win.
    for (QWidget* button : {static_cast<QWidget*>(_bubble->closeButton()), static_cast<QWidget*>(_bubble->backButton()),
                            static_cast<QWidget*>(_bubble->nextButton())})
        button->installEventFilter(this);

    _ringAnimation.setStartValue(0.0);
    _ringAnimation.setEndValue(1.0);
    _ringAnimation.setDuration(700);
    connect(&_ringAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _ring = v.toDouble();
        update();
    });

    _moveAnimation.setStartValue(0.0);
    _moveAnimation.setEndValue(1.0);
    _moveAnimation.setDuration(280);
    _moveAnimation.setEasingCurve(QEasingCurve::OutCubic);

    _fadeAnimation.setStartValue(0.0);
    _fadeAnimation.setEndValue(1.0);
    connect(&_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _opacity = v.toDouble();
        update();
    });
}

TourView::~TourView()
{
    // Still set only if the view is destroyed without finish(), for example together with its
    // window, which is its parent.
    if (_counted) --activeTours;
    if (_window) _window->removeEventFilter(this);
    if (_focusBefore) _focusBefore->setFocus(Qt::OtherFocusReason);
}

int TourView::activeCount() { return activeTours; }

void TourView::start()
{
    if (_started) return;
    _started = true;
    _counted = true;
    ++activeTours;
    if (!_window || _steps.empty()) {
        finish();
        return;
    }
    // Read before the view takes the focus, or the view itself would be remembered and the focus
    // could not go back.
    _focusBefore = QApplication::focusWidget();
    _window->installEventFilter(this);
    setGeometry(_window->rect());
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
    _fadeAnimation.setDuration(160);
    _fadeAnimation.setDirection(QAbstractAnimation::Forward);
    _fadeAnimation.start();
    // The first step is looked for after this frame; only the dimming shows until then.
    QTimer::singleShot(0, this, [this] { koravel::start(this, _show(0, +1)); });
}

void TourView::next()
{
    // _resolving starts out true, so clicks and keys are ignored until the first step is up, and
    // again while a later one is looked for.
    if (_resolving || _finished) return;
    if (_index >= int(_steps.size()) - 1) {
        finish();
        return;
    }
    koravel::start(this, _show(_index + 1, +1));
}

void TourView::back()
{
    if (_resolving || _finished || _index <= 0) return;
    koravel::start(this, _show(_index - 1, -1));
}

// Reached from the close button, Esc, the end of the list and a start without steps; the flag
// makes ended go out at most once.
void TourView::finish()
{
    if (_finished) return;
    _finished = true;
    // Over as soon as it ends: the fade-out does not hold back the next tour.
    if (_counted) --activeTours;
    _counted = false;
    ++_generation;  // whatever is still being looked for is dropped
    _bubble->hide();
    // The view lives on for the 220 ms fade; clicks made meanwhile go to the page underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clearFocus();
    if (_focusBefore) _focusBefore->setFocus(Qt::OtherFocusReason);
    emit ended(_shownAny);
    _fadeAnimation.stop();
    _fadeAnimation.setDuration(220);
    // Starts from the opacity reached so far, so closing during the fade-in does not flash to full
    // dimming first.
    _fadeAnimation.setStartValue(_opacity);
    _fadeAnimation.setEndValue(0.0);
    connect(&_fadeAnimation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    _fadeAnimation.start();
}

// Looks for a step that can be shown, from index on in the given direction (+1 or -1), and puts it
// up. Until one is found the previous step keeps its bubble and _index is unchanged. Running past
// the last step ends the tour.
QCoro::Task<> TourView::_show(int index, int direction)
{
    const LoadTicket t(this);
    // A number of its own for this call. It is compared with _generation after the waits below,
    // and a mismatch means finish() or a newer call has taken over.
    const int generation = ++_generation;
    _resolving = true;
    update();
    std::optional<QRectF> target;
    for (;;) {
        if (index < 0 || index >= int(_steps.size())) {
            finish();
            co_return;
        }
        const TourStep& step = _steps[size_t(index)];
        if (step.tab && _host) {
            co_await _host(*step.tab);
            if (!t || _finished || generation != _generation) co_return;
        }
        if (!step.pointsAtSomething()) {
            target.reset();
            break;
        }
        const std::optional<QRectF> found = co_await _findTarget(index, generation);
        if (!t || _finished || generation != _generation) co_return;
        if (found) {
            const double m = step.spotlightMargin;
            // A control at 100, 50 of 80 by 40 gives, with the margin of 6, a cut-out at 94, 44 of
            // 92 by 52.
            target = found->adjusted(-m, -m, m, m);
            break;
        }
        index += direction;  // not on screen: skipped in the direction of travel
    }
    _index = index;
    _target = target;
    _bubbleShown = true;
    _resolving = false;
    _shownAny = true;
    const TourStep& step = _steps[size_t(_index)];
    const int count = int(_steps.size());
    // Progress goes by place in the list, skipped steps included: _index 2 of 17 gives 3/17, about
    // 0.18.
    _bubble->setLook({.step = step,
                      .progress = double(_index + 1) / count,
                      .showProgress = count > 1,
                      .canGoBack = _index > 0,
                      .isLast = _index == count - 1});
    _setDrawnTarget(_target);
    _bubble->show();
    _placeBubble();
    _ringAnimation.stop();
    _ringAnimation.start();
    update();
    _announce();
    emit stepShown(_index);
}

// Having a widget is not enough: it must belong to the covered window, be visible along with its
// parents and have a size, or its rectangle would mean nothing here.
bool TourView::_isDrawn(const QWidget* control) const
{
    return control && _window && control->window() == _window.data() && control->isVisible() &&
        !control->size().isEmpty();
}

QCoro::Task<std::optional<QRectF>> TourView::_findTarget(int index, int generation)
{
    const LoadTicket t(this);
    const auto deadline = std::chrono::steady_clock::now() + _anchorTimeout;
    for (;;) {
        // The target is asked for again on every round, as an anchor may come to life while the
        // page is being built. The look comes before the deadline test, so even a time-out of zero
        // gets one try.
        if (QWidget* control = _steps[size_t(index)].target(); _isDrawn(control)) {
            QPointer<QWidget> held(control);
            co_await _scrollIntoView(control);
            if (!t || generation != _generation) co_return std::nullopt;
            co_await nextFrame();
            if (!t || generation != _generation) co_return std::nullopt;
            if (!held || !_isDrawn(held)) co_return std::nullopt;  // gone while it was measured
            co_return QRectF(QRect(held->mapTo(_window.data(), QPoint(0, 0)), held->size()));
        }
        if (std::chrono::steady_clock::now() >= deadline) co_return std::nullopt;
        co_await QCoro::sleepFor(pollInterval);
        if (!t || generation != _generation) co_return std::nullopt;
    }
}

QCoro::Task<> TourView::_scrollIntoView(QWidget* control)
{
    // The nearest scroll area whose content holds the control: centre the control in it.
    QScrollArea* area = nullptr;
    for (QWidget* w = control->parentWidget(); w && !area; w = w->parentWidget())
        if (auto* candidate = qobject_cast<QScrollArea*>(w);
            candidate && candidate->widget() && candidate->widget()->isAncestorOf(control))
            area = candidate;
    if (!area) co_return;
    QScrollBar* bar = area->verticalScrollBar();
    const QPoint inContent = control->mapTo(area->widget(), QPoint(0, 0));
    // Scroll value that puts the control's middle at the viewport's middle. A control at y 900, 40
    // high, in a viewport of 600 wants 900 + 20 - 300 = 620; with a bar that ends at 500 it
    // becomes 500.
    const int wanted = std::clamp(inContent.y() + control->height() / 2 - area->viewport()->height() / 2,
                                  bar->minimum(), bar->maximum());
    if (wanted == bar->value()) co_return;
    // Owned by the bar and deleted when it stops, so the scroll runs to its end even if the tour
    // is closed midway.
    auto* scroll = new QPropertyAnimation(bar, "value", bar);
    scroll->setDuration(int(scrollDuration.count()));
    scroll->setEasingCurve(QEasingCurve::InOutCubic);
    scroll->setEndValue(wanted);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
    co_await QCoro::sleepFor(scrollDuration + std::chrono::milliseconds(20));
}

void TourView::_setDrawnTarget(std::optional<QRectF> rect)
{
    _moveAnimation.stop();
    // The old handler holds its own from and to; left connected, it would write _drawn alongside
    // the new one.
    disconnect(&_moveAnimation, &QVariantAnimation::valueChanged, this, nullptr);
    if (!rect || !_drawn) {
        // Nothing to move from or to: the spotlight appears where it belongs.
        _drawn = rect;
        return;
    }
    // Taken from the rectangle on screen, which may be halfway through an interrupted move, so the
    // spotlight does not jump.
    const QRectF from = *_drawn;
    const QRectF to = *rect;
    connect(&_moveAnimation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant& v) {
        _drawn = lerp(from, to, v.toDouble());
        _placeBubble();
        update();
    });
    _moveAnimation.start();
}

// Runs for every frame of a move as well as for a new step and a resize, so the bubble travels
// with _drawn rather than waiting at _target.
void TourView::_placeBubble()
{
    if (!_bubbleShown || _finished) return;
    const QSizeF window = size();
    const TourInsets insets{};
    const double width = TourGeometry::bubbleWidth(window.width());
    const int maxHeight = std::max(0, int(window.height() - insets.top - insets.bottom - 2 * TourGeometry::edgeMargin));
    const TourBubbleSide side = TourGeometry::sideFor(_drawn, insets, window);
    const double left = TourGeometry::bubbleLeft(_drawn, window, width);
    _bubble->setTail(side, TourGeometry::tailDx(_drawn, left, width));
    _bubble->fitTo(int(width), maxHeight);
    // Needs the final size of the bubble, so fitTo() has to come first.
    const QPointF at = TourGeometry::compute(QSizeF(_bubble->size()), _drawn, insets, window);
    _bubble->move(at.toPoint());
    _bubble->raise();
}

void TourView::_announce()
{
    // A screen reader reads the new step.
    QAccessibleEvent event(_bubble, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void TourView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_opacity);
    const QColor dim = theme::withAlpha(dimColour, dimOpacity);
    const double radius = _bubbleShown ? _steps[size_t(_index)].cornerRadius : 14;
    if (!_drawn) {
        p.fillRect(rect(), dim);
        return;
    }
    QPainterPath all;
    all.addRect(rect());
    QPainterPath hole;
    hole.addRoundedRect(*_drawn, radius, radius);
    p.fillPath(all.subtracted(hole), dim);
    p.setPen(QPen(theme::withAlpha(spotColour, 0.85), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hole);
    if (_ring > 0 && _ring < 1) {
        // Halfway, at _ring 0.5, e is 0.875: the ring has grown 14 of its 16 pixels and its alpha
        // is down to about 0.06.
        const double e = easeOut(_ring);
        const double grow = 16 * e;
        QPainterPath ring;
        ring.addRoundedRect(_drawn->adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        p.setPen(QPen(theme::withAlpha(spotColour, (1 - e) * 0.45), 2));
        p.drawPath(ring);
    }
}

void TourView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    next();  // a click on the dimmed area goes on
}

void TourView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        finish();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        next();
        break;
    case Qt::Key_Left:
        back();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TourView::focusNextPrevChild(bool next)
{
    QList<QWidget*> buttons;
    for (QWidget* b : {static_cast<QWidget*>(_bubble->closeButton()), static_cast<QWidget*>(_bubble->backButton()),
                       static_cast<QWidget*>(_bubble->nextButton())})
        if (b->isVisibleTo(this)) buttons << b;
    if (buttons.isEmpty() || !_bubble->isVisible()) return true;  // the focus stays on the tour
    const qsizetype at = buttons.indexOf(QApplication::focusWidget());
    const qsizetype count = buttons.size();
    // With three buttons, going back from the first gives (0 + 2) % 3 = 2, the last. If none has
    // the focus, Tab starts at the first and Shift+Tab at the last.
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    buttons[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TourView::eventFilter(QObject* watched, QEvent* event)
{
    // Events of the three bubble buttons: the left and right arrows are consumed here, other keys
    // stay with the button.
    if (watched != _window && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    if (watched == _window && event->type() == QEvent::Resize) {
        setGeometry(_window->rect());
        // The window's layout moves the target with it: measure it again once that has run.
        QTimer::singleShot(0, this, [this] {
            if (!_bubbleShown || _finished || _resolving) return;
            const TourStep& step = _steps[size_t(_index)];
            if (QWidget* control = step.target(); step.pointsAtSomething() && _isDrawn(control)) {
                const double m = step.spotlightMargin;
                _target =
                    QRectF(QRect(control->mapTo(_window.data(), QPoint(0, 0)), control->size())).adjusted(-m, -m, m, m);
                // A move still running would go on writing rectangles measured before the resize.
                _moveAnimation.stop();
                _drawn = _target;
            }
            _placeBubble();
            update();
        });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace koravel
