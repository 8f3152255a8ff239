#include "ui/MainWindow.h"

namespace quillon::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quillon"));
    setMinimumSize(940, 580);
}

} // namespace quillon::ui
