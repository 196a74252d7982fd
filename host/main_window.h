#pragma once
#include <QMainWindow>

namespace koravel {

// The program's one window: titled, placed and sized as the product asks, hidden until the app's
// root is in it. On Windows its title bar follows the system's light or dark app mode.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QPoint initialOrigin{10, 10};
    static constexpr QSize initialSize{1100, 800};

    explicit MainWindow(QWidget* parent = nullptr);

    // Puts the app's root in the window and shows it; the root has been laid out by then, so the
    // first frame on screen is the app's, never an empty window.
    void present(QWidget* root);

signals:
    // Once, when the app's root has been painted for the first time.
    void firstFramePainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    bool _firstFramePainted = false;
};

}  // namespace koravel
