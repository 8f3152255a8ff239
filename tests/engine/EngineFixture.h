/*
 * Builds a fixture holding a simulated Anki collection of six one-card notes served over real
 * HTTP, plus a RunEngine configured to reach it and to keep its data folder and settings in a
 * temporary directory. Tests get the engine lazily through e() or freshly through make(), drive
 * its tasks with await(), and inspect both the actions the simulator was asked for and the results
 * files written. The clock is fixed so file names and timestamps come out the same every time.
 */
#pragma once

// An engine wired to an in-process Anki simulator over real HTTP, with its
// data folder and preferences in a temporary directory.

#include "ankisim/Collection.h"
#include "ankisim/Server.h"
#include "async/WaitFor.h"
#include "engine/RunEngine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace quillon::test {

inline const QString deck = QStringLiteral("Velmar Step Deck");
inline const QString hfTag = QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure");
inline const QString loopTag = QStringLiteral("#VM_Step1_v12::^Systems::Renal::Diuretics::Loop");
inline const QString nephroticTag = QStringLiteral("#VM_Step1_v12::^Systems::Renal::Nephrotic_Syndrome");
inline const QString lowYieldTag = QStringLiteral("#VM_Step1_v12::#Low/HighYield::5-LowYield");
inline const QString lowerYieldTag = QStringLiteral("#VM_Step1_v12::#Low/HighYield::4-LowerYield");

// A note with one card; cards are numbered 2000 + the note's number.
struct NoteSpec {
    // Note number n gives note id 1000 + n and card id 2000 + n.
    qint64 note;
    QString text;
    QStringList tags;
    // Cards start suspended unless the spec says otherwise.
    bool suspended = true;
    QString deckName = deck;
};

// Every note uses one cloze model with Text and Extra fields, Extra left empty, and has exactly
// one card.
inline ankisim::Collection makeCollection(const QList<NoteSpec>& notes) {
    ankisim::Collection c;
    c.addModel(QStringLiteral("Velmar Cloze"), {QStringLiteral("Text"), QStringLiteral("Extra")});
    c.addDeck(deck);
    for (const NoteSpec& n : notes) {
        ankisim::Card card;
        card.id = 2000 + n.note;
        card.noteId = 1000 + n.note;
        card.deck = n.deckName;
        card.suspended = n.suspended;
        c.addNote(1000 + n.note, QStringLiteral("Velmar Cloze"),
                  {{QStringLiteral("Text"), n.text}, {QStringLiteral("Extra"), QString()}}, n.tags, {card});
    }
    return c;
}

// The default collection most tests use.
inline QList<NoteSpec> standardNotes() {
    // Note 3 is the only active card, note 5 mentions both heart failure and loop diuretic, and
    // note 6 has no tags and holds ACE lookalikes for whole-word tests.
    return {
        {1,
         QStringLiteral("Heart failure with reduced ejection fraction is treated with ACE inhibitors"),
         {hfTag}},
        {2, QStringLiteral("Loop diuretics act on the thick ascending limb"), {loopTag}},
        {3, QStringLiteral("Heart failure causes pulmonary edema"), {hfTag, lowYieldTag}, false},
        {4, QStringLiteral("Nephrotic syndrome presents with proteinuria"), {nephroticTag, lowYieldTag}},
        {5,
         QStringLiteral("Furosemide is a loop diuretic; heart failure patients use it"),
         {loopTag, lowerYieldTag}},
        {6, QStringLiteral("ACEs are enzymes, unlike the ace of spades"), {}},
    };
}

inline qint64 card(qint64 note) {
    return 2000 + note;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(standardNotes()); }

    void startServer(const QList<NoteSpec>& notes) {
        // The engine is dropped before the old server goes away, so it never outlives the endpoint
        // it was made for.
        engine.reset();
        server = std::make_unique<ankisim::Server>(makeCollection(notes));
        ASSERT_TRUE(server->listen());
    }

    // Each call reads the current server's URL, so startServer followed by make() gives an engine
    // for the new server; the 50 ms probe interval keeps monitor tests short.
    EngineConfig config() const {
        EngineConfig c;
        c.dataDir = dir.path() + QStringLiteral("/data");
        c.settingsFile = dir.path() + QStringLiteral("/settings.ini");
        c.ankiEndpoint = server->url();
        c.ankiTimeout = std::chrono::seconds(10);
        c.probeInterval = std::chrono::milliseconds(50);
        c.builtInTagsFile = QString();
        // A fixed clock makes result file names and run timestamps stable.
        c.clock = [] {
            return QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7));
        };
        return c;
    }

    RunEngine& make() {
        engine = std::make_unique<RunEngine>(config());
        // Waiting for history makes the loaded records visible before the test looks at them.
        engine->waitForHistory();
        return *engine;
    }

    RunEngine& e() {
        if (!engine)
            make();
        return *engine;
    }

    // Marks the test failed, without aborting it, if the task does not finish within 30 s, and
    // still reads the result.
    template <typename T> T await(Task<T> task) {
        EXPECT_TRUE(waitFor(task, std::chrono::seconds(30)));
        return task.result();
    }
    void await(Task<void> task) {
        EXPECT_TRUE(waitFor(task, std::chrono::seconds(30)));
        task.result();
    }

    // What the engine asked Anki for, action by action, however it was batched.
    QStringList actions() const { return server->askedActions(); }
    // Index i follows the order of actions(), not of HTTP requests.
    QJsonObject params(int i) const { return server->askedParams().at(int(i)); }
    // The requests themselves.
    QStringList requests() const { return server->loggedActions(); }
    ankisim::Collection& anki() { return server->collection(); }

    // Sorted by name; empty if the folder does not exist.
    QStringList resultFiles() const {
        return QDir(dir.path() + QStringLiteral("/data/Results")).entryList(QDir::Files, QDir::Name);
    }
    QByteArray resultFile(const QString& name) const {
        QFile f(dir.path() + QStringLiteral("/data/Results/") + name);
        // If the file cannot be opened readAll gives an empty array, so a missing file compares
        // unequal to any expected content.
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Members are destroyed in reverse order: the engine first, then the server, then the
    // temporary directory.
    QTemporaryDir dir;
    std::unique_ptr<ankisim::Server> server;
    std::unique_ptr<RunEngine> engine;
};

// Reads a JSON array of ids such as an action's "cards" parameter; anything that is not an array
// gives an empty list.
inline QList<qint64> ids(const QJsonValue& v) {
    QList<qint64> out;
    for (const QJsonValue& x : v.toArray())
        out.append(x.toInteger());
    return out;
}

} // namespace quillon::test
