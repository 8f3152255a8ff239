#include "cli/Cli.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

namespace {

// A reader that stops early (`quillon-cli history | head -n 1`) closes the
// pipe. The operation still finishes, so a run is recorded whole, and the rest
// of the output is dropped instead of dying of SIGPIPE mid-save.
void writeTo(FILE* stream, bool& closed, const QString& text) {
    if (closed)
        return;
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size()) ||
        std::fflush(stream) != 0)
        closed = true;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    bool outClosed = false;
    bool errClosed = false;
    quillon::cli::Streams streams;
    streams.out = [&outClosed](const QString& text) {
        writeTo(stdout, outClosed, text);
    };
    streams.err = [&errClosed](const QString& text) {
        writeTo(stderr, errClosed, text);
    };
    streams.readStdin = [] {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return QByteArray();
        return in.readAll();
    };
    return quillon::cli::run(app.arguments().mid(1), streams);
}
