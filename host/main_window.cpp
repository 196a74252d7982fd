#include "main_window.h"

#include <QEvent>
#include <QIcon>
#include <QLayout>

#ifdef Q_OS_WIN
#include "windows/win_theme.h"
#endif

namespace koravel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("KRVL — Koravel"));
    setWindowIcon(QIcon(QStringLiteral(":/host/koravel.png")));
    // move() places the frame's corner, as the system places a new window; resize() gives the app
    // its 1100 × 800 logical pixels (Qt scales both for the monitor's DPI).
    move(initialOrigin);
    resize(initialSize);
#ifdef Q_OS_WIN
    win::applySystemTheme(reinterpret_cast<void*>(winId()));  // winId() creates the hidden native window
#endif
}

void MainWindow::present(QWidget* root)
{
    setCentralWidget(root);
    root->installEventFilter(this);
    ensurePolished();
    if (layout()) layout()->activate();
    show();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!_firstFramePainted && watched == centralWidget() && event->type() == QEvent::Paint) {
        _firstFramePainted = true;
        watched->removeEventFilter(this);
        // After this paint has been delivered, not from inside it.
        QMetaObject::invokeMethod(this, &MainWindow::firstFramePainted, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (win::isThemeChangeMessage(message)) win::applySystemTheme(reinterpret_cast<void*>(winId()));
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif

}  // namespace koravel
