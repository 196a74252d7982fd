#pragma once
// What the root shows: the sign-in screen when signed out, the home shell when signed in.
#include "app_root.h"
#include "screens/shell/home_shell.h"

namespace koravel {

RootBranches appBranches(ShellOptions shellOptions = {});

}  // namespace koravel
