// Each file registers the endpoints of one feature.
#pragma once

#include "http/context.h"

namespace koravel::routes {

void registerHealth(http::Router& r);
void registerAuth(http::Router& r);
void registerAnimals(http::Router& r);
void registerCare(http::Router& r);
void registerReproduction(http::Router& r);
void registerReports(http::Router& r);
void registerNotifications(http::Router& r);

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
