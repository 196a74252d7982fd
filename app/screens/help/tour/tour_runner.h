#pragma once
// Shows a list of tour steps over the window of `context` and completes when the tour ends.
#include <QCoro/QCoroTask>
#include <vector>

#include "screens/help/tour/tour_step.h"

class QWidget;

namespace koravel {

// True when at least one step was shown; false for an empty list (nothing opens), for a tour whose
// steps could none be shown, and when the window goes away first. A step's tab is switched through
// `host`; without one it is shown on the current destination.
QCoro::Task<bool> startTour(QWidget* context, std::vector<TourStep> steps, TourHost host = {},
                            std::chrono::milliseconds anchorTimeout = guidedTourAnchorTimeout);

}  // namespace koravel
