#pragma once
// The device calendar as the desktop sees it: there is none. Reminder upkeep that needs it fails
// here, quietly, and the caller ends its run.
#include <QCoro/QCoroTask>
#include <stdexcept>

namespace koravel {

class DeviceCalendarUnavailable : public std::runtime_error {
public:
    DeviceCalendarUnavailable() : std::runtime_error("no device calendar on this platform") { }
};

// Removes reminder events that older versions wrote into the device calendar. Its permission
// query is the first step, so on the desktop it always raises DeviceCalendarUnavailable.
QCoro::Task<> sweepLegacyArtifacts();

}  // namespace koravel
