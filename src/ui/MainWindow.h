#pragma once

#include "engine/RunEngine.h"
#include "ui/DesktopServices.h"

#include <QMainWindow>

class QAction;

namespace quillon::ui {

class RootView;
class UpdateController;

// The "Quillon" window: the root view and the application menu.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(RunEngine& engine, UpdateController& updates, DesktopServices services,
               QWidget* parent = nullptr);

    RootView* rootView() const { return root_; }
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    QAction* quitAction() const { return quit_; }

signals:
    // The user closed the window (it is hidden, not destroyed).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();

    UpdateController& updates_;
    DesktopServices services_;
    RootView* root_;
    QAction* checkForUpdates_ = nullptr;
    QAction* quit_ = nullptr;
};

} // namespace quillon::ui
