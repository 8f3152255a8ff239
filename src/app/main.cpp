/*
 * Starts the desktop program in two passes over the command line. First a QCoreApplication, which
 * needs no display, answers --version and --help and exits with 0. It is destroyed at the end of
 * its block, so only one application object exists at a time. Then the QApplication is built, and
 * the same description from describe and setIdentity rejects leftover options or arguments with
 * exit status 2. After that it sets the desktop file name, icon and theme, opens the TessaroApp
 * window and runs the event loop.
 */
#include "ui/Icons.h"
#include "ui/TessaroApp.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <memory>

namespace {

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Quillon unsuspends exactly the Anki cards that cover a lecture.\n"
        "It talks to Anki through the AnkiConnect add-on on 127.0.0.1:8765; see also quillon-cli(1)."));
    parser.addHelpOption();
    parser.addVersionOption();
}

void setIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
}

} // namespace

int main(int argc, char** argv) {
    {
        // --help and --version answer without a display, so they come before the
        // window system is touched.
        QCoreApplication probe(argc, argv);
        setIdentity();
        QCommandLineParser parser;
        describe(parser);
        if (parser.parse(probe.arguments()) && parser.isSet(QStringLiteral("version"))) {
            std::printf("quillon %s\n", QUILLON_VERSION);
            return 0;
        }
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    setIdentity();
    {
        // The toolkit has taken its own options (-platform, -style …) by now;
        // anything left over is a mistake worth one line.
        QCommandLineParser parser;
        describe(parser);
        // When parsing fails, the parser's own error text is shown. When parsing succeeded but
        // words were left over, errorText is empty, so the first leftover argument is named
        // instead.
        if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty()) {
            const QString problem = parser.errorText().isEmpty() ? QStringLiteral("unexpected argument: ") +
                                                                       parser.positionalArguments().first()
                                                                 : parser.errorText();
            std::fprintf(stderr, "quillon: %s\nTry 'quillon --help' for more information.\n",
                         qPrintable(problem));
            return 2;
        }
    }
    QApplication::setDesktopFileName(QStringLiteral("quillon"));
    QApplication::setWindowIcon(quillon::ui::appIcon());
    quillon::ui::theme::apply(app);

    quillon::ui::TessaroApp tessaro;
    tessaro.openWindow();
    return app.exec();
}
