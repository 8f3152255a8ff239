/*
 * Serialises changes to files shared between processes. updateSharedFile takes a lock file, reads
 * the current bytes and hands them to the caller's edit. When the edit asks, it copies a damaged
 * file aside through keepDamagedCopy, then writes the result through saveAtomically. FileStamp::of
 * then records size, modification time and inode, so callers can tell later whether the file was
 * replaced.
 */
#include "storage/SharedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace quillon::storage {

FileStamp FileStamp::of(const QString& path) {
    struct stat st {};
    // Any stat failure, a missing file included, gives a stamp with exists false.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The time is in nanoseconds: 12 seconds and 500 nanoseconds give 12000000500.
    return FileStamp{true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     quint64(st.st_ino)};
}

QString saveAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A small write only fills QFileDevice's buffer, and commit() does not
    // notice when emptying that buffer fails: flush here and check.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        // The temporary file is dropped, so the file at path stays as it was.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

std::optional<QString> keepDamagedCopy(const QString& path, const QDateTime& now, QString* error) {
    const QFileInfo info(path);
    const QString stem = info.completeBaseName() + QStringLiteral(".damaged-") +
                         now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The name is split at its last dot: "a.b.json" gives the stem "a.b.damaged-…" and the suffix
    // ".json". A name without a dot gets no suffix.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QFile source(path);
    // The first free name wins: the unnumbered one, then "-2" up to "-999", each placed before the
    // suffix. If the copy fails on a free name, it is not retried under another.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem + suffix : stem + u'-' + QString::number(n) + suffix;
        const QString copy = info.dir().filePath(name);
        if (QFileInfo::exists(copy))
            continue;
        if (source.copy(copy))
            return copy;
        if (error)
            *error = source.errorString();
        return std::nullopt;
    }
    if (error)
        *error = QStringLiteral("too many earlier copies");
    return std::nullopt;
}

SharedFileResult updateSharedFile(const QString& path,
                                  const std::function<SharedFileEdit(const SharedFileContent&)>& edit,
                                  const QDateTime& now, std::chrono::milliseconds lockWait) {
    SharedFileResult result;
    const QString name = QFileInfo(path).fileName();
    // QLockFile unlocks when it is destroyed, so every return below releases the lock.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Only a dead owner makes the lock stale: a slow save of a large file by
    // a live program must not be broken into.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(int(lockWait.count()))) {
        // LockFailedError means another process holds the lock; any other error means the lock
        // file itself could not be made.
        result.error =
            lock.error() == QLockFile::LockFailedError
                ? name + QStringLiteral(" is being changed by another program and stayed locked")
                : QStringLiteral("could not lock ") + name + QStringLiteral(" (the folder may be read-only)");
        return result;
    }

    SharedFileContent current;
    QFile file(path);
    // A missing file reaches edit with exists false and no bytes.
    if (file.exists()) {
        current.exists = true;
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("could not read ") + name + QStringLiteral(" (") +
                           file.errorString() + QStringLiteral("), so nothing was saved over it");
            return result;
        }
        current.bytes = file.readAll();
        // readAll() does not report failure itself; this check keeps a half-read file from passing
        // as the whole content.
        if (file.error() != QFileDevice::NoError) {
            result.error = QStringLiteral("could not read ") + name + QStringLiteral(" (") +
                           file.errorString() + QStringLiteral("), so nothing was saved over it");
            return result;
        }
        file.close();
    }

    // edit runs under the lock, on the content as it is now, so a change another process made in
    // between is not lost.
    const SharedFileEdit changed = edit(current);
    // A file that did not exist has nothing to keep, whatever the edit says.
    if (current.exists && changed.currentIsDamaged) {
        QString reason;
        const std::optional<QString> copy = keepDamagedCopy(path, now, &reason);
        if (!copy) {
            result.error = QStringLiteral("could not keep a copy of the damaged ") + name +
                           QStringLiteral(" (") + reason + QStringLiteral("), so nothing was saved over it");
            return result;
        }
        result.keptAside = *copy;
    }
    const QString reason = saveAtomically(path, changed.bytes);
    if (!reason.isEmpty()) {
        result.error = QStringLiteral("could not write ") + name + QStringLiteral(" (") + reason + u')';
        return result;
    }
    // The stamp is set only on success; on every error it stays the default.
    result.stamp = FileStamp::of(path);
    return result;
}

} // namespace quillon::storage
