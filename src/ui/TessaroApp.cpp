/*
 * Creates the application's long-lived objects and connects them. The engine comes first, then the
 * usage analytics that need its data directory and clock, then the tray menu and the optional tray
 * icon, and finally the main window. The tray menu's disabled status entry mirrors the engine's
 * status message. Whether closing the window quits depends on whether a system tray exists. The
 * destructor tears down the window and the tray first.
 */
#include "ui/TessaroApp.h"

#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/RootView.h"
#include "ui/Theme.h"
#include "ui/UpdateController.h"
#include "ui/settings/SettingsView.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quillon::ui {

TessaroApp::TessaroApp(EngineConfig config, DesktopServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , engine_(std::make_unique<RunEngine>(std::move(config)))
    , updates_(std::make_unique<UpdateController>()) {
    // The analytics object is made after the engine because it needs the engine's data directory
    // and clock. It is then handed back to the engine as its recorder.
    usage_ = std::make_unique<UsageAnalytics>(engine_->dataDir(), engine_->config().clock);
    engine_->setUsageRecorder(usage_.get());
    // The service is tested for being set before it is called, so an absent check counts as no
    // tray.
    hasTray_ = services_.isSystemTrayAvailable && services_.isSystemTrayAvailable();
    // Quitting is decided here, not by the last window closing.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // The menu is built even without a tray, so its actions always exist.
    buildTrayMenu();
    if (hasTray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setIcon(
            tintedIcon(QStringLiteral("rectangle.and.text.magnifyingglass"), theme::secondaryText()));
        tray_->setToolTip(QStringLiteral("Quillon"));
        tray_->setContextMenu(trayMenu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A single click or a double click opens the window. Other activations, such
                    // as the context click, are left to the tray's menu.
                    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                        openWindow();
                });
        tray_->show();
    }

    window_ = std::make_unique<MainWindow>(*engine_, *updates_, services_);
    // The insights source is attached only if the settings screen is a SettingsView. The lambda
    // holds a raw pointer to the analytics, which outlive the window because window_ is destroyed
    // first.
    if (auto* settings = qobject_cast<SettingsView*>(window_->rootView()->screen(RootView::Section::settings)))
        settings->setInsightsSource([usage = usage_.get()] { return usage->insights(); });
    connect(window_.get(), &MainWindow::closed, this, [this] {
        // Without a tray nothing could bring the window back.
        if (!hasTray_ && services_.quit)
            services_.quit();
    });
}

TessaroApp::~TessaroApp() {
    // The window goes first, before the engine and the analytics that its screens use. The tray
    // then goes before the menu it shows as its context menu.
    window_.reset();
    tray_.reset();
}

void TessaroApp::buildTrayMenu() {
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->setObjectName(QStringLiteral("trayMenu"));
    trayMenu_->setTitle(QStringLiteral("Quillon"));
    // The menu opens with a separator above "Open Window".
    trayMenu_->addSeparator();
    QAction* open = trayMenu_->addAction(QStringLiteral("Open Window"));
    open->setObjectName(QStringLiteral("openWindowAction"));
    connect(open, &QAction::triggered, this, &TessaroApp::openWindow);
    trayMenu_->addSeparator();
    // Disabled, so it reads as an information line that cannot be clicked.
    statusAction_ = trayMenu_->addAction(QString());
    statusAction_->setObjectName(QStringLiteral("statusAction"));
    statusAction_->setEnabled(false);
    trayMenu_->addSeparator();
    QAction* quit = trayMenu_->addAction(QStringLiteral("Quit Quillon"));
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(quit, &QAction::triggered, this, [this] {
        // A missing quit service makes this entry do nothing.
        if (services_.quit)
            services_.quit();
    });
    // The status entry follows each change of the engine's message, and the direct call fills it
    // for the first time.
    connect(engine_.get(), &RunEngine::statusMessageChanged, this, &TessaroApp::refreshStatusAction);
    refreshStatusAction();
}

void TessaroApp::refreshStatusAction() {
    const QString message = engine_->statusMessage();
    const QFontMetrics metrics(trayMenu_->font());
    // Long messages are cut in the middle to 360 px in the menu's font. The tooltip keeps the full
    // text.
    statusAction_->setText(metrics.elidedText(message, Qt::ElideMiddle, 360));
    statusAction_->setToolTip(message);
}

void TessaroApp::openWindow() {
    // showNormal is used because show alone does not restore a minimized window.
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    // These bring an already visible window to the front and give it focus.
    window_->raise();
    window_->activateWindow();
}

} // namespace quillon::ui
