// ankisim --collection FILE --port N [--log FILE] [--save] [--tick-ms N] [--no-multi]
//
// Serves a simulated collection as AnkiConnect does, on 127.0.0.1 only.
// SIGINT/SIGTERM end it (writing the collection back with --save).

#include "ankisim/Collection.h"
#include "ankisim/Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket pair used as a self-pipe. onSignal writes a byte to end 0, and the
// QSocketNotifier on end 1 turns that byte into a call on the event loop, so no Qt, file or server
// work runs inside the signal handler.
int signalPipe[2] = {-1, -1};

// Only ::write is called here because it is async-signal-safe. The signal number is ignored, so
// SIGINT and SIGTERM take the same path.
void onSignal(int) {
    const char byte = 1;
    // Nothing to do if the pipe is full: a quit is already pending.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// SA_RESTART makes interrupted system calls resume instead of failing with EINTR. main calls this
// only after the socket pair and its notifier exist, so a signal never writes to the -1
// placeholder.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void fail(const QString& message) {
    std::fprintf(stderr, "ankisim: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ankisim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a simulated Anki collection through the AnkiConnect protocol on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption collectionOption(
        QStringLiteral("collection"), QStringLiteral("The collection file (JSON)."), QStringLiteral("FILE"));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("The port to listen on (0: any free)."), QStringLiteral("N"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Append one line per request to FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption saveOption(QStringLiteral("save"),
                                        QStringLiteral("Write the collection back to its file on exit."));
    const QCommandLineOption tickOption(
        QStringLiteral("tick-ms"),
        QStringLiteral("Serve like the add-on on Anki's main thread: one connection accepted and one request "
                       "answered per tick of N ms (0: answer at once)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption noMultiOption(QStringLiteral("no-multi"),
                                           QStringLiteral("Refuse \"multi\" like an add-on that lacks it."));
    parser.addOptions({collectionOption, portOption, logOption, saveOption, tickOption, noMultiOption});
    parser.process(app);

    // Usage errors exit with 2 and runtime failures with 1.
    if (!parser.isSet(collectionOption) || !parser.isSet(portOption)) {
        fail(QStringLiteral("--collection FILE and --port N are required"));
        return 2;
    }
    bool portOk = false;
    // toUInt accepts values such as 70000, so the range is checked separately. A port of 0 passes
    // and asks for any free port.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        fail(QStringLiteral("not a port number: %1").arg(parser.value(portOption)));
        return 2;
    }

    bool tickOk = false;
    // The option's default is "0", so leaving it out gives a tick of 0, which answers at once.
    const int tickMs = parser.value(tickOption).toInt(&tickOk);
    if (!tickOk || tickMs < 0) {
        fail(QStringLiteral("not a tick length in milliseconds: %1").arg(parser.value(tickOption)));
        return 2;
    }

    const QString path = parser.value(collectionOption);
    // load throws on failure, and the optional holds a collection only after it succeeds. It is
    // then moved into the server, which owns it from then on, so later reads go through
    // server.collection().
    std::optional<ankisim::Collection> collection;
    try {
        collection = ankisim::Collection::load(path);
    } catch (const std::exception& e) {
        fail(QStringLiteral("cannot load the collection: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }

    ankisim::Server server(std::move(*collection));
    server.setTickInterval(std::chrono::milliseconds(tickMs));
    // With --no-multi, every "multi" request fails with this message.
    if (parser.isSet(noMultiOption))
        server.failAction(QStringLiteral("multi"), QStringLiteral("unsupported action"));
    if (!server.listen(quint16(port))) {
        fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server.errorString()));
        return 1;
    }

    // The log file lives in main's scope, so the lambda's reference to it stays valid until
    // app.exec() returns.
    QFile logFile;
    if (parser.isSet(logOption)) {
        logFile.setFileName(parser.value(logOption));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            fail(QStringLiteral("cannot open the log %1: %2").arg(logFile.fileName(), logFile.errorString()));
            return 1;
        }
        // Each request appends one line: ISO time with milliseconds, a tab, the action, a tab,
        // then the params as compact JSON. The signal carries an index into requestLog(). The
        // flush after every line keeps the log complete even if the process is killed.
        QObject::connect(&server, &ankisim::Server::requestLogged, &server, [&server, &logFile](int index) {
            const ankisim::LoggedRequest& r = server.requestLog().at(index);
            QByteArray line = r.time.toString(Qt::ISODateWithMs).toUtf8() + '\t' + r.action.toUtf8() + '\t' +
                              QJsonDocument(r.params).toJson(QJsonDocument::Compact) + '\n';
            logFile.write(line);
            logFile.flush();
        });
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        fail(QStringLiteral("cannot set up signal handling"));
        return 1;
    }
    QSocketNotifier notifier(signalPipe[1], QSocketNotifier::Read);
    const bool save = parser.isSet(saveOption);
    int exitCode = 0;
    // Shutdown: read the pending byte, disable the notifier so a second signal cannot run this
    // again, and close the server before saving so no request changes the collection while it is
    // being written. exitCode is captured by reference and becomes 1 only when the save fails.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        notifier.setEnabled(false);
        server.close();
        if (save) {
            if (server.collection().save(path)) {
                std::printf("ankisim: saved %s\n", qPrintable(path));
            } else {
                fail(QStringLiteral("cannot write %1").arg(path));
                exitCode = 1;
            }
        }
        std::fflush(stdout);
        QCoreApplication::exit(exitCode);
    });
    installSignalHandlers();

    // The line is flushed at once so a process reading stdout sees the address while the server is
    // still running.
    std::printf("ankisim: listening on %s (%d notes, %d cards)\n", qPrintable(server.url().toString()),
                server.collection().noteCount(), server.collection().cardCount());
    std::fflush(stdout);
    return app.exec();
}
