/*
 * Checks how extracted concept records and dated concept snapshots are decoded, written back and
 * saved to disk. The record tests push JSON text through ConceptExtractionResponse::fromJsonText,
 * compare the result with hand-built ExtractedConcept values, then re-encode with toJson and
 * decode again to confirm a round trip. The snapshot tests call writeConceptSnapshot into a
 * temporary folder and inspect the files it leaves: names taken from the given local time, numeric
 * suffixes for collisions, sorted pretty-printed members, and nothing left behind on failure. The
 * last test drives the same write through RunEngine, whose injected clock and current deck supply
 * the time and deck.
 */
#include "concepts/ConceptRecords.h"
#include "engine/RunEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace quillon;

namespace {

// Reports a parse error as a non-fatal test failure carrying the text, and still returns whatever
// object the document holds, which is empty when parsing failed.
QJsonObject parseObject(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

std::optional<ConceptExtractionResponse> decode(const char* text) {
    return ConceptExtractionResponse::fromJsonText(QByteArray(text));
}

// Builds a concept in the struct's member order (term, scope, anchor, synonyms); anchor and
// synonyms default to absent, so tests only spell out what a record carries.
ExtractedConcept makeConcept(QString term, ExtractedConcept::Scope scope, std::optional<QString> anchor = {},
                             std::optional<QStringList> synonyms = {}) {
    return ExtractedConcept{std::move(term), scope, std::move(anchor), std::move(synonyms)};
}

} // namespace

// The fourth concept shows that an explicit null anchor or synonyms decodes the same as a missing
// member, and that an unknown member such as "extra" is ignored rather than rejected.
TEST(ConceptRecordsTest, DecodesEveryScopeAndKeepsOptionalMembersAbsent) {
    const auto response = decode(R"({"lectures": [
        {"title": "Cardiac Cycle", "concepts": [
            {"term": "Heart failure", "scope": "whole-topic"},
            {"term": "Cardiomyopathy", "scope": "anchored", "anchor": "hypertrophic obstructive"},
            {"term": "Ejection fraction", "scope": "dedicated", "synonyms": ["EF", "LVEF"]},
            {"term": "Nulls", "scope": "dedicated", "anchor": null, "synonyms": null, "extra": 3}
        ]},
        {"title": "Empty", "concepts": []}
    ]})");
    ASSERT_TRUE(response);
    ASSERT_EQ(response->lectures.size(), 2);
    const LectureConcepts& first = response->lectures[0];
    EXPECT_EQ(first.title, QStringLiteral("Cardiac Cycle"));
    ASSERT_EQ(first.concepts.size(), 4);
    EXPECT_EQ(first.concepts[0],
              makeConcept(QStringLiteral("Heart failure"), ExtractedConcept::Scope::wholeTopic));
    EXPECT_EQ(first.concepts[1],
              makeConcept(QStringLiteral("Cardiomyopathy"), ExtractedConcept::Scope::anchored,
                          QStringLiteral("hypertrophic obstructive")));
    EXPECT_EQ(first.concepts[2],
              makeConcept(QStringLiteral("Ejection fraction"), ExtractedConcept::Scope::dedicated,
                          std::nullopt, QStringList{QStringLiteral("EF"), QStringLiteral("LVEF")}));
    EXPECT_EQ(first.concepts[3], makeConcept(QStringLiteral("Nulls"), ExtractedConcept::Scope::dedicated));
    EXPECT_TRUE(response->lectures[1].concepts.isEmpty());

    // Written back: exact scope strings, no member for what was absent or null,
    // an empty list for an empty lecture.
    const QJsonArray lectures = response->toJson().value(QStringLiteral("lectures")).toArray();
    const QJsonArray concepts = lectures[0].toObject().value(QStringLiteral("concepts")).toArray();
    EXPECT_EQ(concepts[0].toObject(), parseObject(R"({"term": "Heart failure", "scope": "whole-topic"})"));
    EXPECT_EQ(concepts[1].toObject().value(QStringLiteral("scope")).toString(), QStringLiteral("anchored"));
    EXPECT_FALSE(concepts[1].toObject().contains(QStringLiteral("synonyms")));
    EXPECT_EQ(concepts[2].toObject().value(QStringLiteral("synonyms")).toArray(), QJsonArray({"EF", "LVEF"}));
    EXPECT_EQ(concepts[3].toObject(), parseObject(R"({"term": "Nulls", "scope": "dedicated"})"));
    EXPECT_EQ(lectures[1].toObject(), parseObject(R"({"title": "Empty", "concepts": []})"));

    // Re-decoding the encoded form must give an equal response, so nothing dropped or altered by
    // toJson goes unnoticed.
    EXPECT_EQ(ConceptExtractionResponse::fromJson(response->toJson()), response);
}

// Every bad concept sits after a valid one in the same lecture, so the decode failing proves that
// a single bad record rejects the whole answer instead of being skipped.
TEST(ConceptRecordsTest, OneBadRecordFailsTheWholeAnswer) {
    const struct {
        const char* why;
        const char* json;
    } cases[] = {
        {"capitalised scope", R"({"term": "x", "scope": "Whole-topic"})"},
        {"underscore scope", R"({"term": "x", "scope": "whole_topic"})"},
        {"camel-case scope", R"({"term": "x", "scope": "wholeTopic"})"},
        {"unknown scope", R"({"term": "x", "scope": "broad"})"},
        {"missing scope", R"({"term": "x"})"},
        {"missing term", R"({"scope": "dedicated"})"},
        {"term not text", R"({"term": 5, "scope": "dedicated"})"},
        {"anchor not text", R"({"term": "x", "scope": "anchored", "anchor": ["a"]})"},
        {"synonyms not a list", R"({"term": "x", "scope": "dedicated", "synonyms": "EF"})"},
        {"synonym not text", R"({"term": "x", "scope": "dedicated", "synonyms": ["EF", 2]})"},
        {"concept not an object", R"("x")"},
    };
    for (const auto& c : cases) {
        const QByteArray text = QByteArray(R"({"lectures": [{"title": "L", "concepts": [)") +
                                R"({"term": "good", "scope": "dedicated"}, )" + c.json + "]}]}";
        EXPECT_FALSE(ConceptExtractionResponse::fromJsonText(text)) << c.why;
    }
    EXPECT_FALSE(decode(R"({"lectures": [{"concepts": []}]})")) << "lecture without title";
    EXPECT_FALSE(decode(R"({"lectures": [{"title": "L"}]})")) << "lecture without concepts";
    EXPECT_FALSE(decode(R"({})")) << "answer without lectures";
    EXPECT_FALSE(decode(R"({"lectures": {}})")) << "lectures not a list";
    EXPECT_FALSE(decode(R"([1, 2])")) << "not an object";
    EXPECT_FALSE(decode("{\"lectures\": [")) << "truncated";
    // An empty lectures list is still a valid answer, unlike a missing or non-list one.
    EXPECT_TRUE(decode(R"({"lectures": []})"));
}

// Fixture that gives each test its own temporary folder, removed when the test ends, and a fixed
// snapshot to write into it.
class ConceptSnapshotTest : public ::testing::Test {
protected:
    ConceptSnapshot snapshot() const {
        ConceptSnapshot s;
        // The time carries a one-hour offset and milliseconds, so the tests can see that the file
        // stores it in UTC and without the fraction: 05:06:07.890 at +01:00 is written as
        // 04:06:07Z.
        s.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), QTimeZone(3600));
        s.destinationDeck = QStringLiteral("Velmar Step Deck");
        // One lecture with a synonym list and one empty lecture cover nested arrays and an empty
        // concepts array; subject and objective are left unset.
        s.lectures = {
            LectureConcepts{QStringLiteral("Renal"),
                            {makeConcept(QStringLiteral("Loop diuretics"), ExtractedConcept::Scope::dedicated,
                                         std::nullopt, QStringList{QStringLiteral("furosemide")})}},
            LectureConcepts{QStringLiteral("Empty"), {}}};
        return s;
    }

    // File names only, sorted by name, so tests can compare the folder's contents as an ordered
    // list.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QByteArray read(const QString& name) const {
        QFile file(QDir(dir.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        return file.readAll();
    }

    QTemporaryDir dir;
    // A local time with no zone given; the file name is built from its clock fields (060607), not
    // from createdAt.
    const QDateTime localTime = QDateTime(QDate(2026, 3, 4), QTime(6, 6, 7));
};

TEST_F(ConceptSnapshotTest, WritesSortedKeysAtEveryLevelAndEmptyTextsForMissingSubjectAndObjective) {
    const QString path = writeConceptSnapshot(dir.path(), snapshot(), localTime);
    EXPECT_EQ(files(), QStringList{QStringLiteral("concepts_20260304_060607.json")});
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("concepts_20260304_060607.json"));

    const QString text = QString::fromUtf8(read(files().value(0)));
    // Member names in the order they appear in the file.
    QStringList keys;
    // Matches a member name at the start of a line, which pretty-printed output gives every
    // member; string values inside arrays, such as synonyms, are not matched.
    static const QRegularExpression key(QStringLiteral(R"re(^\s*"(\w+)":)re"),
                                        QRegularExpression::MultilineOption);
    for (auto it = key.globalMatch(text); it.hasNext();)
        keys.append(it.next().captured(1));
    // Members are expected in alphabetical order at every level: top level, each lecture and each
    // concept. The lecture's members wrap its concepts, which is why objective, schemaVersion and
    // subject come after the whole lectures array.
    EXPECT_EQ(keys,
              QStringList({"createdAt", "destinationDeck", "lectures", "concepts", "scope", "synonyms",
                           "term", "title", "concepts", "title", "objective", "schemaVersion", "subject"}));
    EXPECT_TRUE(text.contains(QStringLiteral("\"createdAt\": \"2026-03-04T04:06:07Z\""))) << qPrintable(text);
    // Subject and objective were never set on the snapshot, yet are written as empty strings
    // rather than left out.
    EXPECT_TRUE(text.contains(QStringLiteral("\"subject\": \"\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"objective\": \"\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"schemaVersion\": 1"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\"concepts\": [\n"))) << "pretty-printed";

    const auto decoded = ConceptSnapshot::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
    ASSERT_TRUE(decoded);
    ConceptSnapshot expected = snapshot();
    // The decoded time is the stored UTC instant with the milliseconds gone, so the comparison
    // uses 04:06:07 UTC with no fraction.
    expected.createdAt = QDateTime(QDate(2026, 3, 4), QTime(4, 6, 7), QTimeZone::utc());
    EXPECT_EQ(*decoded, expected);
}

// Three writes with the same local time must not overwrite each other: the first takes the plain
// name and later ones get _2 and _3, each keeping its own subject.
TEST_F(ConceptSnapshotTest, UploadsWithinOneSecondKeepOneFileEach) {
    ConceptSnapshot first = snapshot();
    first.subject = QStringLiteral("first");
    ConceptSnapshot second = snapshot();
    second.subject = QStringLiteral("second");
    ConceptSnapshot third = snapshot();
    third.subject = QStringLiteral("third");
    EXPECT_FALSE(writeConceptSnapshot(dir.path(), first, localTime).isEmpty());
    EXPECT_FALSE(writeConceptSnapshot(dir.path(), second, localTime).isEmpty());
    EXPECT_FALSE(writeConceptSnapshot(dir.path(), third, localTime).isEmpty());

    EXPECT_EQ(files(), QStringList({"concepts_20260304_060607.json", "concepts_20260304_060607_2.json",
                                    "concepts_20260304_060607_3.json"}));
    EXPECT_TRUE(read(QStringLiteral("concepts_20260304_060607.json")).contains("\"first\""));
    EXPECT_TRUE(read(QStringLiteral("concepts_20260304_060607_2.json")).contains("\"second\""));
    EXPECT_TRUE(read(QStringLiteral("concepts_20260304_060607_3.json")).contains("\"third\""));
}

// A folder that does not exist is not created; the write returns an empty path, which is also the
// result for an empty folder path.
TEST_F(ConceptSnapshotTest, AMissingFolderWritesNothingAndReportsIt) {
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("Concepts"));
    EXPECT_TRUE(writeConceptSnapshot(missing, snapshot(), localTime).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(writeConceptSnapshot(QString(), snapshot(), localTime).isEmpty());
}

// A disk that fills up mid-write leaves no cut-short snapshot that reads as the lecture's concepts.
TEST_F(ConceptSnapshotTest, AWriteTheDiskCutsShortKeepsNoFile) {
    // Lowers the soft file-size limit to 20 bytes, well below the pretty-printed snapshot, so the
    // write fails partway through.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 20;
    // Ignoring SIGXFSZ makes an over-limit write fail with an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString path = writeConceptSnapshot(dir.path(), snapshot(), localTime);
    // The limit and the handler are restored before any assertion, so a failed check cannot leave
    // them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(path.isEmpty());
    // No file at all may remain, neither a partial snapshot nor a temporary file.
    EXPECT_EQ(files(), QStringList{});
}

// Starts from an object that decodes and removes each of its six members in turn; every one is
// required, and an empty subject or objective still counts as present.
TEST(ConceptSnapshotDecodingTest, RequiresAllSixMembers) {
    const QJsonObject full = parseObject(R"({"schemaVersion": 1, "createdAt": "2026-03-04T04:06:07Z",
        "destinationDeck": "D", "subject": "", "objective": "", "lectures": []})");
    ASSERT_TRUE(ConceptSnapshot::fromJson(full));
    for (const QString& key : full.keys()) {
        QJsonObject partial = full;
        partial.remove(key);
        EXPECT_FALSE(ConceptSnapshot::fromJson(partial)) << qPrintable(key);
    }
    QJsonObject badDate = full;
    // A createdAt that is not a parseable date also rejects the whole snapshot.
    badDate.insert(QStringLiteral("createdAt"), QStringLiteral("yesterday"));
    EXPECT_FALSE(ConceptSnapshot::fromJson(badDate));
}

TEST(EngineConceptSnapshotTest, StampsTheEngineClockAndCurrentDeckIntoTheConceptsFolder) {
    QTemporaryDir dir;
    EngineConfig config;
    // Data and settings live under the temporary folder, and built-in tags are switched off by an
    // empty path, so the engine touches nothing outside the test.
    config.dataDir = dir.path() + QStringLiteral("/data");
    config.settingsFile = dir.path() + QStringLiteral("/settings.ini");
    config.builtInTagsFile = QString();
    // A fixed clock makes both file names predictable; both saves happen at the same instant, so
    // the second gets the _2 suffix.
    config.clock = [] {
        return QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7));
    };
    RunEngine engine(config);
    // The deck is set only once history has finished loading.
    engine.waitForHistory();
    engine.setDestinationDeck(QStringLiteral("My Deck"));

    const QList<LectureConcepts> lectures{{QStringLiteral("Renal"), {}}};
    // The subject keeps its surrounding spaces; the first save is the one read back below.
    engine.saveConceptSnapshot(lectures, QStringLiteral(" Cardio "), QString());
    engine.saveConceptSnapshot(lectures, QString(), QString());

    // The folder the engine reports is read directly as a local path.
    const QDir concepts(engine.conceptsDirURL());
    ASSERT_EQ(concepts.entryList(QDir::Files, QDir::Name),
              QStringList({"concepts_20260304_090807.json", "concepts_20260304_090807_2.json"}));
    QFile file(concepts.filePath(QStringLiteral("concepts_20260304_090807.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto snapshot = ConceptSnapshot::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    ASSERT_TRUE(snapshot);
    // The stored time must equal the clock's local time as an instant, after the UTC conversion on
    // write and the parse on read.
    EXPECT_EQ(snapshot->createdAt, QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7)));
    EXPECT_EQ(snapshot->destinationDeck, QStringLiteral("My Deck"));
    EXPECT_EQ(snapshot->subject, QStringLiteral(" Cardio ")) << "kept as entered";
    EXPECT_EQ(snapshot->lectures, lectures);
}
