#include <QApplication>
#include <QPointer>
#include <cstdio>

#include "app_main.h"
#include "core/settings.h"
#include "main_window.h"

namespace {

QCoro::Task<> start(koravel::MainWindow* window, QStringList args)
{
    QWidget* root = nullptr;
    try {
        root = co_await koravel::appMain(args, window);
    } catch (const koravel::SettingsError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QCoreApplication::exit(1);
        co_return;
    }
    if (!root) {
        QCoreApplication::exit(1);
        co_return;
    }
    window->setCentralWidget(root);
    window->show();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Koravel"));
    QApplication::setOrganizationName(QStringLiteral("Koravel"));
    koravel::MainWindow window;
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();  // the program name
    start(&window, args);
    return QApplication::exec();
}
