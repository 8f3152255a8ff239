/*
 * Checks KeywordDeriver, which sends lecture slide text to a Gemini-style generateContent endpoint
 * and turns the model's JSON answer into concepts for each lecture. Pure tests cover the static
 * pieces: output-token and timeout limits per lecture count, the system prompt, the user message
 * and code-fence stripping. The fixture tests aim a fresh deriver at a local ScriptedHttpServer,
 * queue canned answers, wait on the returned Task and inspect both the request the server recorded
 * and the result or LLMAPIError. A final test covers the in-memory API key store.
 */
#include "concepts/KeywordDeriver.h"
#include "async/WaitFor.h"
#include "concepts/ApiKeyStore.h"
#include "support/ScriptedHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::test::ScriptedHttpServer;
using Lecture = KeywordDeriver::LectureInput;

namespace {

// Two lectures, each with one slide marker, reused so request bodies and results can be checked
// against known input.
const QList<Lecture> kTwoLectures{{QStringLiteral("Heart Failure"), QStringLiteral("--- Slide 1 ---\nHFrEF")},
                                  {QStringLiteral("Renal"), QStringLiteral("--- Slide 1 ---\nnephrotic")}};

// The answer names only one lecture, with a title that does not match, so tests can see that
// results follow the lectures sent and not the titles in the answer.
const char kConcepts[] =
    R"({"lectures": [{"title": "ignored", "concepts": [{"term": "heart failure", "scope": "whole-topic"},)"
    R"( {"term": "ejection fraction", "scope": "dedicated", "synonyms": ["EF"]}]}]})";

// A Gemini-shaped answer whose first candidate carries these text parts.
QByteArray geminiAnswer(const QStringList& parts) {
    // Each string becomes its own part, which lets a test split one JSON answer across several
    // parts.
    QJsonArray partArray;
    for (const QString& text : parts)
        partArray.append(QJsonObject{{QStringLiteral("text"), text}});
    const QJsonObject candidate{
        {QStringLiteral("content"), QJsonObject{{QStringLiteral("parts"), partArray}}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("candidates"), QJsonArray{candidate}}}).toJson();
}

// One exchange's outcome: the concepts on success, or the error the task threw, in which case the
// concepts are empty.
struct Exchange {
    QList<LectureConcepts> concepts;
    std::optional<LLMAPIError> error;
};

class KeywordDeriverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Each call builds a new deriver on the shared network manager and server, so no state carries
    // over between sends. result() rethrows the task's LLMAPIError, which is caught and returned
    // instead of failing the test.
    Exchange send(const QList<Lecture>& lectures, const QString& apiKey = {}) {
        KeywordDeriver deriver(&network, server.url(), apiKey);
        Task<QList<LectureConcepts>> task = deriver.requestConcepts(lectures);
        EXPECT_TRUE(waitFor(task, 20s));
        try {
            return {task.result(), std::nullopt};
        } catch (const LLMAPIError& e) {
            return {{}, e};
        }
    }

    // Parses the body of the i-th request the server recorded.
    QJsonObject sentBody(qsizetype i = 0) const {
        return QJsonDocument::fromJson(server.requests().at(i).body).object();
    }

    QNetworkAccessManager network;
    ScriptedHttpServer server;
};

TEST(KeywordDeriverLimits, GrowWithTheLectureCountUpToTheirCaps) {
    struct Case {
        int lectures, tokens, seconds;
    };
    // The expected values fit 2000 output tokens plus 1500 per lecture, capped at 16000, and 120
    // seconds plus 45 per lecture, capped at 480: one lecture gives 3500 and 165, ten would give
    // 17000 but is capped.
    for (const Case c :
         {Case{1, 3500, 165}, {5, 9500, 345}, {8, 14000, 480}, {10, 16000, 480}, {12, 16000, 480}}) {
        SCOPED_TRACE(c.lectures);
        EXPECT_EQ(KeywordDeriver::outputTokenLimit(c.lectures), c.tokens);
        EXPECT_EQ(KeywordDeriver::requestTimeout(c.lectures).count(), c.seconds);
    }
}

TEST(KeywordDeriverPrompt, KeepsEveryInstructionTheServiceNeeds) {
    const QString& prompt = KeywordDeriver::systemPrompt();
    // The prompt's length must stay within 300 characters of a reference size, so a large
    // accidental cut or addition fails even when every phrase below is still present.
    EXPECT_NEAR(prompt.size(), 6142, 300);
    for (const char* needle : {"the concept-identification half of a two-stage pipeline",
                               "=== Lecture N of M: <Title> ===",
                               "\"dedicated\"",
                               "\"anchored\"",
                               "\"whole-topic\"",
                               "WHAT COUNTS AS A CONCEPT:",
                               "SYNONYMS:",
                               "CRITICAL -- word forms:",
                               "Your output is constrained to a fixed JSON schema:",
                               "Rules:",
                               "patient outcomes",
                               "clinical management",
                               "disease progression",
                               "treatment approach",
                               "diagnostic workup",
                               "acute presentation",
                               "disease mechanism",
                               "chronic disease",
                               "\"lectures\"",
                               "\"title\"",
                               "\"concepts\"",
                               "\"term\"",
                               "\"scope\"",
                               "\"anchor\"",
                               "\"synonyms\"",
                               "ELISA",
                               "10 to 20",
                               "Velmar",
                               "Type 1"})
        EXPECT_TRUE(prompt.contains(QLatin1String(needle))) << needle;
}

TEST(KeywordDeriverMessage, SpeaksOfOneLectureInTheSingular) {
    // A single lecture must read "1 lecture" and not "1 lectures"; the header counts use the total
    // number of lectures sent.
    const QString one = KeywordDeriver::userMessage(QList<Lecture>{kTwoLectures.first()});
    EXPECT_TRUE(one.startsWith(QLatin1String(
        "1 lecture to process below, each marked with an \"=== Lecture N of 1: <Title> ===\" header.")));
    // Lectures follow the preamble after a blank line, each headed by its position and title and
    // then its slide text unchanged; consecutive lectures are separated by a blank line.
    EXPECT_TRUE(
        one.endsWith(QLatin1String("marks slide boundaries.\n\n=== Lecture 1 of 1: Heart Failure ===\n"
                                   "--- Slide 1 ---\nHFrEF")));
    const QString two = KeywordDeriver::userMessage(kTwoLectures);
    EXPECT_TRUE(two.startsWith(QLatin1String("2 lectures to process below")));
    EXPECT_TRUE(
        two.contains(QLatin1String("HFrEF\n\n=== Lecture 2 of 2: Renal ===\n--- Slide 1 ---\nnephrotic")));
}

TEST(KeywordDeriverFence, StripsAFenceAndWhatFollowsIt) {
    struct Case {
        const char* text;
        const char* json;
    };
    // Cases: without a fence only surrounding whitespace is trimmed; a fence tag is matched in any
    // case; text after the closing fence is dropped while the newline before it stays; an unclosed
    // fence keeps everything after its opening line; backticks inside a JSON string are not a
    // fence.
    for (const Case c : {Case{"  {\"a\": 1}\n", "{\"a\": 1}"},
                         {"```JSON\n{\"a\": 1}\n```\nHere are the concepts.", "{\"a\": 1}\n"},
                         {"```json\n{\"a\": 1}\n```", "{\"a\": 1}\n"},
                         {"```\n{\"a\": 1}", "{\"a\": 1}"},
                         {"{\"a\": \"```\"}", "{\"a\": \"```\"}"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeywordDeriver::stripCodeFence(QString::fromUtf8(c.text)), QString::fromUtf8(c.json));
    }
}

TEST_F(KeywordDeriverTest, SendsOneGeminiShapedRequestWithTheKeyInItsHeader) {
    server.enqueue(200, geminiAnswer({QString::fromUtf8(kConcepts)}));
    const Exchange result = send(kTwoLectures, QStringLiteral("secret-key"));
    ASSERT_FALSE(result.error) << result.error->description().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // The key travels only in this header, never in the URL or body.
    EXPECT_EQ(request.headers.value("x-goog-api-key"), "secret-key");

    const QJsonObject body = sentBody();
    // Member names come back sorted, so the body holds exactly these three members and nothing
    // else.
    EXPECT_EQ(body.keys(), (QStringList{"contents", "generationConfig", "systemInstruction"}));
    EXPECT_EQ(body["systemInstruction"]["parts"][0]["text"].toString(), KeywordDeriver::systemPrompt());
    EXPECT_EQ(body["contents"][0]["role"].toString(), "user");
    EXPECT_EQ(body["contents"][0]["parts"][0]["text"].toString(), KeywordDeriver::userMessage(kTwoLectures));
    const QJsonObject config = body["generationConfig"].toObject();
    // Two lectures give 2000 + 2 × 1500 = 5000 output tokens.
    EXPECT_EQ(config["maxOutputTokens"].toInt(), 5000);
    EXPECT_EQ(config["responseMimeType"].toString(), "application/json");
    const QJsonObject schema = config["responseSchema"].toObject();
    EXPECT_EQ(schema["required"].toArray(), QJsonArray{"lectures"});
    const QJsonObject conceptSchema =
        schema["properties"]["lectures"]["items"]["properties"]["concepts"]["items"].toObject();
    EXPECT_EQ(conceptSchema["required"].toArray(), (QJsonArray{"term", "scope"}));
    EXPECT_EQ(conceptSchema["properties"]["scope"]["enum"].toArray(),
              (QJsonArray{"dedicated", "anchored", "whole-topic"}));
    // The schema restricts scope to the three exact strings the record decoder accepts, so a
    // well-behaved answer always decodes.
    EXPECT_EQ(conceptSchema["properties"]["synonyms"]["items"]["type"].toString(), "STRING");
}

TEST_F(KeywordDeriverTest, SendsNoKeyHeaderWithoutAKey) {
    server.enqueue(200, geminiAnswer({QString::fromUtf8(kConcepts)}));
    send(QList<Lecture>{kTwoLectures.first()});
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().first().headers.contains("x-goog-api-key"));
    const QJsonObject body = sentBody();
    // One lecture gives the smallest limit, 3500.
    EXPECT_EQ(body["generationConfig"]["maxOutputTokens"].toInt(), 3500);
}

TEST_F(KeywordDeriverTest, ReadsFencedBareAndSplitAnswersAndPairsThemWithTheLecturesSent) {
    const QString json = QString::fromUtf8(kConcepts);
    // The same concepts arrive fenced with trailing prose, bare, split across two parts, and as
    // the first of two candidates; every form must decode the same way.
    const QList<QByteArray> answers{
        geminiAnswer({QStringLiteral("```JSON\n") + json + QStringLiteral("\n```\nThese are the concepts.")}),
        geminiAnswer({json}),
        geminiAnswer({json.left(40), json.mid(40)}),
        // A second candidate is never read.
        QJsonDocument(
            QJsonObject{
                {"candidates",
                 QJsonArray{QJsonDocument::fromJson(geminiAnswer({json}))["candidates"][0].toObject(),
                            QJsonObject{{"content", QJsonObject{{"parts", QJsonArray{QJsonObject{
                                                                              {"text", "not json"}}}}}}}}}})
            .toJson(),
    };
    for (const QByteArray& answer : answers) {
        server.enqueue(200, answer);
        const Exchange result = send(kTwoLectures);
        ASSERT_FALSE(result.error) << result.error->description().toStdString();
        // The result holds one entry per lecture sent, titled from the input; the second lecture,
        // absent from the answer, gets an empty list.
        ASSERT_EQ(result.concepts.size(), 2);
        EXPECT_EQ(result.concepts[0].title, "Heart Failure");
        ASSERT_EQ(result.concepts[0].concepts.size(), 2);
        EXPECT_EQ(result.concepts[0].concepts[0].scope, ExtractedConcept::Scope::wholeTopic);
        EXPECT_EQ(result.concepts[0].concepts[1].synonyms, QStringList{"EF"});
        EXPECT_EQ(result.concepts[1].title, "Renal");
        EXPECT_TRUE(result.concepts[1].concepts.isEmpty());
    }
}

TEST_F(KeywordDeriverTest, EachFailureEndsInItsOwnErrorText) {
    using K = LLMAPIError::Kind;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        K kind;
        // An empty description means only the kind is checked for that case.
        QString description; // empty: only the kind is checked
    };
    const QList<Case> cases{
        {"html error page", 502, "<html><body>Bad gateway</body></html>", K::requestFailed,
         "Could not reach Quillon's server: could not parse response JSON"},
        {"json that is not an object", 200, "[1, 2]", K::requestFailed,
         "Could not reach Quillon's server: could not parse response JSON"},
        {"error message", 429, R"({"error": {"code": 429, "message": "Quota exceeded"}})", K::httpError,
         "Server error (429): Quota exceeded"},
        {"error without message", 429, R"({"error": "slow down"})", K::httpError,
         R"(Server error (429): {"error": "slow down"})"},
        {"no candidates", 200, R"({"candidates": []})", K::emptyResponse,
         "Gemini returned an empty response."},
        {"no content", 200, R"({"candidates": [{"finishReason": "MAX_TOKENS"}]})", K::emptyResponse, {}},
        {"empty parts", 200, R"({"candidates": [{"content": {"parts": []}}]})", K::emptyResponse, {}},
        {"blank text", 200, geminiAnswer({" \n\t", "  "}), K::emptyResponse, {}},
        {"parts without text",
         200,
         R"({"candidates": [{"content": {"parts": [{"inlineData": {}}]}}]})",
         K::emptyResponse,
         {}},
        {"text not json", 200, geminiAnswer({"I could not find concepts."}), K::invalidConceptResponse, {}},
        {"scope in capitals",
         200,
         geminiAnswer(
             {R"({"lectures": [{"title": "A", "concepts": [{"term": "x", "scope": "Whole-topic"}]}]})"}),
         K::invalidConceptResponse,
         {}},
        {"lone surrogate", 200,
         R"({"candidates": [{"content": {"parts": [{"text": "{\"lectures\": \"\ud800\"}"}]}}]})",
         K::invalidConceptResponse, "Could not read Gemini's response: response was not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.status, c.body);
        const Exchange result = send(kTwoLectures);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind(), c.kind) << result.error->description().toStdString();
        if (!c.description.isEmpty()) {
            EXPECT_EQ(result.error->description(), c.description);
        }
        if (c.kind == K::invalidConceptResponse) {
            // Every invalid concept answer shares this prefix, whatever the specific reason.
            EXPECT_TRUE(
                result.error->description().startsWith(QLatin1String("Could not read Gemini's response: ")));
        }
    }
}

TEST_F(KeywordDeriverTest, ADroppedConnectionIsARequestFailure) {
    // Qt sends the request again once on a dropped connection; drop that too.
    server.setDefaultAnswer(ScriptedHttpServer::Answer{200, {}, true, 0, {}});
    const Exchange result = send(kTwoLectures);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), LLMAPIError::Kind::requestFailed);
    EXPECT_TRUE(result.error->description().startsWith(QLatin1String("Could not reach Quillon's server: ")));
}

// A redirect carrying the slides and key is not followed: the second server sees no request, and
// the 307 is reported as a server error with its body.
TEST_F(KeywordDeriverTest, NeverFollowsARedirectWithTheSlidesAndTheKey) {
    ScriptedHttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    elsewhere.setDefaultAnswer({200, geminiAnswer({QString::fromUtf8(kConcepts)}), false, 0, {}});
    server.setExtraHeaders("Location: " + elsewhere.url().toEncoded() + "\r\n");
    server.enqueue(307, "{}");
    const Exchange result = send(kTwoLectures, QStringLiteral("secret-key"));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->description(), "Server error (307): {}");
}

TEST(ApiKeyStoreTest, InMemoryStoreKeepsAndForgetsTheKey) {
    InMemoryApiKeyStore store;
    Task<KeyStoreResult> write = store.writeKey(QStringLiteral("k1"));
    ASSERT_TRUE(waitFor(write));
    EXPECT_TRUE(write.result().ok);
    Task<QString> read = store.readKey();
    ASSERT_TRUE(waitFor(read));
    EXPECT_EQ(read.result(), "k1");
    // Writing an empty key clears the stored one, so the next read returns an empty string.
    Task<KeyStoreResult> clear = store.writeKey({});
    ASSERT_TRUE(waitFor(clear));
    Task<QString> again = store.readKey();
    ASSERT_TRUE(waitFor(again));
    EXPECT_TRUE(again.result().isEmpty());
}

} // namespace
