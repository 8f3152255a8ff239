/*
 * Builds the main window around a RootView, with three menus. The application menu holds About,
 * Check for Updates and Quit, the Go menu holds the root view's section actions, and the Searches
 * menu holds its slide and run actions. The update action's enabled state follows the
 * UpdateController through a signal, quitting goes through the injected DesktopServices, and a
 * close that stays accepted emits closed.
 */
#include "ui/MainWindow.h"

#include "ui/Icons.h"
#include "ui/RootView.h"
#include "ui/UpdateController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace quillon::ui {

MainWindow::MainWindow(RunEngine& engine, UpdateController& updates, DesktopServices services,
                       QWidget* parent)
    : QMainWindow(parent)
    , updates_(updates)
    , services_(services)
    , root_(new RootView(engine, updates, services)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quillon"));
    setWindowIcon(appIcon());
    root_->setMinimumSize(940, 580);
    setCentralWidget(root_);
    // Must run after root_ exists, because the Go and Searches menus take their actions from it.
    buildMenu();
    resize(1120, 760);
}

void MainWindow::buildMenu() {
    QMenu* app = menuBar()->addMenu(QStringLiteral("&Quillon"));
    app->setObjectName(QStringLiteral("applicationMenu"));

    QAction* about = app->addAction(QStringLiteral("About Quillon"));
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(
            this, QStringLiteral("About Quillon"),
            QStringLiteral("Quillon %1\n\nUnsuspends exactly the Anki cards that cover a lecture.")
                .arg(QApplication::applicationVersion()));
    });

    checkForUpdates_ = app->addAction(QStringLiteral("Check for Updates…"));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesAction"));
    auto syncUpdates = [this] {
        checkForUpdates_->setEnabled(updates_.canCheckForUpdates());
    };
    connect(&updates_, &UpdateController::canCheckForUpdatesChanged, this, syncUpdates);
    // The controller is called directly; only the action's enabled state keeps it from being
    // triggered when checking is unavailable.
    connect(checkForUpdates_, &QAction::triggered, &updates_, &UpdateController::checkForUpdates);
    // Run once now, so the action starts in the controller's current state before any change
    // signal arrives.
    syncUpdates();

    app->addSeparator();
    quit_ = app->addAction(QStringLiteral("Quit Quillon"));
    // Added after the other menus are built, below.
    quit_->setObjectName(QStringLiteral("quitAction"));
    quit_->setShortcut(QKeySequence::Quit);
    connect(quit_, &QAction::triggered, this, [this] {
        // Calling an empty std::function throws bad_function_call, so an unset quit service does
        // nothing.
        if (services_.quit)
            services_.quit();
    });

    // The window's keyboard commands, listed with their shortcuts.
    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
    go->setObjectName(QStringLiteral("goMenu"));
    // One entry per section, in the order of allSections. The actions belong to RootView, so their
    // shortcuts and handlers are set there.
    for (RootView::Section section : RootView::allSections)
        go->addAction(root_->sectionAction(section));
    QMenu* searches = menuBar()->addMenu(QStringLiteral("&Searches"));
    searches->setObjectName(QStringLiteral("searchesMenu"));
    searches->addAction(root_->addSlidesAction());
    searches->addSeparator();
    searches->addAction(root_->checkAction());
    searches->addAction(root_->unsuspendAction());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // closed fires only if the event is still accepted after the base handler runs.
    if (event->isAccepted())
        emit closed();
}

} // namespace quillon::ui
