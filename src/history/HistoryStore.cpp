#include "history/HistoryStore.h"

#include "history/RecordDecoding.h"

#include <QFile>
#include <QSaveFile>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>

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

    bool unreadable = false;

    bool isNull(Value& v) {
        bool null = false;
        return ok(v.is_null().get(null)) && null;
    }

    bool readString(Value& v, QString& out) {
        std::string_view s;
        if (!ok(v.get_string().get(s)))
            return false;
        out = QString::fromUtf8(s.data(), qsizetype(s.size()));
        return true;
    }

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
        if (!(d >= -0x1p63 && d < 0x1p63) || d != std::trunc(d))
            return false;
        out = qint64(d);
        return true;
    }

    bool readBool(Value& v, bool& out) { return ok(v.get_bool().get(out)); }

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
    bool ok(simdjson::error_code e) {
        if (e == simdjson::SUCCESS)
            return true;
        if (e != simdjson::INCORRECT_TYPE && e != simdjson::NUMBER_OUT_OF_RANGE)
            unreadable = true;
        return false;
    }
};

// json must stay readable SIMDJSON_PADDING bytes past its end.
QList<RunRecord> decodePadded(simdjson::padded_string_view json) {
    od::parser parser;
    od::document doc;
    od::array array;
    if (parser.iterate(json).get(doc) || doc.get_array().get(array))
        return {};
    OnDemandReader reader;
    QList<RunRecord> history;
    for (auto element : array) {
        od::value value;
        od::json_type type;
        if (element.get(value) || value.type().get(type) || type != od::json_type::object)
            return {};
        std::optional<RunRecord> record = detail::decodeRunRecord(reader, value);
        if (reader.unreadable)
            return {};
        if (record)
            history.append(std::move(*record));
    }
    // Anything after the array makes the text something else than JSON.
    const char* rest = nullptr;
    if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return {};
    return history;
}

// Appends JSON text to a buffer that grows geometrically; far faster than
// building a QJsonDocument for a history holding millions of card ids.
class JsonWriter {
public:
    explicit JsonWriter(qsizetype expected) { buffer_.resize(std::max<qsizetype>(expected, 256)); }

    QByteArray take() {
        buffer_.truncate(length_);
        return std::move(buffer_);
    }

    void raw(std::string_view s) {
        std::memcpy(room(qsizetype(s.size())), s.data(), s.size());
        length_ += qsizetype(s.size());
    }

    void ch(char c) {
        *room(1) = c;
        ++length_;
    }

    // "name": with the separator before it unless it is the object's first key.
    void key(std::string_view name, bool first = false) {
        char* p = room(qsizetype(name.size()) + 4);
        if (!first)
            *p++ = ',';
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '"';
        *p++ = ':';
        length_ = p - buffer_.data();
    }

    void integer(qint64 n) {
        char* p = room(20);
        length_ = std::to_chars(p, p + 20, n).ptr - buffer_.data();
    }

    void boolean(bool b) { raw(b ? "true" : "false"); }

    void string(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        // Worst case: every byte becomes \u00XX.
        char* p = room(utf8.size() * 6 + 2);
        *p++ = '"';
        for (char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && c != '"' && c != '\\') {
                *p++ = c;
                continue;
            }
            *p++ = '\\';
            switch (c) {
            case '"':
            case '\\':
                *p++ = c;
                break;
            case '\b':
                *p++ = 'b';
                break;
            case '\f':
                *p++ = 'f';
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            default:
                static constexpr char hex[] = "0123456789abcdef";
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[u >> 4];
                *p++ = hex[u & 0xf];
            }
        }
        *p++ = '"';
        length_ = p - buffer_.data();
    }

    void ids(const IdList& list) {
        ch('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                ch(',');
            integer(list[i]);
        }
        ch(']');
    }

private:
    // A pointer to at least n writable bytes at the end of the text.
    char* room(qsizetype n) {
        if (length_ + n > buffer_.size())
            buffer_.resize(std::max(buffer_.size() * 2, length_ + n));
        return buffer_.data() + length_;
    }

    QByteArray buffer_;
    qsizetype length_ = 0;
};

qsizetype expectedSize(const QList<RunRecord>& history) {
    qsizetype bytes = 2;
    for (const RunRecord& r : history) {
        // 13-digit card ids and a comma each; rows of about a hundred bytes.
        bytes += 512 + 15 * (r.newlyUnsuspendedCardIDs.size() + r.matchedCardIDs.size()) +
                 128 * r.keywordResults.size();
    }
    return bytes;
}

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
    if (!r.error.isEmpty()) {
        w.key("error");
        w.string(r.error);
    }
}

} // namespace

QList<RunRecord> HistoryStore::decode(const QByteArray& json) {
    const simdjson::padded_string padded(json.constData(), size_t(json.size()));
    return decodePadded(padded);
}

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

QList<RunRecord> HistoryStore::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read straight into a buffer with the parser's padding rather than
    // copying a hundred megabytes once more.
    const qint64 size = file.size();
    QByteArray bytes(size + qint64(simdjson::SIMDJSON_PADDING), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, size - done);
        if (n <= 0)
            return {};
        done += n;
    }
    std::memset(bytes.data() + size, 0, simdjson::SIMDJSON_PADDING);
    return decodePadded(simdjson::padded_string_view(bytes.constData(), size_t(size), size_t(bytes.size())));
}

bool HistoryStore::save(const QString& path, const QList<RunRecord>& history) {
    const QByteArray bytes = encode(history);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

HistoryWriter::HistoryWriter(QString path, QObject* parent)
    : HistoryWriter(std::move(path), &HistoryStore::save, parent) {}

HistoryWriter::HistoryWriter(QString path, SaveFunction save, QObject* parent)
    : QObject(parent)
    , path_(std::move(path))
    , save_(std::move(save))
    , worker_([this] { writeLoop(); }) {}

HistoryWriter::~HistoryWriter() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void HistoryWriter::scheduleSave(QList<RunRecord> snapshot) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(snapshot);
    }
    changed_.notify_all();
}

void HistoryWriter::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !writing_; });
}

void HistoryWriter::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            return;
        QList<RunRecord> snapshot = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        // A failed save is not reported: the next one writes the whole list.
        try {
            save_(path_, snapshot);
        } catch (...) {
        }
        snapshot = {};
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

} // namespace quillon
