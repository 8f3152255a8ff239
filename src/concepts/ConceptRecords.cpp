/*
 * Converts concept-extraction records (concepts, lectures, the service response and saved
 * snapshots) to and from JSON, and writes a snapshot to a timestamped file. Each record's fromJson
 * reads its own fields with the strict helpers below and hands nested arrays to readRecords, which
 * calls the element type's fromJson. One wrong type or missing required member anywhere makes the
 * whole top-level parse return nullopt, while members not named here are ignored on reading.
 */
#include "concepts/ConceptRecords.h"

#include "storage/SharedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace quillon {

namespace {

const QString kTerm = QStringLiteral("term");
const QString kScope = QStringLiteral("scope");
const QString kAnchor = QStringLiteral("anchor");
const QString kSynonyms = QStringLiteral("synonyms");
const QString kTitle = QStringLiteral("title");
const QString kConcepts = QStringLiteral("concepts");
const QString kLectures = QStringLiteral("lectures");
const QString kSchemaVersion = QStringLiteral("schemaVersion");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kDestinationDeck = QStringLiteral("destinationDeck");
const QString kSubject = QStringLiteral("subject");
const QString kObjective = QStringLiteral("objective");

// A required member: missing, null or non-string all fail.
bool readString(const QJsonObject& json, const QString& key, QString& out) {
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// An optional member: absent and null both read as absent; anything present
// must have the right type.
bool readOptionalString(const QJsonObject& json, const QString& key, std::optional<QString>& out) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// One non-string element rejects the whole list rather than being skipped.
bool readOptionalStrings(const QJsonObject& json, const QString& key, std::optional<QStringList>& out) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isArray())
        return false;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return false;
        list.append(element.toString());
    }
    out = std::move(list);
    return true;
}

// The array is required, and out is cleared first so a reused list keeps no old entries. Parsing
// stops at the first element that is not an object or fails its own fromJson.
template <class Record> bool readRecords(const QJsonObject& json, const QString& key, QList<Record>& out) {
    const QJsonValue value = json.value(key);
    if (!value.isArray())
        return false;
    out.clear();
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return false;
        std::optional<Record> record = Record::fromJson(element.toObject());
        if (!record)
            return false;
        out.append(std::move(*record));
    }
    return true;
}

template <class Record> QJsonArray writeRecords(const QList<Record>& records) {
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

} // namespace

// Dedicated falls out of the switch, so it and any value outside the enum map to "dedicated".
QString scopeRawValue(ExtractedConcept::Scope scope) {
    switch (scope) {
    case ExtractedConcept::Scope::anchored:
        return QStringLiteral("anchored");
    case ExtractedConcept::Scope::wholeTopic:
        return QStringLiteral("whole-topic");
    case ExtractedConcept::Scope::dedicated:
        break;
    }
    return QStringLiteral("dedicated");
}

// Matches by comparing against scopeRawValue, so the spellings live in one place. Matching is
// exact and case-sensitive: "whole-topic" gives wholeTopic while "wholeTopic" gives nullopt.
std::optional<ExtractedConcept::Scope> scopeFromRawValue(const QString& raw) {
    for (ExtractedConcept::Scope scope :
         {ExtractedConcept::Scope::dedicated, ExtractedConcept::Scope::anchored,
          ExtractedConcept::Scope::wholeTopic}) {
        if (raw == scopeRawValue(scope))
            return scope;
    }
    return std::nullopt;
}

QJsonObject ExtractedConcept::toJson() const {
    QJsonObject json{{kTerm, term}, {kScope, scopeRawValue(scope)}};
    // Absent optionals are left out rather than written as null, and fromJson accepts both forms;
    // an empty synonyms list is written as [].
    if (anchor)
        json.insert(kAnchor, *anchor);
    if (synonyms)
        json.insert(kSynonyms, QJsonArray::fromStringList(*synonyms));
    return json;
}

std::optional<ExtractedConcept> ExtractedConcept::fromJson(const QJsonObject& json) {
    ExtractedConcept concept_;
    QString scopeText;
    if (!readString(json, kTerm, concept_.term) || !readString(json, kScope, scopeText))
        return std::nullopt;
    const std::optional<Scope> scope = scopeFromRawValue(scopeText);
    if (!scope)
        return std::nullopt;
    concept_.scope = *scope;
    if (!readOptionalString(json, kAnchor, concept_.anchor) ||
        !readOptionalStrings(json, kSynonyms, concept_.synonyms))
        return std::nullopt;
    return concept_;
}

QJsonObject LectureConcepts::toJson() const {
    return {{kTitle, title}, {kConcepts, writeRecords(concepts)}};
}

std::optional<LectureConcepts> LectureConcepts::fromJson(const QJsonObject& json) {
    LectureConcepts lecture;
    if (!readString(json, kTitle, lecture.title) || !readRecords(json, kConcepts, lecture.concepts))
        return std::nullopt;
    return lecture;
}

QJsonObject ConceptExtractionResponse::toJson() const {
    return {{kLectures, writeRecords(lectures)}};
}

std::optional<ConceptExtractionResponse> ConceptExtractionResponse::fromJson(const QJsonObject& json) {
    ConceptExtractionResponse response;
    if (!readRecords(json, kLectures, response.lectures))
        return std::nullopt;
    return response;
}

// Malformed text and a top-level value that is not an object, such as an array, both give nullopt.
std::optional<ConceptExtractionResponse> ConceptExtractionResponse::fromJsonText(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

// createdAt is stored as a UTC ISO 8601 string whatever zone it was given in.
QJsonObject ConceptSnapshot::toJson() const {
    // QJsonObject keeps its keys sorted, which is the order the file promises.
    return {{kSchemaVersion, schemaVersion},
            {kCreatedAt, createdAt.toUTC().toString(Qt::ISODate)},
            {kDestinationDeck, destinationDeck},
            {kSubject, subject},
            {kObjective, objective},
            {kLectures, writeRecords(lectures)}};
}

QByteArray ConceptSnapshot::toJsonText() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

std::optional<ConceptSnapshot> ConceptSnapshot::fromJson(const QJsonObject& json) {
    ConceptSnapshot snapshot;
    const QJsonValue version = json.value(kSchemaVersion);
    QString createdAt;
    // schemaVersion must be a whole JSON number that fits an int. toInt returns 0 for a fraction
    // or an out-of-range value, so 2.5 or 3e9 fails the comparison while 2.0 passes as 2. The
    // value is not compared with any particular version.
    if (!version.isDouble() || version.toDouble() != double(version.toInt()) ||
        !readString(json, kCreatedAt, createdAt) ||
        !readString(json, kDestinationDeck, snapshot.destinationDeck) ||
        !readString(json, kSubject, snapshot.subject) || !readString(json, kObjective, snapshot.objective) ||
        !readRecords(json, kLectures, snapshot.lectures))
        return std::nullopt;
    snapshot.schemaVersion = version.toInt();
    snapshot.createdAt = QDateTime::fromString(createdAt, Qt::ISODate);
    // A createdAt that is not ISO 8601 rejects the whole snapshot.
    if (!snapshot.createdAt.isValid())
        return std::nullopt;
    return snapshot;
}

QString writeConceptSnapshot(const QString& folder, const ConceptSnapshot& snapshot,
                             const QDateTime& localTime) {
    const QDir dir(folder);
    // An empty result means nothing was written: the folder is unset or missing, or the save
    // failed.
    if (folder.isEmpty() || !dir.exists())
        return {};
    const QString stem = QStringLiteral("concepts_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = dir.filePath(stem + QStringLiteral(".json"));
    // A name already taken within the same second gets a counter: concepts_<stamp>.json, then
    // concepts_<stamp>_2.json, then _3, and so on.
    for (int suffix = 2; QFileInfo::exists(path); ++suffix)
        path = dir.filePath(stem + u'_' + QString::number(suffix) + QStringLiteral(".json"));

    // saveAtomically reports failure with a non-empty string, which is dropped here, so only the
    // path of a written file is returned.
    if (!storage::saveAtomically(path, snapshot.toJsonText()).isEmpty())
        return {};
    return path;
}

} // namespace quillon
