#pragma once

#include "history/KeywordResult.h"
#include "history/QueryCategory.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillon {

using IdList = QList<qint64>;

// What one run searched, matched and changed. Kept newest first in the
// history file and rewritten whole after every change.
struct RunRecord {
    QUuid id;
    QDateTime timestamp;
    QString sourceFile;
    QString lectureDate;
    QStringList lectures;
    QList<KeywordResult> keywordResults;
    qint64 totalMatched = 0;
    qint64 totalUnsuspended = 0;
    qint64 lowYieldSuspended = 0;
    IdList newlyUnsuspendedCardIDs;
    IdList matchedCardIDs;
    bool isUndone = false;
    QString subdeckSubject;
    QString subdeckObjective;
    bool subdecksOrganized = false;
    QString error; // empty: the run did not fail; the key is then left out

    QJsonObject toJson() const;
    // Nothing when a required key (id, timestamp, sourceFile, keywordResults,
    // totalUnsuspended) is missing or any known key holds the wrong type.
    static std::optional<RunRecord> fromJson(const QJsonObject& json);

    bool operator==(const RunRecord&) const = default;
};

// Upper-case 8-4-4-4-12 without braces: the stored form of a record id.
QString canonicalUuid(const QUuid& id);

struct CategoryKeywordGroup {
    QueryCategory category = QueryCategory::other;
    QList<KeywordResult> results;

    bool operator==(const CategoryKeywordGroup&) const = default;
};

struct LectureKeywordGroup {
    QString title; // empty: rows without a known lecture
    QList<KeywordResult> results;

    bool operator==(const LectureKeywordGroup&) const = default;
};

// One group per category that has rows, in the categories' display order;
// rows keep their relative order.
QList<CategoryKeywordGroup> groupsByCategory(const QList<KeywordResult>& rows);

// One group per title of lectureOrder that has rows (a title listed twice gives
// two groups), then one untitled group for rows whose lecture is empty or not
// in the order.
QList<LectureKeywordGroup> groupsByLecture(const QStringList& lectureOrder, const QList<KeywordResult>& rows);

} // namespace quillon
