#pragma once
// The small window the app shows while its local service starts (local mode): the product's name, a
// running bar and one line of progress. It goes as soon as the service answers or fails.
#include <QWidget>
#include <chrono>

class QLabel;

namespace koravel {

class StartupScreen : public QWidget {
    Q_OBJECT
public:
    explicit StartupScreen(QWidget* parent = nullptr);
    void setProgress(const QString& text);
    // Shows the window once `delay` has passed, unless it is gone by then.
    void showAfter(std::chrono::milliseconds delay);

private:
    QLabel* _progress;
};

}  // namespace koravel
