#pragma once
// The guided tour through the main window: seventeen steps over the four destinations.
#include <vector>

#include "screens/help/tour/tour_step.h"

namespace koravel {

// Built afresh on each call.
std::vector<TourStep> guidedTourSteps();

}  // namespace koravel
