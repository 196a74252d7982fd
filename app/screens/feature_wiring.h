#pragma once
// Where the features meet: the pages one feature opens from another's screen, and the shell's
// background upkeep. Called once by the app's entry.
#include "screens/home_shell.h"

namespace koravel {

// Fills the herd screens' links to the care and reproduction forms.
void wireFeatureLinks();

// The shell's hooks of the features (the silent reminder upkeep).
ShellHooks featureShellHooks();

}  // namespace koravel
