#pragma once
// The logging categories of the features (see core/log.h for the rules of a log line).
#include <QLoggingCategory>

#include "core/log.h"

namespace koravel {

Q_DECLARE_LOGGING_CATEGORY(lcShell)         // koravel.shell
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)        // koravel.signin
Q_DECLARE_LOGGING_CATEGORY(lcHerd)          // koravel.herd
Q_DECLARE_LOGGING_CATEGORY(lcCare)          // koravel.care
Q_DECLARE_LOGGING_CATEGORY(lcReproduction)  // koravel.reproduction

}  // namespace koravel
