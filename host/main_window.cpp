#include "main_window.h"

namespace koravel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("KRVL — Koravel"));
    setGeometry(10, 10, 1100, 800);
}

}  // namespace koravel
