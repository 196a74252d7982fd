/*
 * Defines the features' logging categories, each letting through info messages and above unless
 * logging rules say otherwise.
 */
#include "screens/feature_log.h"

namespace koravel {

Q_LOGGING_CATEGORY(lcShell, "koravel.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSignIn, "koravel.signin", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHerd, "koravel.herd", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCare, "koravel.care", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReproduction, "koravel.reproduction", QtInfoMsg)

}  // namespace koravel
