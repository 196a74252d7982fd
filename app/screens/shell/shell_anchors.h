#pragma once
// The shell's controls that the guided tour points at: the sidebar, the More tab and its tour entry.
#include "ui_kit/tour_anchors.h"

namespace koravel {

struct ShellAnchors {
    static constexpr TourAnchor navigationBar{"navigationBar"};
    static constexpr TourAnchor tabMore{"tabMore"};
    static constexpr TourAnchor moreGuidedTour{"moreGuidedTour"};
};

}  // namespace koravel
