#pragma once
// Starting the app into the host window.
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace koravel {

class MainWindow;

// The app's entry as the host calls it: appMain in the program, a stand-in in tests.
using AppEntry = std::function<QCoro::Task<QWidget*>(QStringList args, QWidget* parent)>;

// The command line after the program's own name.
QStringList hostArguments(const QStringList& commandLine);

// Runs the entry with `args` and presents its root in `window`. Gives false, leaving the window
// hidden, when no root comes back or the entry fails; a failure's message goes to the standard
// error stream and, in a message box "startFailure", to the user (an unusable setting, or a local
// service that cannot be used, with its own sentence, anything else with
// unexpectedStartFailureText()); false comes once the box is closed. A missing root has no message. The program then ends with exit code 1.
QCoro::Task<bool> startApp(MainWindow* window, AppEntry entry, QStringList args);

QString unexpectedStartFailureText();

}  // namespace koravel
