#pragma once

// The history file: one JSON array of run records, newest first.

#include "history/RunRecord.h"
#include "storage/SharedFile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quillon {

namespace HistoryStore {

struct Decoded {
    QList<RunRecord> records;
    // Something was left out or stepped over: the text is not exactly what
    // this program writes, and saving over it would lose that part.
    bool damaged = false;
};

// Tolerant, record by record: a record that cannot be read is dropped and the
// others are kept. A damaged text gives what it still holds: every complete
// record of an array cut off in the middle, every object of an array with
// stray elements, the records behind a leading byte-order mark.
Decoded decodeRecovering(const QByteArray& json);
QList<RunRecord> decode(const QByteArray& json);

// A JSON array in the order given; the "error" key is left out when empty.
QByteArray encode(const QList<RunRecord>& history);

enum class FileState { missing, clean, damaged, unreadable };

struct Loaded {
    QList<RunRecord> records;
    FileState state = FileState::missing;
    QString error; // why an unreadable file could not be read
};

Loaded read(const QString& path);
// The records of read(); empty when the file is missing or unreadable.
QList<RunRecord> load(const QString& path);

// Replaces the file atomically: until the new content is complete the previous
// file stays whole. False when the file could not be written.
bool save(const QString& path, const QList<RunRecord>& history);

} // namespace HistoryStore

// One change of the history. It is applied to the file as it is at the moment
// of saving, so that changes made meanwhile by another program survive.
class HistoryChange {
public:
    // At the front, unless a record with the same id is there already.
    static HistoryChange add(RunRecord record);
    // Edits the records with this id; nothing when none is left.
    static HistoryChange update(QUuid id, std::function<void(RunRecord&)> edit);
    static HistoryChange remove(QUuid id);
    static HistoryChange clear();

    void applyTo(QList<RunRecord>& history) const;

private:
    enum class Kind { add, update, remove, clear };
    explicit HistoryChange(Kind kind)
        : kind_(kind) {}
    Kind kind_;
    RunRecord record_;
    QUuid id_;
    std::function<void(RunRecord&)> edit_;
};

// Saves history changes off the calling thread, each batch under the lock
// beside the file: read the file, apply the changes, save atomically. Changes
// scheduled while a batch is written go together into the next one. A batch
// that fails is tried again with the next one.
class HistoryWriter : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        quint64 savedThrough = 0;                // the newest change the file holds
        std::optional<QList<RunRecord>> history; // the file's records, when read or written
        QString error;                           // why the pending changes could not be saved
        QString keptAside;                       // the copy of a damaged file made first
        bool saved = false;
        bool loaded = false; // the first read asked for by scheduleLoad()
    };
    // Runs on the writer's thread before each batch is written, with the
    // number of changes in it; lets tests hold a write in flight.
    using BatchHook = std::function<void(qsizetype changes)>;

    explicit HistoryWriter(QString path, QObject* parent = nullptr);
    HistoryWriter(QString path, BatchHook beforeBatch, QObject* parent = nullptr);
    ~HistoryWriter() override; // flushes

    QString path() const { return path_; }

    // Returns at once with the change's number (rising from 1).
    quint64 schedule(HistoryChange change);
    // Reads the file whatever its state, before any change scheduled after
    // this call; its outcome has loaded set, and a history that is empty when
    // the file is missing or unreadable.
    void scheduleLoad();
    // Reads the file again if it changed since this writer last saw it.
    void scheduleRefresh();
    // Writes the changes of a failed batch again (with nothing new).
    void retry();
    // Blocks until a scheduled load and every scheduled change have been
    // done or have failed.
    void flush();
    // Outcomes in the order they happened, since the last call.
    QList<Outcome> takeOutcomes();

signals:
    // Emitted on the writer's thread: connect with a queued connection.
    void outcomesReady();

private:
    struct Numbered {
        quint64 number;
        HistoryChange change;
    };
    void writeLoop();
    std::optional<Outcome> readIfChanged();
    Outcome readWhole();
    Outcome write(const QList<Numbered>& batch);

    const QString path_;
    const BatchHook beforeBatch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    QList<Numbered> pending_;
    QList<Numbered> failed_;
    QList<Outcome> outcomes_;
    quint64 lastNumber_ = 0;
    bool load_ = false;
    bool refresh_ = false;
    bool retry_ = false;
    bool busy_ = false;
    bool stopping_ = false;
    // Writer thread only.
    quint64 savedThrough_ = 0;
    storage::FileStamp known_;
    std::thread worker_;
};

} // namespace quillon
