#pragma once
// The help that shows by itself: the guided tour at a new user's first start and the one-time
// screen hints. On by default; tests of other screens and the gallery turn it off so that no tour
// covers what they look at (a started tour or hint is unaffected).
namespace koravel::AutomaticHelp {

void setEnabled(bool enabled);
bool enabled();

}  // namespace koravel::AutomaticHelp
