// Expected dates derived from a reproductive event (documented in service/README.md).
#pragma once

#include "domain/dates.h"

#include <optional>
#include <string>

namespace koravel::reproduction {

inline constexpr int kGestationDays = 283;       // insemination -> calving
inline constexpr int kDryOffBeforeCalving = 60;  // dry-off this many days before calving
inline constexpr int kHeatCycleDays = 21;        // next heat after an insemination that did not take
inline constexpr int kRebreedAfterBirth = 60;    // voluntary waiting period after calving

struct Expected {
    std::optional<Date> calving, dryOff, rebreeding;
};

// INSEMINATION: confirmed true -> calving and dry-off; false -> re-breeding (heat) only;
// unknown -> all three (the heat check tells whether it took). BIRTH: re-breeding after 60 days.
Expected expectedDates(const std::string& eventType, const Date& eventDate, std::optional<bool> confirmed);

}  // namespace koravel::reproduction
