/*
 * Derives expected dates from one event by day offsets; an event type not named here leaves all of
 * them unset.
 */
#include "domain/reproduction.h"

namespace koravel::reproduction {

Expected expectedDates(const std::string& eventType, const Date& eventDate, std::optional<bool> confirmed)
{
    Expected e;
    if (eventType == "INSEMINATION") {
        if (!confirmed || *confirmed) {
            // Inseminated on 2026-01-01: calving 2026-10-11, dry-off 2026-08-12.
            e.calving = eventDate.plusDays(kGestationDays);
            e.dryOff = e.calving->plusDays(-kDryOffBeforeCalving);
        }
        if (!confirmed || !*confirmed) e.rebreeding = eventDate.plusDays(kHeatCycleDays);
    } else if (eventType == "BIRTH") {
        e.rebreeding = eventDate.plusDays(kRebreedAfterBirth);
    }
    return e;
}

}  // namespace koravel::reproduction
