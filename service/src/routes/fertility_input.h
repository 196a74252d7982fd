// The day of the fertility lists and the year of the figures, read alike by every fertility request
// (the answers and the export).
#pragma once

#include "domain/dates.h"
#include "http/context.h"

namespace koravel::routes::fertility_input {

// `date`: a day of the years 2000–2100; left out or empty: today. Else 400 naming `date`.
Date day(const http::Ctx& c);
// `year`: 2000–2100; left out or empty: this year. Else 400 naming `year`.
int year(const http::Ctx& c);

}  // namespace koravel::routes::fertility_input
