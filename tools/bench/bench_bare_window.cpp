// The yardstick of bench_startup: the least a Qt Widgets program of the app's size does before
// its first frame. A main window at (10, 10), 1100 x 800, with one label; with
// --quit-after-first-paint it ends with 0 right after that label has been painted once, the same
// moment `koravel --quit-after-first-paint` ends at.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>

namespace {

class BareWindow : public QMainWindow {
public:
    explicit BareWindow(bool quitAfterFirstPaint) : _quit(quitAfterFirstPaint)
    {
        setWindowTitle(QStringLiteral("KRVL — Koravel"));
        auto* label = new QLabel(QStringLiteral("Koravel"), this);
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
        label->installEventFilter(this);
        move(10, 10);
        resize(1100, 800);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (_quit && watched == centralWidget() && event->type() == QEvent::Paint) {
            _quit = false;
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        return QMainWindow::eventFilter(watched, event);
    }

private:
    bool _quit;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareWindow window(QCoreApplication::arguments().contains(QStringLiteral("--quit-after-first-paint")));
    window.show();
    return QApplication::exec();
}
