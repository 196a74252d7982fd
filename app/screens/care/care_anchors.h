#pragma once
// Care's controls that the guided tour points at.
#include "ui_kit/tour_anchors.h"

namespace koravel {

struct CareAnchors {
    static constexpr TourAnchor moreVaccineTypes{"moreVaccineTypes"};
};

}  // namespace koravel
