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
};

// Reads the settings; throws SettingsError naming the setting when a value is unusable.
// Tokens never travel in clear: plain http is accepted only for a loopback host.
AppSettings loadAppSettings(const QStringList& args, const QProcessEnvironment& env);

// Checks and normalises one origin; `settingName` is used in the error message.
QString checkedApiOrigin(const QString& value, const QString& settingName);

}  // namespace koravel
