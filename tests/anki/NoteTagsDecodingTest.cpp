/*
 * Tests decodeNoteTags and DistinctNoteTags, which collect the distinct tag strings from notesInfo
 * answers in order of first appearance. Each case records whether decoding returned, threw
 * AnkiConnectError (split by kind into anki or malformed) or threw JsonParseError. Tags are
 * compared only when decoding returned.
 */
#include "anki/NoteTagsDecoding.h"
#include "anki/AnkiConnectError.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillon;

namespace {

// no means decoding returned; json means a JsonParseError; anki means an AnkiConnectError of kind
// ankiError; malformed means any other AnkiConnectError kind.
enum class Fails { no, json, malformed, anki };

struct Case {
    const char* name;
    QByteArray body;
    QStringList tags;
    Fails fails = Fails::no;
};

} // namespace

TEST(NoteTagsDecoding, PicksTheDistinctTagsOutOfAnAnswer) {
    // The cases show these rules. A note whose tags are not all strings is skipped whole, and null
    // or {} records are skipped. A string error beats any result, and a missing or null result
    // gives no tags. A body cut short, or with text after it, is a JSON failure.
    const Case cases[] = {
        {"first appearance order, duplicates once",
         R"({"result": [{"noteId": 1, "tags": ["#B", "#A"], "fields": {"Text": {"value": "x", "order": 0}}},
                        {"noteId": 2, "tags": ["#A", "plain", "#C"]}], "error": null})",
         {"#B", "#A", "plain", "#C"}},
        {"escapes and non-ASCII text",
         R"({"result": [{"tags": ["#Caf\u00e9::\"Q\"\\x", "#Ren\u00e1l"]}]})",
         {"#Café::\"Q\"\\x", "#Renál"}},
        {"error before result", R"({"error": null, "result": [{"tags": ["#A"]}]})", {"#A"}},
        {"deleted notes answer {}", R"({"result": [{}, {"tags": ["#A"]}, null], "error": null})", {"#A"}},
        {"a note whose tags are not all text is skipped",
         R"({"result": [{"tags": ["#A", 5]}, {"tags": "#B"}, {"tags": ["#C"]}], "error": null})",
         {"#C"}},
        {"no result member", R"({"error": null})", {}},
        {"null result", R"({"result": null, "error": null})", {}},
        {"an error text wins",
         R"({"result": [{"tags": ["#A"]}], "error": "collection is not available"})",
         {},
         Fails::anki},
        {"not an object", R"([{"tags": ["#A"]}])", {}, Fails::malformed},
        {"a scalar", "6", {}, Fails::malformed},
        {"not JSON", "<html>busy</html>", {}, Fails::json},
        {"cut short", R"({"result": [{"tags": ["#A"]})", {}, Fails::json},
        {"text after the answer", R"({"result": []} {})", {}, Fails::json},
    };
    for (const Case& c : cases) {
        std::optional<QStringList> decoded;
        Fails failed = Fails::no;
        try {
            decoded = decodeNoteTags(c.body);
        } catch (const AnkiConnectError& e) {
            failed = e.kind() == AnkiConnectError::Kind::ankiError ? Fails::anki : Fails::malformed;
            if (failed == Fails::anki) {
                EXPECT_EQ(e.description(), "AnkiConnect error: collection is not available");
            }
        } catch (const JsonParseError&) {
            failed = Fails::json;
        }
        EXPECT_EQ(failed, c.fails) << c.name;
        if (decoded) {
            EXPECT_EQ(*decoded, c.tags) << c.name;
        }
    }
}

TEST(NoteTagsDecoding, KeepsTheFirstAppearanceAcrossAnswers) {
    // Long tags as well as short ones: short strings live inside the stored
    // object itself, so a container that moved them would leave stale views.
    const QByteArray longTag = "#VM_Step1_v12::#B&B::Cardio::Heart_Failure::Systolic";
    // 300 answers repeat #A and the long tag and add one #T tag each, so the result is 2 + 300 =
    // 302 tags.
    DistinctNoteTags tags;
    for (int batch = 0; batch < 300; ++batch)
        tags.addAnswer(R"({"result": [{"tags": ["#A", ")" + longTag + R"("]}, {"tags": ["#T)" +
                       QByteArray::number(batch) + R"("]}], "error": null})");
    const QStringList all = tags.take();
    ASSERT_EQ(all.size(), 302);
    EXPECT_EQ(all[0], "#A");
    EXPECT_EQ(all[1], QString::fromUtf8(longTag));
    EXPECT_EQ(all[2], "#T0");
    EXPECT_EQ(all.last(), "#T299");
    // take empties the collected set, so a second take returns nothing.
    EXPECT_TRUE(tags.take().isEmpty());
}
