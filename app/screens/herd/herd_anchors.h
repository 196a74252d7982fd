#pragma once
// The herd's controls that the guided tour points at.
#include "ui_kit/tour_anchors.h"

namespace koravel {

struct HerdAnchors {
    static constexpr TourAnchor tabAnimals{"tabAnimals"};
    static constexpr TourAnchor animalAdd{"animalAdd"};
    static constexpr TourAnchor animalSearch{"animalSearch"};
    static constexpr TourAnchor animalFilters{"animalFilters"};
};

}  // namespace koravel
