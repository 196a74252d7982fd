#pragma once
// The finance controls that the guided tour points at.
#include "ui_kit/tour_anchors.h"

namespace koravel {

struct FinanceAnchors {
    static constexpr TourAnchor tabFinance{"tabFinance"};
    static constexpr TourAnchor financeEntryCards{"financeEntryCards"};
    static constexpr TourAnchor financeMonth{"financeMonth"};
};

}  // namespace koravel
