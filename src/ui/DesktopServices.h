#pragma once

// What the program asks of the desktop, behind one seam, so tests never open a
// browser, never depend on the machine's tray and never quit the test run.

#include <QUrl>

#include <functional>

namespace quillon::ui {

struct DesktopServices {
    std::function<void(const QUrl&)> openLink;
    std::function<bool()> isSystemTrayAvailable;
    std::function<void()> quit;

    // The real desktop: the default browser, the platform's tray, the event loop's quit.
    static DesktopServices system();
};

} // namespace quillon::ui
