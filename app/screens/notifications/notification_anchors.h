#pragma once
// The notifications' controls that the guided tour points at.
#include "ui_kit/tour_anchors.h"

namespace koravel {

struct NotificationAnchors {
    static constexpr TourAnchor moreNotifications{"moreNotifications"};
};

}  // namespace koravel
