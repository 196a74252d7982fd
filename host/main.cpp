// The `koravel` program: creates the application and the hidden main window, starts the app's
// entry with the command-line arguments and shows the window once the app's root is ready.
// Ends with 0 when the window is closed, 1 when the app's root cannot be created.
//   --version                  prints the version and ends, without a display
//   --quit-after-first-paint   ends with 0 right after the first frame of the first screen is painted
//                              (start-up measurements, the package's smoke test)
#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstring>

#include "koravel_version.h"

#include "app_main.h"
#include "core/toolkit_language.h"
#include "host_start.h"
#include "main_window.h"

#ifdef Q_OS_WIN
#include "windows/com_apartment.h"
#include "windows/win_console.h"
#endif

int main(int argc, char** argv)
{
#ifdef Q_OS_WIN
    koravel::win::attachConsole();         // the parent's console, or a new one under a debugger
    koravel::win::ComApartment apartment;  // single-threaded, before any window or service exists
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("koravel %s\n", KORAVEL_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Koravel"));
    QApplication::setOrganizationName(QStringLiteral("Koravel"));
    QApplication::setDesktopFileName(QStringLiteral("koravel"));
    koravel::installToolkitTranslations(app);

    koravel::MainWindow window;
    if (QCoreApplication::arguments().contains(QStringLiteral("--quit-after-first-paint")))
        QObject::connect(&window, &koravel::MainWindow::firstFramePainted, &app, [] { QCoreApplication::exit(0); });
    auto started = koravel::startApp(&window, &koravel::appMain, koravel::hostArguments(QCoreApplication::arguments()));
    QCoro::connect(std::move(started), &app, [](bool ok) {
        // Queued: the entry may finish before the event loop runs, and exit() is lost before exec().
        if (!ok)
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    });
    return QApplication::exec();
}
