#pragma once

// Files that several programs change (the desktop program and the command
// line share the data folder): every change is applied under a lock to the
// file as it is now, and saved atomically. A file that did not read cleanly is
// copied aside before anything is saved over it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quillon::storage {

// Identifies one version of a file: an atomic save gives a new one.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};

// Replaces the file only once the new content is complete, so a crash leaves
// the old file or the new one whole. Returns the reason on failure, else empty.
QString saveAtomically(const QString& path, const QByteArray& bytes);

// Copies a damaged file beside itself as <name>.damaged-<yyyyMMdd-HHmmss>.<suffix>
// ("history.json" gives "history.damaged-20260304-090807.json"), never over an
// earlier copy. Returns the copy's path, or none with the reason in error.
std::optional<QString> keepDamagedCopy(const QString& path, const QDateTime& now, QString* error);

struct SharedFileContent {
    bool exists = false;
    QByteArray bytes;
};

struct SharedFileEdit {
    QByteArray bytes;
    // The current content did not read cleanly: it is kept aside first.
    bool currentIsDamaged = false;
};

struct SharedFileResult {
    QString error;     // empty when the file now holds the edit
    QString keptAside; // the copy of a damaged file made on the way, if any
    FileStamp stamp;   // the file written
};

// Locks the file (a lock file beside it; a lock left by a process that died
// is taken over), reads it, lets edit compute the new content and saves that
// atomically. A file that exists but cannot be read is left alone: that is
// an error, never an empty start.
SharedFileResult updateSharedFile(const QString& path,
                                  const std::function<SharedFileEdit(const SharedFileContent&)>& edit,
                                  const QDateTime& now,
                                  std::chrono::milliseconds lockWait = std::chrono::seconds(10));

} // namespace quillon::storage
