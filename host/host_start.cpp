#include "host_start.h"

#include <QPointer>
#include <cstdio>
#include <exception>
#include <optional>

#include "main_window.h"

namespace koravel {

QStringList hostArguments(const QStringList& commandLine) { return commandLine.mid(1); }

QCoro::Task<bool> startApp(MainWindow* window, AppEntry entry, QStringList args)
{
    QPointer<MainWindow> guard(window);
    QWidget* root = nullptr;
    std::optional<std::string> failure;
    try {
        root = co_await entry(std::move(args), window);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "the app failed to start";
    }
    if (failure) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        co_return false;
    }
    if (!root || !guard) co_return false;
    guard->present(root);
    co_return true;
}

}  // namespace koravel
