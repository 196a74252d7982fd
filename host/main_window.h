#pragma once
#include <QMainWindow>

namespace koravel {

// The program's one window: titled, placed and sized as the product asks.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace koravel
