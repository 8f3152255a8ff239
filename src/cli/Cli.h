#pragma once

// quillon-cli: a headless driver of the same engine as the desktop program.
// Exit status: 0 when the operation ended without an error, 1 when it ended
// with one (the status line holds its description), 2 for a usage error.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace quillon::cli {

struct Options {
    QString dataDir;
    QString settingsFile;
    QUrl ankiUrl;
    bool json = false;
};

struct Streams {
    std::function<void(const QString&)> out;
    std::function<void(const QString&)> err;
    std::function<QByteArray()> readStdin;
};

// arguments without the program name.
int run(const QStringList& arguments, Streams streams);

} // namespace quillon::cli
