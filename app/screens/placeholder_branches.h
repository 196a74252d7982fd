#pragma once
// Plain stand-ins for the sign-in screen and the home shell, used until those screens are wired
// into the root. They show just enough to exercise the session's life cycle.
#include "app_root.h"

namespace koravel {

RootBranches placeholderBranches();

}  // namespace koravel
