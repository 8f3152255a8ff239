/*
 * Checks that a RunRecord keeps every field through HistoryStore's encode and decode and through
 * Qt's JSON reader. It also checks that a lone surrogate in one record leaves the file readable
 * for the rest, and that ids and timestamps are stored in canonical form. A further case confirms
 * that the error key is written only when there is an error. The last tests pin down the grouping
 * helpers: groupsByCategory follows a fixed display order, and groupsByLecture follows the given
 * lecture list. fullRecord fills every field with escaping-heavy text and large ids, and
 * parsedArray reads encoded bytes back through QJsonDocument.
 */
#include "history/RunRecord.h"
#include "history/HistoryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace quillon;

namespace {

// Count defaults to 1 because the grouping tests only care about keyword, lecture and category.
KeywordResult row(QString keyword, QString lecture, QueryCategory category, qint64 count = 1) {
    return KeywordResult{std::move(keyword), count, std::move(lecture), category};
}

// Every field set, with text a JSON writer must escape and ids a double
// cannot hold.
RunRecord fullRecord() {
    RunRecord r;
    // The id is fixed rather than random, so two calls to fullRecord compare equal.
    r.id = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
    // The offset is two hours ahead of UTC. The stored timestamp must come out as 14:05:09Z.
    r.timestamp = QDateTime(QDate(2025, 9, 3), QTime(16, 5, 9), QTimeZone(2 * 3600));
    r.sourceFile = QStringLiteral("Custom keywords");
    r.lectureDate = QStringLiteral("Cardiac \"Cycle\", Renal\\Tubule");
    r.lectures = {QStringLiteral("Cardiac \"Cycle\""), QStringLiteral("Renal\\Tubule"), QString()};
    r.keywordResults = {
        row(QStringLiteral("tag:#Velmar::Cardio*"), QStringLiteral("Cardiac \"Cycle\""),
            QueryCategory::wholeTopic, 42),
        row(QStringLiteral("\"front:*systole*\"\tand\nmore\r\x01\x1f"), QStringLiteral("Renal\\Tubule"),
            QueryCategory::textFallback, 0),
        row(QStringLiteral("Ünïcödé 🫀 \u2028 line"), QString(), QueryCategory::other, 7),
        row(QStringLiteral("tag:x"), QStringLiteral("L"), QueryCategory::dedicatedTag, 3),
        row(QStringLiteral("tag:y"), QStringLiteral("L"), QueryCategory::anchoredTag, 4),
    };
    r.totalMatched = 4;
    r.totalUnsuspended = 3;
    r.lowYieldSuspended = 12;
    // 9007199254740993 is 2^53 + 1, which a double rounds, and the maximum qint64 is further out
    // still. Both must survive as exact integers.
    r.newlyUnsuspendedCardIDs = {1700000000123, 9007199254740993, std::numeric_limits<qint64>::max()};
    r.matchedCardIDs = {1700000000123, 9007199254740993, std::numeric_limits<qint64>::max(), -5, 0};
    r.isUndone = true;
    r.subdeckSubject = QStringLiteral("Physiology");
    r.subdeckObjective = QStringLiteral("Objective 1: \"pressure\"");
    r.subdecksOrganized = true;
    r.error = QStringLiteral("AnkiConnect timed out -- try again");
    return r;
}

// A parse failure is recorded as a test failure, but the array, possibly empty, is still returned
// so the caller's own assertions can run.
QJsonArray parsedArray(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(doc.isArray());
    return doc.array();
}

} // namespace

TEST(RunRecord, EveryFieldSurvivesTheFileAndQtJson) {
    const RunRecord original = fullRecord();
    // Only the id and timestamp are set, so every other field keeps its default and must still
    // round-trip.
    RunRecord minimal;
    minimal.id = QUuid::createUuid();
    minimal.timestamp = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59), QTimeZone::utc());
    const QList<RunRecord> history{original, minimal};

    const QByteArray bytes = HistoryStore::encode(history);
    EXPECT_EQ(HistoryStore::decode(bytes), history);

    // The hand-written file text says what Qt's own JSON says, escapes included.
    const QJsonArray parsed = parsedArray(bytes);
    ASSERT_EQ(parsed.size(), 2);
    // The hand-written bytes must parse to exactly the object toJson builds, escapes included.
    EXPECT_EQ(parsed[0].toObject(), original.toJson());
    EXPECT_EQ(parsed[1].toObject(), minimal.toJson());

    EXPECT_EQ(RunRecord::fromJson(original.toJson()), original);
    // Reads the 2^53 + 1 id back through Qt's own parser to confirm it stayed exact.
    EXPECT_EQ(parsed[0].toObject()[QStringLiteral("matchedCardIDs")].toArray()[1].toInteger(),
              9007199254740993);
}

TEST(RunRecord, BrokenUnicodeInTextStillLeavesAReadableFile) {
    // A lone surrogate cannot be written as UTF-8; the file must stay readable
    // for the other runs (and for this one).
    RunRecord odd = fullRecord();
    // The record is only expected to load, not to compare equal, because the surrogate cannot come
    // back unchanged. The second record must load exactly.
    odd.keywordResults[0].keyword = QString(QChar(0xD800)) + QStringLiteral("tag:x");
    const QList<RunRecord> loaded = HistoryStore::decode(HistoryStore::encode({odd, fullRecord()}));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[1], fullRecord());
}

TEST(RunRecord, StoresCanonicalIdAndUtcTimestamp) {
    const QJsonObject json = parsedArray(HistoryStore::encode({fullRecord()}))[0].toObject();
    // Stored uppercase, without braces.
    EXPECT_EQ(json[QStringLiteral("id")].toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(json[QStringLiteral("timestamp")].toString(), QStringLiteral("2025-09-03T14:05:09Z"));
    // canonicalUuid must give the same uppercase, hyphenated form for any id.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(canonicalUuid(QUuid::createUuid()))
                    .hasMatch());
}

TEST(RunRecord, ErrorKeyOnlyWhenThereIsAnError) {
    RunRecord failed = fullRecord();
    RunRecord fine = fullRecord();
    fine.error.clear();

    const QJsonArray parsed = parsedArray(HistoryStore::encode({failed, fine}));
    EXPECT_EQ(parsed[0].toObject()[QStringLiteral("error")].toString(), failed.error);
    EXPECT_FALSE(parsed[1].toObject().contains(QStringLiteral("error")));
    EXPECT_FALSE(fine.toJson().contains(QStringLiteral("error")));
    EXPECT_TRUE(failed.toJson().contains(QStringLiteral("error")));
}

TEST(KeywordGroups, CategoriesInDisplayOrderKeepingRowOrder) {
    const KeywordResult text1 = row("a", "", QueryCategory::textFallback);
    const KeywordResult whole = row("b", "", QueryCategory::wholeTopic);
    const KeywordResult other = row("c", "", QueryCategory::other);
    const KeywordResult text2 = row("d", "", QueryCategory::textFallback);
    const KeywordResult dedicated = row("e", "", QueryCategory::dedicatedTag);

    // Display order is wholeTopic, dedicatedTag, textFallback, then other. Rows keep their input
    // order within a group, and a category with no rows, here anchoredTag, gives no group.
    const QList<CategoryKeywordGroup> expected{{QueryCategory::wholeTopic, {whole}},
                                               {QueryCategory::dedicatedTag, {dedicated}},
                                               {QueryCategory::textFallback, {text1, text2}},
                                               {QueryCategory::other, {other}}};
    EXPECT_EQ(groupsByCategory({text1, whole, other, text2, dedicated}), expected);
    EXPECT_TRUE(groupsByCategory({}).isEmpty());
}

TEST(KeywordGroups, LecturesInGivenOrderThenOneUntitledGroup) {
    const KeywordResult b = row("b", "B", QueryCategory::dedicatedTag);
    const KeywordResult a = row("a", "A", QueryCategory::dedicatedTag);
    const KeywordResult unknown = row("u", "Unlisted", QueryCategory::textFallback);
    const KeywordResult none = row("n", "", QueryCategory::other);
    const QList<KeywordResult> rows{b, unknown, a, none};

    // Listed lectures come first in the order given. Rows whose lecture is not listed or is empty
    // share one trailing group with an empty title, in row order.
    const QList<LectureKeywordGroup> expected{{"A", {a}}, {"B", {b}}, {"", {unknown, none}}};
    EXPECT_EQ(groupsByLecture({"A", "B"}, rows), expected);

    // A lecture without rows gives no group; one listed twice gives two.
    const QList<LectureKeywordGroup> twice{{"A", {a}}, {"A", {a}}, {"", {b, unknown, none}}};
    // "Empty" has no rows and gives no group, and A listed twice gives two identical groups. B is
    // not listed, so b joins the untitled group ahead of unknown because it comes first in rows.
    EXPECT_EQ(groupsByLecture({"A", "Empty", "A"}, rows), twice);
    const QList<LectureKeywordGroup> titledOnly{{"A", {a}}, {"B", {b}}};
    // When every row's lecture is listed, no untitled group is added.
    EXPECT_EQ(groupsByLecture({"A", "B"}, {b, a}), titledOnly);
}
