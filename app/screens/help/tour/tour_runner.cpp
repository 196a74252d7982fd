/*
 * Turns one tour into an awaitable call: the view reports its end by signal, and the coroutine
 * waits on a gate over that signal before returning the result.
 */
#include "screens/help/tour/tour_runner.h"

#include <QPointer>
#include <QCoro/QCoroSignal>

#include "core/signal_gate.h"
#include "screens/help/tour/tour_view.h"

namespace koravel {

QCoro::Task<bool> startTour(QWidget* context, std::vector<TourStep> steps, TourHost host,
                            std::chrono::milliseconds anchorTimeout)
{
    if (steps.empty() || !context || !context->window()) co_return false;
    // Over the whole window, above every page opened over the shell.
    auto* view = new TourView(context->window(), std::move(steps), std::move(host), anchorTimeout);
    // Stays false unless ended delivers true; the view's destructor does not emit it.
    bool shown = false;
    QObject::connect(view, &TourView::ended, view, [&shown](bool any) { shown = any; });
    SignalGate over(view, &TourView::ended);
    view->start();
    if (QPointer<TourView>(view) && !view->isEnded()) co_await qCoro(&over, &SignalGate::opened);
    co_return shown;
}

}  // namespace koravel
