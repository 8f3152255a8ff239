#include "ui/Icons.h"
#include "ui/TessaroApp.h"
#include "ui/Theme.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillon"));
    QApplication::setWindowIcon(quillon::ui::appIcon());
    quillon::ui::theme::apply(app);

    quillon::ui::TessaroApp tessaro;
    tessaro.openWindow();
    return app.exec();
}
