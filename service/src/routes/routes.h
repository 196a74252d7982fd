// Each file registers the endpoints of one Part of the spec.
#pragma once

#include "http/context.h"

namespace koravel::routes {

void registerHealth(http::Router& r);
void registerAuth(http::Router& r);           // Parts 2.1, 2.3, 2.4, 3.1
void registerAnimals(http::Router& r);        // Part 5.1
void registerCare(http::Router& r);           // Part 6.1
void registerReproduction(http::Router& r);   // Part 6.5
void registerReports(http::Router& r);        // Parts 5.1, 8.1
void registerNotifications(http::Router& r);  // Part 9.1

inline void registerAll(http::Router& r)
{
    registerHealth(r);
    registerAuth(r);
    registerAnimals(r);
    registerCare(r);
    registerReproduction(r);
    registerReports(r);
    registerNotifications(r);
}

}  // namespace koravel::routes
