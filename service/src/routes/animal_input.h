// The animal body's keys that need no other record (numbers, days, codes), with the Turkish 400
// messages: shared by the animal routes and the spreadsheet import.
#pragma once

#include "domain/animal_store.h"
#include "http/context.h"

namespace koravel::routes {

// Applies the keys present onto f (absent keys keep their value; null clears an optional one);
// `creating`: the animal and ear tag numbers are required.
void readAnimalValues(const http::Body& b, herd::AnimalFields& f, bool creating);

}  // namespace koravel::routes
