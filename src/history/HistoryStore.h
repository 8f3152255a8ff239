#pragma once

// The history file: one JSON array of run records, newest first.

#include "history/RunRecord.h"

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

// Tolerant, record by record: a record that cannot be read is dropped and the
// others are kept. Text that is not JSON, or not an array of objects, gives an
// empty history.
QList<RunRecord> decode(const QByteArray& json);

// A JSON array in the order given; the "error" key is left out when empty.
QByteArray encode(const QList<RunRecord>& history);

// Empty when the file is missing or unreadable.
QList<RunRecord> load(const QString& path);

// Replaces the file atomically: until the new content is complete the previous
// file stays whole. False when the file could not be written.
bool save(const QString& path, const QList<RunRecord>& history);

} // namespace HistoryStore

// Saves the history off the calling thread. A save scheduled while another is
// being written waits for it, and only the newest of the waiting snapshots is
// written: saves that come close together merge.
class HistoryWriter : public QObject {
    Q_OBJECT
public:
    using SaveFunction = std::function<bool(const QString& path, const QList<RunRecord>& history)>;

    explicit HistoryWriter(QString path, QObject* parent = nullptr);
    // save stands in for HistoryStore::save and runs on the writer's thread.
    HistoryWriter(QString path, SaveFunction save, QObject* parent = nullptr);
    ~HistoryWriter() override; // flushes

    QString path() const { return path_; }

    // Returns at once; the snapshot is encoded and written on the writer's thread.
    void scheduleSave(QList<RunRecord> snapshot);
    // Blocks until every scheduled save has been written (or has failed).
    void flush();

private:
    void writeLoop();

    const QString path_;
    const SaveFunction save_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<QList<RunRecord>> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace quillon
