#pragma once
// The report's controls that the guided tour points at.
#include "ui_kit/tour_anchors.h"

namespace koravel {

struct ReportAnchors {
    static constexpr TourAnchor tabReports{"tabReports"};
    static constexpr TourAnchor reportExport{"reportExport"};
};

}  // namespace koravel
