// The demo farm of `--demo`: created once, a few hundred animals with care and reproduction history.
#pragma once

#include "db/database.h"

#include <ostream>
#include <string>

namespace koravel::demo {

inline constexpr const char* kEmail = "demo@koravel.local";
// The demo account's password when KORAVEL_DEMO_PASSWORD does not set one.
inline constexpr const char* kDefaultPassword = "koravel-demo";

// Creates the farm when its account is missing; always prints the e-mail and password to out.
void ensureDemoFarm(db::Database& database, std::ostream& out, const std::string& password);

}  // namespace koravel::demo
