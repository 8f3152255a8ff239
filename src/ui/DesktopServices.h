#pragma once

// What the program asks of the desktop, behind one seam, so tests never open a
// browser or a file dialog, never depend on the machine's tray and never quit
// the test run.

#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace quillon::ui {

struct DesktopServices {
    std::function<void(const QUrl&)> openLink;
    std::function<bool()> isSystemTrayAvailable;
    std::function<void()> quit;
    // Asks for slide decks; an empty list means the user cancelled.
    std::function<QStringList(QWidget* parent)> chooseSlideDecks;

    // The real desktop: the default browser, the platform's tray, the event loop's quit.
    static DesktopServices system();
};

} // namespace quillon::ui
