#pragma once
// The logging categories of the app's areas. Their debug output is off by default; a developer sees
// the failures the app deliberately swallows with QT_LOGGING_RULES="koravel.*.debug=true". The app
// writes no log of its own. A log line names the kind of a failure, never a token, a password or
// text that came from the farmer or the service.
#include <QLoggingCategory>
#include <QString>
#include <exception>

namespace koravel {

Q_DECLARE_LOGGING_CATEGORY(lcTransport)      // koravel.transport: requests and their answers
Q_DECLARE_LOGGING_CATEGORY(lcSession)        // koravel.session: sign-in state, token refresh
Q_DECLARE_LOGGING_CATEGORY(lcStore)          // koravel.store: the secure store and the preferences
Q_DECLARE_LOGGING_CATEGORY(lcSync)           // koravel.sync: the silent calendar upkeep
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)  // koravel.notifications: the notification hub
Q_DECLARE_LOGGING_CATEGORY(lcLocal)          // koravel.local: the local service of local mode

// The kind of a failure for a log line: its class, and the fixed sentence of a transport failure.
// Messages of the service are left out, since they may repeat what the farmer typed.
QString failureKind(std::exception_ptr failure);

}  // namespace koravel
