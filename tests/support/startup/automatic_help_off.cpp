// Linked into every client test: no first-run tour or screen hint covers the screen under test.
// The tests of the guided help turn it on again where they need it.
#include <QCoreApplication>

#include "screens/help/automatic_help.h"

namespace {
void automaticHelpOff() { koravel::AutomaticHelp::setEnabled(false); }
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(automaticHelpOff)
