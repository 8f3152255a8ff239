#pragma once

// The records in which a lecture's concepts travel: decoded from the
// concept-extraction answer, handed to tag matching and rendering, and kept in
// the per-upload snapshot files. JSON member names equal the field names.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillon {

struct ExtractedConcept {
    enum class Scope { dedicated, anchored, wholeTopic };

    QString term;
    Scope scope = Scope::dedicated;
    std::optional<QString> anchor;       // left out of the JSON when absent
    std::optional<QStringList> synonyms; // left out of the JSON when absent

    QJsonObject toJson() const;
    // Nothing when term or scope is missing, a member has the wrong type, or
    // the scope is not one of the exact raw values.
    static std::optional<ExtractedConcept> fromJson(const QJsonObject& json);

    bool operator==(const ExtractedConcept&) const = default;
};

// "dedicated", "anchored", "whole-topic"; matched case-sensitively.
QString scopeRawValue(ExtractedConcept::Scope scope);
std::optional<ExtractedConcept::Scope> scopeFromRawValue(const QString& raw);

struct LectureConcepts {
    QString title;
    QList<ExtractedConcept> concepts; // in the service's order; may be empty

    QJsonObject toJson() const;
    static std::optional<LectureConcepts> fromJson(const QJsonObject& json);

    bool operator==(const LectureConcepts&) const = default;
};

struct ConceptExtractionResponse {
    QList<LectureConcepts> lectures;

    QJsonObject toJson() const;
    // One bad record anywhere makes the whole answer fail.
    static std::optional<ConceptExtractionResponse> fromJson(const QJsonObject& json);
    // The answer's text as the service returns it; nothing when it is not a
    // JSON object or does not decode.
    static std::optional<ConceptExtractionResponse> fromJsonText(const QByteArray& text);

    bool operator==(const ConceptExtractionResponse&) const = default;
};

// What one upload's concepts looked like, kept beside the user's other data.
struct ConceptSnapshot {
    static constexpr int currentSchemaVersion = 1;

    int schemaVersion = currentSchemaVersion;
    QDateTime createdAt; // written in UTC as yyyy-MM-ddTHH:mm:ssZ
    QString destinationDeck;
    QString subject;
    QString objective;
    QList<LectureConcepts> lectures;

    QJsonObject toJson() const;
    // Pretty-printed, keys sorted at every level.
    QByteArray toJsonText() const;
    // All six members are required.
    static std::optional<ConceptSnapshot> fromJson(const QJsonObject& json);

    bool operator==(const ConceptSnapshot&) const = default;
};

// Writes snapshot atomically into folder as "concepts_" + localTime as
// yyyyMMdd_HHmmss + ".json". When that name is taken (a second upload in the
// same second), "_2", "_3", … is added before ".json" so no snapshot replaces
// another. Returns the path written, or empty when nothing could be written;
// the caller carries on either way.
QString writeConceptSnapshot(const QString& folder, const ConceptSnapshot& snapshot,
                             const QDateTime& localTime);

} // namespace quillon
