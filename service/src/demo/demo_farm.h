// The demo farm of `--demo`: created once, a few hundred animals with care and reproduction history.
#pragma once

#include "db/database.h"

#include <ostream>

namespace koravel::demo {

inline constexpr const char* kEmail = "demo@koravel.local";
inline constexpr const char* kPassword = "koravel-demo";

// Creates the farm when its account is missing; always prints the e-mail and password to out.
void ensureDemoFarm(db::Database& database, std::ostream& out);

}  // namespace koravel::demo
