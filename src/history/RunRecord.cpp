/*
 * Serializes a run record to a JSON object and reads one back through the shared record decoder.
 * It also splits a run's keyword rows into display groups, either by category or by lecture.
 * toJson writes each field under a fixed key, with the id in canonical upper-case form and the
 * timestamp as UTC ISO text. fromJson wraps the object in a QJsonValue and passes it to
 * detail::decodeRunRecord. Both grouping functions copy rows without reordering them within a
 * group.
 */
#include "history/RunRecord.h"

#include "history/RecordDecoding.h"

#include <QJsonArray>

namespace quillon {

namespace {

// Keeps the list's order, and an empty list gives an empty array.
QJsonArray idArray(const IdList& ids) {
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return array;
}

} // namespace

QString canonicalUuid(const QUuid& id) {
    // Braces are stripped and hex letters upper-cased, so the same id always yields the same
    // stored text.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject RunRecord::toJson() const {
    QJsonArray rows;
    for (const KeywordResult& row : keywordResults)
        rows.append(row.toJson());
    // Every key here is written even when its value is zero, empty or false.
    QJsonObject json{{QStringLiteral("id"), canonicalUuid(id)},
                     {QStringLiteral("timestamp"), timestamp.toUTC().toString(Qt::ISODate)},
                     {QStringLiteral("sourceFile"), sourceFile},
                     {QStringLiteral("lectureDate"), lectureDate},
                     {QStringLiteral("lectures"), QJsonArray::fromStringList(lectures)},
                     {QStringLiteral("keywordResults"), rows},
                     {QStringLiteral("totalMatched"), totalMatched},
                     {QStringLiteral("totalUnsuspended"), totalUnsuspended},
                     {QStringLiteral("lowYieldSuspended"), lowYieldSuspended},
                     {QStringLiteral("newlyUnsuspendedCardIDs"), idArray(newlyUnsuspendedCardIDs)},
                     {QStringLiteral("matchedCardIDs"), idArray(matchedCardIDs)},
                     {QStringLiteral("isUndone"), isUndone},
                     {QStringLiteral("subdeckSubject"), subdeckSubject},
                     {QStringLiteral("subdeckObjective"), subdeckObjective},
                     {QStringLiteral("subdecksOrganized"), subdecksOrganized}};
    if (!error.isEmpty())
        json.insert(QStringLiteral("error"), error);
    return json;
}

std::optional<RunRecord> RunRecord::fromJson(const QJsonObject& json) {
    detail::QJsonReader reader;
    // The decoder works on a generic JSON value, so the object is wrapped before the call.
    QJsonValue value(json);
    return detail::decodeRunRecord(reader, value);
}

QList<CategoryKeywordGroup> groupsByCategory(const QList<KeywordResult>& rows) {
    QList<CategoryKeywordGroup> groups;
    // Categories drive the outer loop, so group order follows allQueryCategories whatever order
    // the rows come in. A row whose category is not in that list lands in no group.
    for (QueryCategory category : allQueryCategories) {
        CategoryKeywordGroup group{category, {}};
        for (const KeywordResult& row : rows)
            if (row.category == category)
                group.results.append(row);
        // Categories without rows are dropped, so an empty row list gives an empty result.
        if (!group.results.isEmpty())
            groups.append(std::move(group));
    }
    return groups;
}

QList<LectureKeywordGroup> groupsByLecture(const QStringList& lectureOrder,
                                           const QList<KeywordResult>& rows) {
    QList<LectureKeywordGroup> groups;
    // A title listed twice scans the rows again and yields a second, identical group.
    for (const QString& title : lectureOrder) {
        LectureKeywordGroup group{title, {}};
        for (const KeywordResult& row : rows)
            if (row.lectureTitle == title)
                group.results.append(row);
        if (!group.results.isEmpty())
            groups.append(std::move(group));
    }
    // The default group has an empty title. For example, order [A, B] with rows for A, C and an
    // empty lecture gives group A, then an untitled group holding the C row and the empty one.
    LectureKeywordGroup rest;
    for (const KeywordResult& row : rows)
        if (row.lectureTitle.isEmpty() || !lectureOrder.contains(row.lectureTitle))
            rest.results.append(row);
    if (!rest.results.isEmpty())
        groups.append(std::move(rest));
    return groups;
}

} // namespace quillon
