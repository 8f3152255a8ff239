/*
 * States the decoding rules for KeywordResult and RunRecord once, as templates over a Reader
 * adapter, and provides QJsonReader as one such adapter. readValue overloads pick the conversion
 * by the type of the output field. readRequired and readOptional differ in how null is treated and
 * whether the key is recorded as present. decodeKeywordResult and decodeRunRecord walk an object's
 * fields, dispatch on the key, and ignore unknown keys. They reject the record when any read fails
 * or a required key never appeared, and a refusal from a field callback stops the walk at once.
 */
#pragma once

// The reading rules of run records, written once for every JSON library that
// reads them: RunRecord::fromJson goes through QJsonObject, the history file
// through a streaming parser. A Reader adapts one library:
//
//   using Value = ...;
//   bool isNull(Value&);
//   bool readString(Value&, QString&);
//   bool readInteger(Value&, qint64&);
//   bool readBool(Value&, bool&);
//   bool forEachElement(Value&, F);  // F(Value&) -> bool
//   bool forEachField(Value&, F);    // F(std::string_view key, Value&) -> bool
//
// Each returns false when the value is not of the asked kind or F refused.

#include "history/RunRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

#include <optional>
#include <string_view>

namespace quillon::detail {

// The scalar overloads forward to the Reader; the conversion is chosen by the type of the field
// being filled.
template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, QString& out) {
    return r.readString(v, out);
}

template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, qint64& out) {
    return r.readInteger(v, out);
}

template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, bool& out) {
    return r.readBool(v, out);
}

// Cleared first, so a repeated key replaces earlier content instead of appending to it. One
// element that is not an integer fails the whole list, and so the record: [1, "2"] is rejected.
template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, IdList& out) {
    out.clear();
    return r.forEachElement(v, [&](typename Reader::Value& e) {
        qint64 id = 0;
        if (!r.readInteger(e, id))
            return false;
        out.append(id);
        return true;
    });
}

template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, QStringList& out) {
    out.clear();
    return r.forEachElement(v, [&](typename Reader::Value& e) {
        QString s;
        if (!r.readString(e, s))
            return false;
        out.append(s);
        return true;
    });
}

// Any text QUuid cannot parse fails the field; braces are stripped only for the comparison below.
template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, QUuid& out) {
    QString text;
    if (!r.readString(v, text))
        return false;
    out = QUuid::fromString(text);
    // fromString gives the null id for anything unreadable, so only the
    // all-zero text itself may stand for it.
    return !out.isNull() || text.remove(QLatin1Char('{')).remove(QLatin1Char('}')) ==
                                QLatin1String("00000000-0000-0000-0000-000000000000");
}

// Text that Qt::ISODate can't parse gives an invalid QDateTime and fails the field.
template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, QDateTime& out) {
    QString text;
    if (!r.readString(v, text))
        return false;
    out = QDateTime::fromString(text, Qt::ISODate);
    return out.isValid();
}

// An unknown name fails the field rather than falling back to other; the default other remains
// only when the key is absent or null.
template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, QueryCategory& out) {
    QString name;
    if (!r.readString(v, name))
        return false;
    const std::optional<QueryCategory> c = queryCategoryFromName(name);
    if (!c)
        return false;
    out = *c;
    return true;
}

// Declared here so that ordinary lookup in readRequired and readOptional finds this overload; its
// body needs decodeKeywordResult, which comes later.
template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, QList<KeywordResult>& out);

// A required key holding null is as bad as a missing one.
template <class Reader, class T> bool readRequired(Reader& r, typename Reader::Value& v, T& out, bool& seen) {
    // seen is set even when the read fails, but the failure itself already rejects the record.
    seen = true;
    return !r.isNull(v) && readValue(r, v, out);
}

// An optional key holding null keeps the default.
template <class Reader, class T> bool readOptional(Reader& r, typename Reader::Value& v, T& out) {
    return r.isNull(v) || readValue(r, v, out);
}

template <class Reader>
std::optional<KeywordResult> decodeKeywordResult(Reader& r, typename Reader::Value& v) {
    KeywordResult row;
    bool hasKeyword = false;
    bool hasCount = false;
    // {"keyword":"x","matchedCount":3} gives a row with an empty title and category other;
    // dropping matchedCount, or setting it to null, gives nothing.
    const bool ok = r.forEachField(v, [&](std::string_view key, typename Reader::Value& field) {
        if (key == "keyword")
            return readRequired(r, field, row.keyword, hasKeyword);
        if (key == "matchedCount")
            return readRequired(r, field, row.matchedCount, hasCount);
        if (key == "lectureTitle")
            return readOptional(r, field, row.lectureTitle);
        if (key == "category")
            return readOptional(r, field, row.category);
        return true;
    });
    if (!ok || !hasKeyword || !hasCount)
        return std::nullopt;
    return row;
}

// One bad row fails the whole list and, because keywordResults is required, the whole run record.
template <class Reader> bool readValue(Reader& r, typename Reader::Value& v, QList<KeywordResult>& out) {
    out.clear();
    return r.forEachElement(v, [&](typename Reader::Value& e) {
        std::optional<KeywordResult> row = decodeKeywordResult(r, e);
        if (!row)
            return false;
        out.append(std::move(*row));
        return true;
    });
}

// The required keys are id, timestamp, sourceFile, keywordResults and totalUnsuspended; everything
// else keeps its RunRecord default when absent or null.
template <class Reader> std::optional<RunRecord> decodeRunRecord(Reader& r, typename Reader::Value& v) {
    RunRecord rec;
    bool hasId = false, hasTimestamp = false, hasSource = false, hasResults = false, hasUnsuspended = false;
    const bool ok = r.forEachField(v, [&](std::string_view key, typename Reader::Value& field) {
        if (key == "id")
            return readRequired(r, field, rec.id, hasId);
        if (key == "timestamp")
            return readRequired(r, field, rec.timestamp, hasTimestamp);
        if (key == "sourceFile")
            return readRequired(r, field, rec.sourceFile, hasSource);
        if (key == "lectureDate")
            return readOptional(r, field, rec.lectureDate);
        if (key == "lectures")
            return readOptional(r, field, rec.lectures);
        if (key == "keywordResults")
            return readRequired(r, field, rec.keywordResults, hasResults);
        if (key == "totalMatched")
            return readOptional(r, field, rec.totalMatched);
        if (key == "totalUnsuspended")
            return readRequired(r, field, rec.totalUnsuspended, hasUnsuspended);
        if (key == "lowYieldSuspended")
            return readOptional(r, field, rec.lowYieldSuspended);
        if (key == "newlyUnsuspendedCardIDs")
            return readOptional(r, field, rec.newlyUnsuspendedCardIDs);
        if (key == "matchedCardIDs")
            return readOptional(r, field, rec.matchedCardIDs);
        if (key == "isUndone")
            return readOptional(r, field, rec.isUndone);
        if (key == "subdeckSubject")
            return readOptional(r, field, rec.subdeckSubject);
        if (key == "subdeckObjective")
            return readOptional(r, field, rec.subdeckObjective);
        if (key == "subdecksOrganized")
            return readOptional(r, field, rec.subdecksOrganized);
        if (key == "error")
            return readOptional(r, field, rec.error);
        return true;
    });
    if (!ok || !hasId || !hasTimestamp || !hasSource || !hasResults || !hasUnsuspended)
        return std::nullopt;
    return rec;
}

// The Reader over Qt's JSON values.
struct QJsonReader {
    using Value = QJsonValue;

    bool isNull(Value& v) const { return v.isNull(); }

    bool readString(Value& v, QString& out) const {
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    }

    // A stored 2.5 gives toInteger(0) = 0 and toInteger(1) = 1, so it is rejected; a stored 0
    // gives 0 both times and is accepted.
    bool readInteger(Value& v, qint64& out) const {
        if (!v.isDouble())
            return false;
        // toInteger answers its fallback for a fraction or a number out of
        // range; asking with two fallbacks tells that apart from a stored 0.
        const qint64 n = v.toInteger(0);
        if (n == 0 && v.toInteger(1) != 0)
            return false;
        out = n;
        return true;
    }

    bool readBool(Value& v, bool& out) const {
        if (!v.isBool())
            return false;
        out = v.toBool();
        return true;
    }

    template <class F> bool forEachElement(Value& v, F&& f) const {
        if (!v.isArray())
            return false;
        const QJsonArray array = v.toArray();
        for (QJsonValue e : array)
            if (!f(e))
                return false;
        return true;
    }

    // QJsonObject iterates its keys in sorted order, not file order.
    template <class F> bool forEachField(Value& v, F&& f) const {
        if (!v.isObject())
            return false;
        const QJsonObject object = v.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The UTF-8 key lives until f returns, which keeps the string_view valid for the
            // comparisons inside it.
            const QByteArray key = it.key().toUtf8();
            QJsonValue field = it.value();
            if (!f(std::string_view(key.constData(), size_t(key.size())), field))
                return false;
        }
        return true;
    }
};

} // namespace quillon::detail
