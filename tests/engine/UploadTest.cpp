/*
 * Tests lecture upload. Each file is read for text, then concepts are found either offline against
 * a tag vocabulary or by a remote concept service, and the resulting searches replace the custom
 * keywords text. SetUp writes the vocabulary file, and makeWithTags builds a fresh RunEngine that
 * reads it, replacing the fixture's engine. statuses collects every status message shown while a
 * task is awaited. Service tests point the engine at a scripted local HTTP server whose queued
 * answers have the JSON shape the service replies with.
 */
#include "DeckFixtures.h"
#include "EngineFixture.h"
#include "search/SearchesText.h"
#include "support/ScriptedHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace quillon;
using namespace quillon::test;
using namespace quillon::testing;
using Upload = RunEngine::SlideDeckUpload;

namespace {

// Written to tags.txt one per line in SetUp; the offline concept finder matches slide text against
// these tags.
const QStringList kVocabulary{
    hfTag,
    QStringLiteral("#VM_Step1_v12::^Systems::Cardio::Heart_Failure"),
    QStringLiteral("#VM_Step1_v12::^Systems::Cardio::Valvular::Aortic_Stenosis"),
};

// Each entry is one slide's paragraphs; deck() zips them into a .pptx.
const QList<Paragraphs> kHeartFailureSlides{
    {{"Heart Failure"}, {"Dr. Amelia Hart, MD"}},
    {{"Heart failure"}, {"Heart failure lowers cardiac output"}},
    {{"Heart failure treatment"}, {"ACE inhibitors"}},
};

class UploadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        QFile tags(dir.filePath(QStringLiteral("tags.txt")));
        ASSERT_TRUE(tags.open(QIODevice::WriteOnly));
        tags.write(kVocabulary.join(QLatin1Char('\n')).toUtf8());
    }

    // Replaces the fixture's engine with one that reads the vocabulary file. History must finish
    // loading before use. The in-memory key store keeps any key out of files. Calling this a
    // second time reopens an engine on the same settings.
    RunEngine& makeWithTags() {
        EngineConfig c = config();
        c.builtInTagsFile = dir.filePath(QStringLiteral("tags.txt"));
        engine = std::make_unique<RunEngine>(c);
        engine->waitForHistory();
        engine->setApiKeyStore(std::make_unique<InMemoryApiKeyStore>());
        return *engine;
    }

    // Writes raw bytes under the given name; the extension decides how the upload tries to read
    // the file.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    QString deck(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeZip(path, simpleDeck(kHeartFailureSlides)));
        return path;
    }

    // Each upload that finds concepts saves one snapshot file in data/Concepts, so the count shows
    // whether one was saved.
    QStringList snapshots() const {
        return QDir(dir.filePath(QStringLiteral("data/Concepts"))).entryList(QDir::Files);
    }

    // Every status the operation passes through.
    QStringList statuses(RunEngine& engine, Task<void> task) {
        QStringList seen;
        // The lambda captures the local list, so it is disconnected once the task is awaited,
        // before the list goes out of scope.
        QObject::connect(&engine, &RunEngine::statusMessageChanged, &engine,
                         [&] { seen.append(engine.statusMessage()); });
        await(std::move(task));
        QObject::disconnect(&engine, &RunEngine::statusMessageChanged, &engine, nullptr);
        return seen;
    }
};

// Wraps the concepts JSON as the text of the first part of the first candidate's content.
QByteArray geminiAnswer(const char* conceptsJson) {
    const QJsonObject part{{QStringLiteral("text"), QString::fromUtf8(conceptsJson)}};
    const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("candidates"),
                                      QJsonArray{QJsonObject{{QStringLiteral("content"), content}}}}})
        .toJson();
}

TEST_F(UploadTest, SendsTheFilesThatGaveTextAndNamesTheOthersInTheSummary) {
    RunEngine& engine = makeWithTags();
    // The .docx has an unsupported type, and the PDF has one page with no text. Only the slide
    // deck yields text, so only "Heart" counts as a lecture.
    const QList<Upload> files{{file(QStringLiteral("notes.docx"), "PK"), QStringLiteral("Notes")},
                              {file(QStringLiteral("blank.pdf"), textPdf({{}})), QStringLiteral("Blank")},
                              {deck(QStringLiteral("hf.pptx")), QStringLiteral("Heart")}};
    const QStringList seen =
        statuses(engine, engine.uploadLectures(files, QStringLiteral("  Cardio \t"), {}));

    EXPECT_EQ(seen.mid(0, 4),
              (QStringList{"Extracting text from notes.docx...", "Extracting text from blank.pdf...",
                           "Extracting text from hf.pptx...",
                           "Finding concepts across 1 lecture on this computer..."}));
    const QString text = engine.customKeywordsText();
    ASSERT_TRUE(text.startsWith(QLatin1String("# SUBJECT: Cardio\n\n# --- Heart ---\n")))
        << text.toStdString();
    // The underscore in the matched tag is escaped with a backslash in the search text.
    EXPECT_TRUE(text.contains(QLatin1String("Heart\\_Failure")));
    // Counts search lines from the first lecture header on, so the figure in the status can be
    // checked against the text itself.
    const qsizetype count = searchLines(text.mid(text.indexOf(QLatin1String("# ---")))).size();
    EXPECT_GE(count, 2);
    EXPECT_EQ(
        engine.statusMessage(),
        QStringLiteral("Derived %1 queries across 1 lecture (Heart) -- review and run from Review & Run. "
                       "Skipped: notes.docx (Unsupported file type \"docx\" -- only .pdf and .pptx lecture "
                       "slide decks are supported.); blank.pdf (no extractable text).")
            .arg(count));
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(snapshots().size(), 1);
    EXPECT_EQ(engine.lastUploadConcepts().size(), 1);
}

TEST_F(UploadTest, ReadsAnExtensionInCapitalsAndLeavesOutBlankHeaderLines) {
    RunEngine& engine = makeWithTags();
    // The extension is matched regardless of case.
    const QString pdf =
        file(QStringLiteral("SLIDES.PDF"),
             textPdf({{"Heart Failure"}, {"Heart failure", "heart failure again"}, {"Heart failure"}}));
    // A subject and objective made only of white space add no header lines, so the text starts at
    // the lecture header.
    await(engine.uploadLectures({{pdf, QStringLiteral("HF")}}, QStringLiteral(" \t "), QStringLiteral("  ")));
    EXPECT_TRUE(engine.customKeywordsText().startsWith(QLatin1String("# --- HF ---\n")))
        << engine.customKeywordsText().toStdString();
    EXPECT_TRUE(engine.statusMessage().contains(QLatin1String("across 1 lecture (HF)")));
    EXPECT_FALSE(engine.statusMessage().contains(QLatin1String("Skipped")));
}

TEST_F(UploadTest, NothingExtractableKeepsTheSearchesAndAsksNoOne) {
    RunEngine& engine = makeWithTags();
    engine.setCustomKeywordsText(QStringLiteral("tag:kept"));
    // Neither file gives text: .key is unsupported, and the PDF's two pages are blank.
    await(engine.uploadLectures({{file(QStringLiteral("a.key"), "x"), QStringLiteral("A")},
                                 {file(QStringLiteral("b.pdf"), textPdf({{}, {}})), QStringLiteral("B")}},
                                QStringLiteral("S"), QStringLiteral("O")));
    EXPECT_EQ(engine.statusMessage(), "Could not extract text from any of the selected file(s).");
    EXPECT_EQ(engine.customKeywordsText(), "tag:kept");
    // The upload stops before any concept finding, so no snapshot is saved and the searches are
    // left as they were.
    EXPECT_TRUE(snapshots().isEmpty());
    EXPECT_FALSE(engine.isRunning());
}

TEST_F(UploadTest, AsksTheConfiguredServiceWithTheKeyFromTheStore) {
    ScriptedHttpServer service;
    ASSERT_TRUE(service.listen());
    // One successful answer naming a single whole-topic concept.
    service.enqueue(200, geminiAnswer(R"({"lectures": [{"title": "x", "concepts": [)"
                                      R"({"term": "heart failure", "scope": "whole-topic"}]}]})"));
    RunEngine& engine = makeWithTags();
    engine.setConceptSource(RunEngine::serviceConceptSource);
    engine.setConceptServiceURL(service.url().toString());
    // Awaited so the key is in the store before the upload reads it.
    await(engine.apiKeyStore().writeKey(QStringLiteral("key-1")));

    const QStringList seen = statuses(
        engine, engine.uploadLectures({{deck(QStringLiteral("hf.pptx")), QStringLiteral("Heart")}}, {}, {}));
    EXPECT_TRUE(seen.contains(QStringLiteral("Asking Gemini to identify concepts across 1 lecture...")));
    ASSERT_EQ(service.requests().size(), 1);
    // The key from the store is sent in the request header.
    EXPECT_EQ(service.requests().first().headers.value("x-goog-api-key"), "key-1");
    EXPECT_EQ(engine.statusMessage(),
              "Derived 1 query across 1 lecture (Heart) -- review and run from Review & Run.");
    // A concept scoped as whole-topic becomes a WHOLE-TOPIC line in the search text.
    EXPECT_TRUE(engine.customKeywordsText().contains(QLatin1String("# WHOLE-TOPIC: heart failure")));
    // The key went to the header only.
    QFile settings(dir.filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("key-1"));
}

TEST_F(UploadTest, AServiceFailureLeavesTheSearchesAsTheyWere) {
    ScriptedHttpServer service;
    ASSERT_TRUE(service.listen());
    // The error message from the service's JSON body is carried into both the status and
    // lastError.
    service.enqueue(500, R"({"error": {"message": "model overloaded"}})");
    RunEngine& engine = makeWithTags();
    engine.setConceptSource(RunEngine::serviceConceptSource);
    engine.setConceptServiceURL(service.url().toString());
    engine.setCustomKeywordsText(QStringLiteral("tag:kept"));
    await(engine.uploadLectures({{deck(QStringLiteral("hf.pptx")), QStringLiteral("Heart")}}, {}, {}));
    EXPECT_EQ(engine.statusMessage(), "Server error (500): model overloaded");
    EXPECT_EQ(engine.lastError(), "Server error (500): model overloaded");
    // A failed service call keeps the previous searches and saves no snapshot.
    EXPECT_EQ(engine.customKeywordsText(), "tag:kept");
    EXPECT_TRUE(snapshots().isEmpty());
}

TEST_F(UploadTest, DoesNothingWhileAnotherOperationRuns) {
    ScriptedHttpServer service;
    ASSERT_TRUE(service.listen());
    service.enqueue(ScriptedHttpServer::Answer{200, geminiAnswer(R"({"lectures": []})"), false, 300, {}});
    RunEngine& engine = makeWithTags();
    engine.setConceptSource(RunEngine::serviceConceptSource);
    engine.setConceptServiceURL(service.url().toString());
    Task<void> first = engine.uploadLectures({{deck(QStringLiteral("a.pptx")), QStringLiteral("A")}}, {}, {});
    // The first upload is started but not awaited. The event loop runs until its request reaches
    // the service, so the engine is busy when the second upload is tried.
    first.start();
    while (service.requests().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(engine.isRunning());
    const QString status = engine.statusMessage();
    // The second upload returns without changing the status or ending the first operation.
    await(engine.uploadLectures({{deck(QStringLiteral("b.pptx")), QStringLiteral("B")}}, {}, {}));
    EXPECT_EQ(engine.statusMessage(), status);
    EXPECT_TRUE(engine.isRunning());
    await(std::move(first));
    // Only the first upload's request ever reached the service.
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(UploadTest, SaysWhereSlideTextGoesAndKeepsTheSource) {
    RunEngine& engine = makeWithTags();
    // A new engine starts with the offline source, which keeps slide text on this computer.
    EXPECT_EQ(engine.conceptSource(), "offline");
    EXPECT_TRUE(engine.slideTextDestination().startsWith(QLatin1String("Slide text stays on this computer")));
    engine.setConceptSource(QStringLiteral("service"));
    engine.setConceptServiceURL(
        QStringLiteral("https://concepts.example.org/v1beta/models/m:generateContent"));
    // The message names the host of the configured service URL.
    EXPECT_EQ(engine.slideTextDestination(),
              "Slide text is sent to concepts.example.org, the concept service you "
              "set up, which names each lecture's concepts.");
    // An unrecognised source value falls back to offline.
    engine.setConceptSource(QStringLiteral("anything else"));
    EXPECT_EQ(engine.conceptSource(), "offline");
    engine.setConceptSource(QStringLiteral("service"));
    // Reopening shows the source and the URL are kept in settings.
    RunEngine& reopened = makeWithTags();
    EXPECT_EQ(reopened.conceptSource(), "service");
    EXPECT_EQ(reopened.conceptServiceURL(), "https://concepts.example.org/v1beta/models/m:generateContent");
}

} // namespace
