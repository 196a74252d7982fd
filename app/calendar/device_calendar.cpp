#include "calendar/device_calendar.h"

namespace koravel {

QCoro::Task<> sweepLegacyArtifacts()
{
    // The permission query: no calendar access is ever granted on the desktop.
    throw DeviceCalendarUnavailable();
    co_return;
}

}  // namespace koravel
