#pragma once

#include "analytics/UsageAnalytics.h"
#include "engine/EngineConfig.h"
#include "engine/RunEngine.h"
#include "ui/DesktopServices.h"

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quillon::ui {

class MainWindow;
class UpdateController;

// The application object: owns the one engine and the one update controller
// for the life of the process, the main window and the tray item. Closing the
// window keeps the program running where a tray can bring it back.
class TessaroApp : public QObject {
    Q_OBJECT
public:
    explicit TessaroApp(EngineConfig config = EngineConfig::production(),
                        DesktopServices services = DesktopServices::system(), QObject* parent = nullptr);
    ~TessaroApp() override;

    RunEngine& engine() const { return *engine_; }
    UpdateController& updateController() const { return *updates_; }
    UsageAnalytics& usageAnalytics() const { return *usage_; }
    MainWindow& mainWindow() const { return *window_; }

    bool hasTray() const { return hasTray_; }
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    // The tray's menu; built even without a tray, so the same entries exist everywhere.
    QMenu* trayMenu() const { return trayMenu_.get(); }
    QAction* statusAction() const { return statusAction_; }

    // "Open Window": shows the main window or brings it forward.
    void openWindow();

private:
    void buildTrayMenu();
    void refreshStatusAction();

    DesktopServices services_;
    // Before the engine, which reports into it until it is gone.
    std::unique_ptr<UsageAnalytics> usage_;
    std::unique_ptr<RunEngine> engine_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    // Declared last: the window (and every screen holding the engine) goes first.
    std::unique_ptr<MainWindow> window_;
    QAction* statusAction_ = nullptr;
    bool hasTray_ = false;
};

} // namespace quillon::ui
