/*
 * Fills each DesktopServices field with the platform's real behaviour: Qt's URL opener, its tray
 * check, application quit, and the file chooser that systemChooseFiles returns.
 */
#include "ui/DesktopServices.h"

#include "ui/upload/UploadLectureView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSystemTrayIcon>

namespace quillon::ui {

DesktopServices DesktopServices::system() {
    DesktopServices services;
    services.openLink = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    services.isSystemTrayAvailable = [] {
        return QSystemTrayIcon::isSystemTrayAvailable();
    };
    services.quit = [] {
        QCoreApplication::quit();
    };
    services.chooseSlideDecks = systemChooseFiles();
    return services;
}

} // namespace quillon::ui
