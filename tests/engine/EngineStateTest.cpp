/*
 * Checks the engine's persistent state: defaults on first start, how stored settings are read back
 * including odd stored values, write-through of setters, the remembered subject list, tag scope
 * counts, the Anki connection monitor and the history file. Settings are written and read directly
 * through QSettings in INI format at the fixture's settings path, and a fresh engine is built
 * whenever a test needs to see what was stored.
 */
#include "EngineFixture.h"

#include "history/HistoryStore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

// Syncing puts the value on disk before an engine reads the file.
void writeSetting(const QString& file, const QString& key, const QVariant& value) {
    QSettings s(file, QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

QVariant storedSetting(const QString& file, const QString& key) {
    QSettings s(file, QSettings::IniFormat);
    return s.value(key);
}

} // namespace

TEST_F(EngineTest, FirstStartHasTheDefaultsAndItsFolders) {
    // make() directly, so the engine starts on an empty temporary directory.
    RunEngine& engine = make();
    EXPECT_EQ(engine.destinationDeck(), "Velmar Step Deck");
    EXPECT_FALSE(engine.subdeckOrganizationEnabled());
    EXPECT_TRUE(engine.preserveExistingSubdeckPlacement());
    EXPECT_FALSE(engine.hasCompletedOnboarding());
    EXPECT_EQ(engine.tagVersionScope(), TagVersionScope::all);
    EXPECT_TRUE(engine.knownSubjects().isEmpty());
    EXPECT_TRUE(engine.knownObjectives().isEmpty());
    EXPECT_TRUE(engine.customKeywordsText().isEmpty());
    EXPECT_TRUE(engine.acceptedTermsVersion().isEmpty());
    EXPECT_TRUE(engine.history().isEmpty());
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.statusMessage(), "Idle");
    // The connection state stays unknown until a probe answers.
    EXPECT_EQ(engine.ankiConnected(), RunEngine::Connection::unknown);
    EXPECT_FALSE(engine.isUsingCustomTagSet());
    // The Results and Concepts folders are created at start.
    EXPECT_TRUE(QDir(dir.path() + "/data/Results").exists());
    EXPECT_TRUE(QDir(dir.path() + "/data/Concepts").exists());
    EXPECT_EQ(engine.historyURL(), dir.path() + "/data/history.json");
    EXPECT_EQ(engine.customTagsURL(), dir.path() + "/data/custom_tags.txt");
}

TEST_F(EngineTest, StoredSettingsAreReadWithTheirSpecialRules) {
    const QString file = config().settingsFile;
    // Each case stores one raw value under one key, then a fresh engine reads it back.
    struct Case {
        const char* name;
        QString key;
        QVariant stored;
        std::function<void(RunEngine&)> check;
    };
    const QList<Case> cases = {
        {"preserve stored false is honoured", RunEngine::preserveExistingSubdeckPlacementKey, false,
         [](RunEngine& e) {
             EXPECT_FALSE(e.preserveExistingSubdeckPlacement());
         }},
        {"preserve stored as text reads as true", RunEngine::preserveExistingSubdeckPlacementKey,
         QStringLiteral("maybe"),
         [](RunEngine& e) {
             EXPECT_TRUE(e.preserveExistingSubdeckPlacement());
         }},
        {"unknown scope text reads as all", RunEngine::tagVersionScopeKey, QStringLiteral("Step 3"),
         [](RunEngine& e) {
             EXPECT_EQ(e.tagVersionScope(), TagVersionScope::all);
         }},
        {"known scope text", RunEngine::tagVersionScopeKey, QStringLiteral("Step 2"),
         [](RunEngine& e) {
             EXPECT_EQ(e.tagVersionScope(), TagVersionScope::step2);
         }},
        {"one remembered subject survives the INI list form", RunEngine::knownSubjectsKey,
         QStringList{QStringLiteral("Cardio")},
         [](RunEngine& e) {
             EXPECT_EQ(e.knownSubjects(), QStringList{"Cardio"});
         }},
        {"multi-line searches text", RunEngine::customKeywordsTextKey,
         QStringLiteral("# --- A ---\ntag:\"x\", y\n"),
         [](RunEngine& e) {
             EXPECT_EQ(e.customKeywordsText(), "# --- A ---\ntag:\"x\", y\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file keeps one case's value from leaking into the next.
        QFile::remove(file);
        writeSetting(file, c.key, c.stored);
        RunEngine engine(config());
        engine.waitForHistory();
        c.check(engine);
    }
}

TEST_F(EngineTest, SettingsAreWrittenThroughAndReadBack) {
    {
        RunEngine& engine = make();
        engine.setSubdeckOrganizationEnabled(true);
        engine.setPreserveExistingSubdeckPlacement(false);
        engine.setHasCompletedOnboarding(true);
        engine.setAcceptedTermsVersion("2026-07-20");
        engine.setCustomKeywordsText("tag:\"a\"\nrenal failure");
        engine.setTagVersionScope(TagVersionScope::step1);
        engine.setDestinationDeck("  My Deck ");
        // The scope is stored as its label text.
        EXPECT_EQ(storedSetting(config().settingsFile, RunEngine::tagVersionScopeKey).toString(), "Step 1");
    }
    // Dropping the engine and making a new one rereads everything from the file.
    engine.reset();
    RunEngine& reread = make();
    EXPECT_TRUE(reread.subdeckOrganizationEnabled());
    EXPECT_FALSE(reread.preserveExistingSubdeckPlacement());
    EXPECT_TRUE(reread.hasCompletedOnboarding());
    EXPECT_EQ(reread.acceptedTermsVersion(), "2026-07-20");
    EXPECT_EQ(reread.customKeywordsText(), "tag:\"a\"\nrenal failure");
    EXPECT_EQ(reread.tagVersionScope(), TagVersionScope::step1);
    EXPECT_EQ(reread.destinationDeck(), "  My Deck ") << "stored as written, untrimmed";
}

TEST_F(EngineTest, BlankDestinationDeckFallsBackToTheDefault) {
    RunEngine& engine = make();
    engine.setDestinationDeck("Other");
    QSignalSpy changed(&engine, &RunEngine::destinationDeckChanged);
    // Whitespace only falls back to the default deck, and the default is written back too.
    engine.setDestinationDeck("   ");
    EXPECT_EQ(engine.destinationDeck(), "Velmar Step Deck");
    EXPECT_EQ(storedSetting(config().settingsFile, RunEngine::destinationDeckKey).toString(),
              "Velmar Step Deck");
    // The spy was attached after "Other", so exactly one change: from Other to the default.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(EngineTest, RememberedSubjectsAreTrimmedDeduplicatedAndInCodePointOrder) {
    RunEngine& engine = make();
    engine.rememberSubject("renal");
    engine.rememberSubject("  Cardio ");
    engine.rememberSubject("Cardio");
    engine.rememberSubject("cardio");
    engine.rememberSubject("   ");
    engine.rememberSubject("Zoology");
    // Trimming merges "  Cardio " with "Cardio"; "cardio" stays separate because matching is
    // case-sensitive; the blank entry is dropped; code point order puts uppercase initials before
    // lowercase ones.
    EXPECT_EQ(engine.knownSubjects(), (QStringList{"Cardio", "Zoology", "cardio", "renal"}));
    engine.rememberObjective("Week 2");
    EXPECT_EQ(engine.knownObjectives(), QStringList{"Week 2"});
    this->engine.reset();
    // The list survives a restart.
    EXPECT_EQ(make().knownSubjects(), (QStringList{"Cardio", "Zoology", "cardio", "renal"}));
}

TEST_F(EngineTest, VersionScopeLimitsTheActiveTagCount) {
    const QString tagFile = dir.path() + "/tags.txt";
    QFile f(tagFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#VM_Step1_v11::A\n#VM_Step1_v12::B\n#VM_Step2_v3::C\nNoRoot\n");
    f.close();
    EngineConfig c = config();
    c.builtInTagsFile = tagFile;
    RunEngine engine(c);
    engine.waitForHistory();
    // With the default scope all four tags count; each step scope counts two.
    EXPECT_EQ(engine.activeTagCount(), 4);
    engine.setTagVersionScope(TagVersionScope::step1);
    EXPECT_EQ(engine.activeTagCount(), 2);
    engine.setTagVersionScope(TagVersionScope::step2);
    EXPECT_EQ(engine.activeTagCount(), 2);
}

TEST_F(EngineTest, MonitorFollowsAnkiGoingAwayAndComingBack) {
    RunEngine& engine = make();
    QSignalSpy changes(&engine, &RunEngine::ankiConnectedChanged);
    engine.startAnkiConnectionMonitor();
    // Starting twice must still leave one monitor.
    engine.startAnkiConnectionMonitor();
    EXPECT_TRUE(engine.isMonitorRunning());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.ankiConnected() == RunEngine::Connection::connected; }, 5000));

    // The same port is reused so the engine's endpoint stays valid.
    const quint16 port = server->port();
    server->close();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.ankiConnected() == RunEngine::Connection::notConnected; }, 5000));
    ASSERT_TRUE(server->listen(port));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.ankiConnected() == RunEngine::Connection::connected; }, 5000));
    // Unchanged answers are not written again: exactly three transitions.
    EXPECT_EQ(changes.count(), 3);
    // One monitor, however often it was started: probes arrive one at a time.
    const int versionsBefore = int(server->loggedActions().count("version"));
    QTest::qWait(300);
    const int versionsAfter = int(server->loggedActions().count("version"));
    // At one probe every 50 ms a single monitor sends about six in 300 ms; eight leaves room for
    // timing, while two monitors would send about twelve.
    EXPECT_LE(versionsAfter - versionsBefore, 8);
}

TEST_F(EngineTest, MonitorEndsWithTheEngine) {
    make().startAnkiConnectionMonitor();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine->ankiConnected() == RunEngine::Connection::connected; }, 5000));
    engine.reset();
    // Taken after the engine is gone; no probe may follow.
    const qsizetype count = server->requestLog().size();
    QTest::qWait(200);
    EXPECT_EQ(server->requestLog().size(), count);
}

TEST_F(EngineTest, ClickToProbeStoresTheAnswer) {
    RunEngine& engine = make();
    // A single probe on demand, without starting the monitor.
    engine.probeAnkiNow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.ankiConnected() == RunEngine::Connection::connected; }, 5000));
    server->close();
    engine.probeAnkiNow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.ankiConnected() == RunEngine::Connection::notConnected; }, 5000));
}

TEST_F(EngineTest, HistoryFileIsLoadedTolerantlyAtStartUp) {
    QDir().mkpath(dir.path() + "/data");
    QFile f(dir.path() + "/data/history.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three records; only the first is kept.
    f.write(R"([
      {"id": "E27F03DC-8BB0-4D1F-AFFA-3BA8DFA5755B", "timestamp": "2025-09-03T14:05:09Z", "sourceFile": "Custom keywords",
       "keywordResults": [{"keyword": "tag:\"x\"", "matchedCount": 3}], "totalUnsuspended": 2},
      {"id": "A27F03DC-8BB0-4D1F-AFFA-3BA8DFA5755B", "timestamp": "2025-09-03T14:05:09Z", "sourceFile": "Custom keywords",
       "keywordResults": []},
      {"id": "B27F03DC-8BB0-4D1F-AFFA-3BA8DFA5755B", "timestamp": "2025-09-03T14:05:09Z", "sourceFile": "Custom keywords",
       "keywordResults": [{"keyword": "y", "matchedCount": 1, "category": "fuzzy"}], "totalUnsuspended": 0}
    ])");
    f.close();
    RunEngine& engine = make();
    ASSERT_EQ(engine.history().size(), 1);
    const RunRecord& r = engine.history().first();
    EXPECT_EQ(r.totalUnsuspended, 2);
    // A missing totalMatched reads as 0, a missing category as other and a missing lecture title
    // as empty.
    EXPECT_EQ(r.totalMatched, 0);
    EXPECT_EQ(r.keywordResults.first().category, QueryCategory::other);
    EXPECT_TRUE(r.keywordResults.first().lectureTitle.isEmpty());
}

TEST_F(EngineTest, DeleteAndClearRewriteTheHistoryFile) {
    RunEngine& engine = make();
    engine.setCustomKeywordsText("heart failure\nloop diuretics");
    await(engine.runCustomKeywords());
    await(engine.runCustomKeywords());
    ASSERT_EQ(engine.history().size(), 2);
    const QUuid first = engine.history().first().id;
    // first() is the newer of the two runs.
    engine.deleteRun(first);
    // Flushing writes pending changes so the file can be read back right away.
    engine.flushHistory();
    QList<RunRecord> stored = HistoryStore::load(engine.historyURL());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored.first().id, first);
    engine.clearHistory();
    engine.flushHistory();
    EXPECT_TRUE(HistoryStore::load(engine.historyURL()).isEmpty());
    QFile f(engine.historyURL());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An empty history is written as an empty JSON array rather than removed.
    EXPECT_EQ(f.readAll().trimmed(), "[]");
}

TEST_F(EngineTest, ASettingThatDoesNotReachTheFileWarnsUntilOneDoes) {
    // The settings file's folder cannot be made while a regular file has its name.
    const QString folder = dir.path() + "/prefs";
    // A regular file takes the folder's path.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EngineConfig c = config();
    c.settingsFile = folder + "/settings.ini";
    RunEngine engine(c);
    engine.waitForHistory();
    QSignalSpy warned(&engine, &RunEngine::saveWarningChanged);
    engine.setDestinationDeck("Other Deck");
    EXPECT_TRUE(engine.saveWarning().startsWith("Settings could not be saved: could not write "))
        << engine.saveWarning().toStdString();
    // One warning signal for the failed write.
    EXPECT_EQ(warned.count(), 1);

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Once the folder exists the next setting write succeeds and clears the warning.
    engine.setSubdeckOrganizationEnabled(true);
    EXPECT_EQ(engine.saveWarning(), QString());
    // The write that failed went along with the one that succeeded.
    QSettings stored(c.settingsFile, QSettings::IniFormat);
    // The deck value from the failed write was kept and written along with the later one; booleans
    // are stored as "true".
    EXPECT_EQ(stored.value(RunEngine::destinationDeckKey).toString(), "Other Deck");
    EXPECT_EQ(stored.value(RunEngine::subdeckOrganizationEnabledKey).toString(), "true");
}
