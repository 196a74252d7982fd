#pragma once
// The app's entry, called by the host once the application object exists.
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

namespace koravel {

// Restores the stored session, builds the one ApiClient and returns the root widget (KoravelApp),
// parented to `parent`. Throws SettingsError when a setting is unusable (the host reports it and
// exits with 1).
QCoro::Task<QWidget*> appMain(QStringList args, QWidget* parent);

}  // namespace koravel
