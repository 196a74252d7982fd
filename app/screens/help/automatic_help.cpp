/*
 * Keeps one process-wide flag, on at the start, behind a setter and a getter.
 */
#include "screens/help/automatic_help.h"

namespace koravel::AutomaticHelp {

namespace {
bool on = true;
}

void setEnabled(bool enabled) { on = enabled; }
bool enabled() { return on; }

}  // namespace koravel::AutomaticHelp
