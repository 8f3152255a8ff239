/*
 * Reads, writes and converts the history file of run records, and runs a background thread that
 * applies queued changes to it. Decoding first makes one strict streaming pass that drops single
 * bad records. When the JSON text itself is broken, recoverRecords scans the top-level array by
 * hand and decodes each complete object on its own. read() loads the file straight into a padded
 * buffer, and decodeRecovering is its fallback. HistoryChange edits whatever the file holds at
 * save time, and HistoryWriter's worker thread takes load requests, refreshes and batches of
 * changes from state shared under one mutex and condition variable, queuing an Outcome for each
 * and signalling outcomesReady.
 */
#include "history/HistoryStore.h"

#include "history/RecordDecoding.h"
#include "storage/JsonWriter.h"
#include "storage/SharedFile.h"

#include <QFile>

#include <simdjson.h>


namespace quillon {

namespace {

namespace od = simdjson::ondemand;

// The Reader over simdjson's streaming parser, which reads the file in one
// pass without building a tree: a history of a thousand large runs loads
// several times faster than through QJsonDocument, with a fraction of the
// memory. A wrong type costs only the record it is in; a fault in the JSON
// text itself marks the whole file as unreadable.
class OnDemandReader {
public:
    using Value = od::value;

    // Latched by ok() on any simdjson error other than a wrong type or an out-of-range number;
    // decodePadded checks it after each record and then gives up on the whole text.
    bool unreadable = false;

    bool isNull(Value& v) {
        bool null = false;
        return ok(v.is_null().get(null)) && null;
    }

    // The string_view points into the parser's buffers, so it is copied here into a QString
    // decoded as UTF-8.
    bool readString(Value& v, QString& out) {
        std::string_view s;
        if (!ok(v.get_string().get(s)))
            return false;
        out = QString::fromUtf8(s.data(), qsizetype(s.size()));
        return true;
    }

    // Tries int64 first and falls back to double only on INCORRECT_TYPE. Any other error goes
    // through ok(), so NUMBER_OUT_OF_RANGE fails just this value without marking the file
    // unreadable.
    bool readInteger(Value& v, qint64& out) {
        int64_t n = 0;
        const simdjson::error_code e = v.get_int64().get(n);
        if (e == simdjson::SUCCESS) {
            out = n;
            return true;
        }
        if (e != simdjson::INCORRECT_TYPE)
            return ok(e);
        // A whole number written as 5.0 or 1e3 is still an integer.
        double d = 0;
        if (!ok(v.get_double().get(d)))
            return false;
        // The negated range test also rejects NaN, and it excludes 2^63 itself so that qint64(d)
        // is defined. For example, 1e3 gives 1000, while 2.5 truncates to 2 and is rejected;
        // neither case sets unreadable.
        if (!(d >= -0x1p63 && d < 0x1p63) || d != std::trunc(d))
            return false;
        out = qint64(d);
        return true;
    }

    bool readBool(Value& v, bool& out) { return ok(v.get_bool().get(out)); }

    // Stops at the first element that cannot be read or that f refuses, and answers false; an
    // empty array answers true.
    template <class F> bool forEachElement(Value& v, F&& f) {
        od::array array;
        if (!ok(v.get_array().get(array)))
            return false;
        for (auto element : array) {
            Value e;
            if (!ok(element.get(e)) || !f(e))
                return false;
        }
        return true;
    }

    // Keys are unescaped so that a key written with escape sequences still matches the plain names
    // compared in decodeRunRecord.
    template <class F> bool forEachField(Value& v, F&& f) {
        od::object object;
        if (!ok(v.get_object().get(object)))
            return false;
        for (auto field : object) {
            std::string_view key;
            Value value;
            if (!ok(field.unescaped_key().get(key)) || !ok(field.value().get(value)) || !f(key, value))
                return false;
        }
        return true;
    }

private:
    // A wrong type or out-of-range number costs only the record being read; any other code means
    // the text can't be trusted, so unreadable is set.
    bool ok(simdjson::error_code e) {
        if (e == simdjson::SUCCESS)
            return true;
        if (e != simdjson::INCORRECT_TYPE && e != simdjson::NUMBER_OUT_OF_RANGE)
            unreadable = true;
        return false;
    }
};

// json must stay readable SIMDJSON_PADDING bytes past its end. None when the
// text is not a well-formed array of objects; dropped counts the records that
// were objects but could not be read as runs.
std::optional<QList<RunRecord>> decodePadded(simdjson::padded_string_view json,
                                             qsizetype* dropped = nullptr) {
    // A top-level value that is not an array, or any element that is not an object, rejects the
    // whole text so that the caller can fall back to recoverRecords. An object that decodes to no
    // record only adds to dropped: [{valid}, {no id}] gives one record and dropped = 1.
    od::parser parser;
    od::document doc;
    od::array array;
    if (parser.iterate(json).get(doc) || doc.get_array().get(array))
        return std::nullopt;
    OnDemandReader reader;
    QList<RunRecord> history;
    for (auto element : array) {
        od::value value;
        od::json_type type;
        if (element.get(value) || value.type().get(type) || type != od::json_type::object)
            return std::nullopt;
        std::optional<RunRecord> record = detail::decodeRunRecord(reader, value);
        // After a structural fault the iterator can't be trusted to move on, so the pass stops
        // here rather than reading the next element.
        if (reader.unreadable)
            return std::nullopt;
        if (record)
            history.append(std::move(*record));
        else if (dropped)
            ++*dropped;
    }
    // Anything after the array makes the text something else than JSON.
    const char* rest = nullptr;
    // OUT_OF_BOUNDS means the iterator consumed the whole input; any other answer means more
    // content follows the closing bracket, as in "[] x".
    if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return history;
}

std::optional<QList<RunRecord>> decodeStrict(const QByteArray& json, qsizetype* dropped = nullptr) {
    // padded_string copies the bytes and adds the padding decodePadded requires; dropped stays
    // uncounted when the caller passes nothing.
    const simdjson::padded_string padded(json.constData(), size_t(json.size()));
    return decodePadded(padded, dropped);
}

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The end of the JSON value starting at pos: one past its last byte, or -1
// when the text ends first (a file cut off in the middle of it).
qsizetype valueEnd(const QByteArray& text, qsizetype pos) {
    // Brackets are counted only outside strings, and a backslash inside a string skips the next
    // byte so that \" doesn't end it. For {"a":"]"} the bracket in the string is ignored, and
    // depth goes 1→0 at the last brace. A scalar such as 12 ends at the following ',' or ']',
    // whose own index is returned.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = pos; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 0)
                    return i + 1;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (depth == 0)
                return i; // the enclosing array ends: a scalar ran up to it
            if (--depth == 0)
                return i + 1;
            break;
        case ',':
            if (depth == 0)
                return i;
            break;
        default:
            break;
        }
    }
    return -1;
}

// What a damaged file still holds: every complete object of the top-level
// array that reads as a run, whatever stands between, before or after them.
QList<RunRecord> recoverRecords(const QByteArray& text) {
    // Nothing is recovered unless a '[' follows the leading white space. Each element is then
    // delimited with valueEnd, and each object is decoded alone by wrapping it as a one-element
    // array. For `[{A}, 7, {B` the result is A only: 7 is stepped over, and B's end is never
    // found.
    QList<RunRecord> history;
    qsizetype pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '[')
        return history;
    ++pos;
    for (;;) {
        while (pos < text.size() && (isSpace(text[pos]) || text[pos] == ','))
            ++pos;
        if (pos >= text.size() || text[pos] == ']')
            break;
        const qsizetype end = valueEnd(text, pos);
        if (end < 0)
            break;
        // Elements that are not objects are skipped, and an object that fails strict decoding adds
        // nothing; scanning goes on either way.
        if (text[pos] == '{') {
            const QByteArray one = '[' + text.mid(pos, end - pos) + ']';
            if (const std::optional<QList<RunRecord>> records = decodeStrict(one))
                history.append(*records);
        }
        // A stray '}' at top level makes valueEnd return pos itself; the max forces one byte of
        // progress so that the loop can't spin forever on it.
        pos = std::max(end, pos + 1);
    }
    return history;
}

// Stripped as exactly three bytes by decodeRecovering; startsWith stops at the terminator.
constexpr char utf8Bom[] = "\xEF\xBB\xBF";

// An estimate of the encoded length, handed to JsonWriter. The 2 covers the outer brackets. One
// record with 10 ids and 2 keyword rows adds 512 + 150 + 256, giving 920.
qsizetype expectedSize(const QList<RunRecord>& history) {
    qsizetype bytes = 2;
    for (const RunRecord& r : history) {
        // 13-digit card ids and a comma each; rows of about a hundred bytes.
        bytes += 512 + 15 * (r.newlyUnsuspendedCardIDs.size() + r.matchedCardIDs.size()) +
                 128 * r.keywordResults.size();
    }
    return bytes;
}

// Writes one record's fields without its braces, which the caller adds. The key order here is the
// file's order, though decodeRunRecord accepts any order. The timestamp goes out in UTC ISO form,
// which Qt::ISODate parses back.
void writeRecord(JsonWriter& w, const RunRecord& r) {
    w.key("id", true);
    w.string(canonicalUuid(r.id));
    w.key("timestamp");
    w.string(r.timestamp.toUTC().toString(Qt::ISODate));
    w.key("sourceFile");
    w.string(r.sourceFile);
    w.key("lectureDate");
    w.string(r.lectureDate);
    w.key("lectures");
    w.ch('[');
    for (qsizetype i = 0; i < r.lectures.size(); ++i) {
        if (i)
            w.ch(',');
        w.string(r.lectures[i]);
    }
    w.ch(']');
    w.key("keywordResults");
    w.ch('[');
    for (qsizetype i = 0; i < r.keywordResults.size(); ++i) {
        const KeywordResult& row = r.keywordResults[i];
        if (i)
            w.ch(',');
        w.ch('{');
        w.key("keyword", true);
        w.string(row.keyword);
        w.key("matchedCount");
        w.integer(row.matchedCount);
        w.key("lectureTitle");
        w.string(row.lectureTitle);
        w.key("category");
        w.string(queryCategoryName(row.category));
        w.ch('}');
    }
    w.ch(']');
    w.key("totalMatched");
    w.integer(r.totalMatched);
    w.key("totalUnsuspended");
    w.integer(r.totalUnsuspended);
    w.key("lowYieldSuspended");
    w.integer(r.lowYieldSuspended);
    w.key("newlyUnsuspendedCardIDs");
    w.ids(r.newlyUnsuspendedCardIDs);
    w.key("matchedCardIDs");
    w.ids(r.matchedCardIDs);
    w.key("isUndone");
    w.boolean(r.isUndone);
    w.key("subdeckSubject");
    w.string(r.subdeckSubject);
    w.key("subdeckObjective");
    w.string(r.subdeckObjective);
    w.key("subdecksOrganized");
    w.boolean(r.subdecksOrganized);
    // When the key is absent, decoding leaves error at its default, so an empty error survives the
    // round trip.
    if (!r.error.isEmpty()) {
        w.key("error");
        w.string(r.error);
    }
}

} // namespace

// A leading byte-order mark is removed but marks the text damaged, because encode would not write
// it back. Text that is blank after trimming gives no records and is damaged only if the mark was
// there. Records dropped by the strict pass also mark it damaged. Any text the strict pass rejects
// goes to recoverRecords and is always damaged.
HistoryStore::Decoded HistoryStore::decodeRecovering(const QByteArray& json) {
    QByteArray text = json;
    const bool bom = text.startsWith(utf8Bom);
    if (bom)
        text.remove(0, 3);
    if (text.trimmed().isEmpty())
        return {{}, bom};
    qsizetype dropped = 0;
    if (std::optional<QList<RunRecord>> records = decodeStrict(text, &dropped))
        return {std::move(*records), bom || dropped > 0};
    return {recoverRecords(text), true};
}

// Drops the damaged flag; callers that must not save over lost data use decodeRecovering.
QList<RunRecord> HistoryStore::decode(const QByteArray& json) {
    return decodeRecovering(json).records;
}

// The writer is sized with expectedSize, and a comma goes before each record but the first; the
// order of the list is kept.
QByteArray HistoryStore::encode(const QList<RunRecord>& history) {
    JsonWriter w(expectedSize(history));
    w.ch('[');
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (i)
            w.ch(',');
        w.ch('{');
        writeRecord(w, history[i]);
        w.ch('}');
    }
    w.ch(']');
    return w.take();
}

// A missing file and one that can't be opened are told apart, and only the second carries an error
// string.
HistoryStore::Loaded HistoryStore::read(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {{}, FileState::missing, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, FileState::unreadable, file.errorString()};
    // Read straight into a buffer with the parser's padding rather than
    // copying a hundred megabytes once more.
    const qint64 size = file.size();
    // The spare bytes past size give simdjson its padding in the same allocation.
    QByteArray bytes(size + qint64(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
    qint64 done = 0;
    // QFile::read may return fewer bytes than asked, so it loops; a file that shrinks while being
    // read ends with n <= 0 and counts as unreadable.
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, size - done);
        if (n <= 0)
            return {{}, FileState::unreadable, file.errorString()};
        done += n;
    }
    // The padding is zeroed before simdjson scans it.
    std::memset(bytes.data() + size, 0, simdjson::SIMDJSON_PADDING);
    qsizetype dropped = 0;
    std::optional<QList<RunRecord>> records = decodePadded(
        simdjson::padded_string_view(bytes.constData(), size_t(size), size_t(bytes.size())), &dropped);
    if (records)
        return {std::move(*records), dropped > 0 ? FileState::damaged : FileState::clean, {}};
    // The padding is cut off because decodeRecovering works on the plain text, running the strict
    // pass again before the scan.
    bytes.truncate(size);
    Decoded recovered = decodeRecovering(bytes);
    // White space only fails the strict pass but is neither damaged nor holding records, so it
    // counts as a clean, empty history.
    if (!recovered.damaged && recovered.records.isEmpty())
        return {{}, FileState::clean, {}}; // nothing but white space
    return {std::move(recovered.records), FileState::damaged, {}};
}

// Missing and unreadable states both return an empty list, so the state is lost here.
QList<RunRecord> HistoryStore::load(const QString& path) {
    return read(path).records;
}

// Success is an empty string from saveAtomically; any text there counts as failure.
bool HistoryStore::save(const QString& path, const QList<RunRecord>& history) {
    return storage::saveAtomically(path, encode(history)).isEmpty();
}

HistoryChange HistoryChange::add(RunRecord record) {
    HistoryChange c(Kind::add);
    c.record_ = std::move(record);
    return c;
}

HistoryChange HistoryChange::update(QUuid id, std::function<void(RunRecord&)> edit) {
    HistoryChange c(Kind::update);
    c.id_ = id;
    c.edit_ = std::move(edit);
    return c;
}

HistoryChange HistoryChange::remove(QUuid id) {
    HistoryChange c(Kind::remove);
    c.id_ = id;
    return c;
}

HistoryChange HistoryChange::clear() {
    return HistoryChange(Kind::clear);
}

// update and remove touch every record with the id, so several records sharing one id are all
// edited or removed.
void HistoryChange::applyTo(QList<RunRecord>& history) const {
    switch (kind_) {
    case Kind::add:
        // Applied again on top of a file that already holds it: once is enough.
        for (const RunRecord& r : history)
            if (r.id == record_.id)
                return;
        // New records go to the front, keeping the file newest first.
        history.prepend(record_);
        break;
    case Kind::update:
        for (RunRecord& r : history)
            if (r.id == id_)
                edit_(r);
        break;
    case Kind::remove:
        history.removeIf([this](const RunRecord& r) { return r.id == id_; });
        break;
    case Kind::clear:
        history.clear();
        break;
    }
}

HistoryWriter::HistoryWriter(QString path, QObject* parent)
    : HistoryWriter(std::move(path), BatchHook(), parent) {}

// worker_ is declared last in the class, so every other member is set up before writeLoop starts
// running. known_ is the file's stamp at construction, so a refresh reads only after a later
// change.
HistoryWriter::HistoryWriter(QString path, BatchHook beforeBatch, QObject* parent)
    : QObject(parent)
    , path_(std::move(path))
    , beforeBatch_(std::move(beforeBatch))
    , known_(storage::FileStamp::of(path_))
    , worker_([this] { writeLoop(); }) {}

// flush() runs first so that pending changes and a requested load finish before stopping_ lets
// writeLoop return.
HistoryWriter::~HistoryWriter() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

// Numbers are taken and appended under one lock, so pending_ stays in rising number order.
quint64 HistoryWriter::schedule(HistoryChange change) {
    quint64 number = 0;
    {
        std::lock_guard lock(mutex_);
        number = ++lastNumber_;
        pending_.append(Numbered{number, std::move(change)});
    }
    changed_.notify_all();
    return number;
}

// Several calls before the worker wakes still give a single read.
void HistoryWriter::scheduleLoad() {
    {
        std::lock_guard lock(mutex_);
        load_ = true;
    }
    changed_.notify_all();
}

// refresh_ is cleared by any batch pass, since a write also returns the file's records.
void HistoryWriter::scheduleRefresh() {
    {
        std::lock_guard lock(mutex_);
        refresh_ = true;
    }
    changed_.notify_all();
}

// Nothing new is queued; the wake-up lets writeLoop take failed_ into a batch, or just look for a
// change when nothing failed.
void HistoryWriter::retry() {
    {
        std::lock_guard lock(mutex_);
        retry_ = true;
    }
    changed_.notify_all();
}

// A failed batch moves to failed_, which is not waited for, so flush also returns after a failure.
void HistoryWriter::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.isEmpty() && !busy_ && !load_; });
}

// Swaps in an empty list under the lock, so each outcome is handed out once.
QList<HistoryWriter::Outcome> HistoryWriter::takeOutcomes() {
    std::lock_guard lock(mutex_);
    return std::exchange(outcomes_, {});
}

// The stamp is taken before reading, so a change made between the two leaves known_ older and is
// read on the next look rather than missed. An unchanged stamp yields no outcome and no signal.
std::optional<HistoryWriter::Outcome> HistoryWriter::readIfChanged() {
    const storage::FileStamp stamp = storage::FileStamp::of(path_);
    if (stamp == known_)
        return std::nullopt;
    HistoryStore::Loaded loaded = HistoryStore::read(path_);
    // A file caught in an unreadable state is left to the next look.
    if (loaded.state == HistoryStore::FileState::unreadable)
        return std::nullopt;
    known_ = stamp;
    Outcome outcome;
    outcome.savedThrough = savedThrough_;
    outcome.history = std::move(loaded.records);
    return outcome;
}

// Unlike readIfChanged, this always yields an outcome marked loaded, even for a missing or
// unreadable file, so whoever asked for the load can tell that it is done.
HistoryWriter::Outcome HistoryWriter::readWhole() {
    const storage::FileStamp stamp = storage::FileStamp::of(path_);
    HistoryStore::Loaded loaded = HistoryStore::read(path_);
    if (loaded.state != HistoryStore::FileState::unreadable)
        known_ = stamp;
    Outcome outcome;
    outcome.savedThrough = savedThrough_;
    outcome.history = std::move(loaded.records);
    outcome.loaded = true;
    return outcome;
}

// Must get a non-empty batch, because batch.last() names the newest change saved. The lambda
// decodes whatever the file holds now, applies the changes in order and hands back the new text
// with the damaged flag.
HistoryWriter::Outcome HistoryWriter::write(const QList<Numbered>& batch) {
    if (beforeBatch_)
        beforeBatch_(batch.size());
    QList<RunRecord> history;
    const storage::SharedFileResult result = storage::updateSharedFile(
        path_,
        [&](const storage::SharedFileContent& current) {
            HistoryStore::Decoded decoded =
                current.exists ? HistoryStore::decodeRecovering(current.bytes) : HistoryStore::Decoded{};
            history = std::move(decoded.records);
            for (const Numbered& n : batch)
                n.change.applyTo(history);
            return storage::SharedFileEdit{HistoryStore::encode(history), decoded.damaged};
        },
        QDateTime::currentDateTime());
    Outcome outcome;
    outcome.keptAside = result.keptAside;
    // On failure savedThrough stays 0 and history stays empty, and known_ is not touched.
    if (!result.error.isEmpty()) {
        outcome.error = result.error;
        return outcome;
    }
    known_ = result.stamp;
    savedThrough_ = batch.last().number;
    outcome.savedThrough = savedThrough_;
    outcome.history = std::move(history);
    outcome.saved = true;
    return outcome;
}

// The worker holds the lock except while doing file work or emitting. A load goes before any
// batch. An empty batch, which comes from a refresh or a retry with nothing failed, only rereads a
// changed file.
void HistoryWriter::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock,
                      [this] { return !pending_.isEmpty() || load_ || refresh_ || retry_ || stopping_; });
        if (stopping_ && pending_.isEmpty() && !load_)
            return;
        if (load_) {
            // Changes scheduled meanwhile are written after the load, so
            // the engine can lay its own unsaved changes over what was read.
            busy_ = true;
            // Unlocked during file work so that schedule() and the other callers never wait for
            // the disk.
            lock.unlock();
            Outcome outcome;
            try {
                outcome = readWhole();
            } catch (const std::exception&) {
                outcome = Outcome{};
                outcome.history = QList<RunRecord>();
                outcome.loaded = true;
            }
            lock.lock();
            outcomes_.append(std::move(outcome));
            load_ = busy_ = false;
            changed_.notify_all();
            lock.unlock();
            // Emitted without the lock: a directly connected slot that calls takeOutcomes would
            // otherwise deadlock on the non-recursive mutex.
            emit outcomesReady();
            lock.lock();
            continue;
        }
        // Failed changes are older than the new ones and go first.
        QList<Numbered> batch = std::exchange(failed_, {}) + std::exchange(pending_, {});
        // This pass serves any pending refresh or retry, so both flags are cleared.
        refresh_ = retry_ = false;
        busy_ = true;
        lock.unlock();
        std::optional<Outcome> outcome;
        try {
            outcome = batch.isEmpty() ? readIfChanged() : write(batch);
        } catch (const std::exception& e) {
            outcome = Outcome{};
            outcome->error = QString::fromUtf8(e.what());
        }
        lock.lock();
        // failed_ was emptied into this batch, so putting the whole batch back loses nothing; it
        // goes first on the next pass.
        if (outcome && !outcome->error.isEmpty())
            failed_ = std::move(batch);
        if (outcome)
            outcomes_.append(std::move(*outcome));
        busy_ = false;
        // Wakes flush() waiters now that busy_ is false.
        changed_.notify_all();
        if (outcome) {
            lock.unlock();
            emit outcomesReady();
            lock.lock();
        }
    }
}

} // namespace quillon
