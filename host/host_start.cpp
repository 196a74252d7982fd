/*
 * Awaits the app's entry coroutine and presents the widget it returns in the window, or turns a
 * thrown exception into a stderr line and a message box and yields false once that box closes.
 */
#include "host_start.h"

#include <QMessageBox>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "core/local/local_service.h"
#include "core/settings.h"
#include "main_window.h"

namespace koravel {

QStringList hostArguments(const QStringList& commandLine) { return commandLine.mid(1); }

QString startFailureTitle() { return QStringLiteral("KRVL — Koravel"); }

QString unexpectedStartFailureText()
{
    return QStringLiteral("Koravel başlatılamadı. Lütfen uygulamayı yeniden açın.");
}

QCoro::Task<bool> startApp(MainWindow* window, AppEntry entry, QStringList args)
{
    // Becomes null if the window is destroyed while the entry is suspended.
    QPointer<MainWindow> guard(window);
    QWidget* root = nullptr;
    // Carries the error out of the handlers, since co_await is not allowed inside a catch block.
    std::optional<std::string> failure;
    QString shown;  // what the user reads: a setting's own Turkish sentence, else a general one
    try {
        root = co_await entry(std::move(args), window);
    } catch (const SettingsError& e) {
        failure = e.what();
        shown = QString::fromUtf8(e.what());
    } catch (const LocalServiceError& e) {
        failure = e.what();
        shown = e.message();
    } catch (const std::exception& e) {
        failure = e.what();
        shown = unexpectedStartFailureText();
    } catch (...) {
        failure = "the app failed to start";
        shown = unexpectedStartFailureText();
    }
    if (failure) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        // Started by a double-click there is no console: the same failure in a window, then exit.
        QMessageBox box(QMessageBox::Critical, startFailureTitle(), shown, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("startFailure"));
        box.setTextFormat(Qt::PlainText);
        box.setAccessibleDescription(shown);
        // Returns at once, unlike exec(); the box lives in the coroutine frame until finished
        // resumes it.
        box.open();
        co_await qCoro(&box, &QMessageBox::finished);
        co_return false;
    }
    // A null root or a window already gone also yields false, but with no message.
    if (!root || !guard) co_return false;
    guard->present(root);
    co_return true;
}

}  // namespace koravel
