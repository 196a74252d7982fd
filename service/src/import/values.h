// Reading a cell as the value of a field: header names, days and numbers as Excel writes them in Turkey.
#pragma once

#include "domain/dates.h"
#include "import/sheet.h"

#include <optional>
#include <string>

namespace koravel::import {

// A header name reduced for matching: Turkish letters folded and their accents dropped, everything
// but letters and digits left out ("Küpe No", "KUPE NO" and "küpe_no" are all "kupeno").
std::string headerKey(const std::string& header);

// The day of a 1900-system date serial (with its 29 February 1900, which never was: no day).
std::optional<Date> daySerial(double serial);
// A day: a date cell or number (a serial), or a text "15.03.2021", "15/03/2021", "2021-03-15"
// (a time after it is ignored). Nothing when it names no real day.
std::optional<Date> readDay(const Cell& cell);
// A decimal as the service reads it ("1500.75"): a number cell as it is, a text with "," or "." as the
// decimal mark and "." or "," between thousands ("1.500,75", "1500,75", "1500.75", "1.500" is 1500).
// Nothing when the text is no number.
std::optional<std::string> readDecimal(const Cell& cell);

}  // namespace koravel::import
