#pragma once
// The two settings of the app: the service's API origin and its web site address.
// Build-time defaults, overridden by KORAVEL_API_ORIGIN and then by --api-origin URL.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace koravel {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AppSettings {
    QString apiOrigin;  // scheme, host and port, no trailing slash
    QString webSite;
    // The origin is the built-in loopback default (no flag, variable or build option chose it): the app
    // may start its own local service there. An origin someone set is never replaced.
    bool localService = false;
};

// The origin the app uses when nobody chose one: a koravel-service on this computer.
inline constexpr const char* builtInApiOrigin = "http://127.0.0.1:8787";

// Reads the settings; throws SettingsError naming the setting when a value is unusable.
// Tokens never travel in clear: plain http is accepted only for a loopback host.
AppSettings loadAppSettings(const QStringList& args, const QProcessEnvironment& env);
// The same with the build's default origin given (the KORAVEL_API_ORIGIN build option).
AppSettings loadAppSettings(const QStringList& args, const QProcessEnvironment& env, const QString& buildDefault);

// Checks and normalises one origin; `settingName` is used in the error message.
QString checkedApiOrigin(const QString& value, const QString& settingName);

}  // namespace koravel
