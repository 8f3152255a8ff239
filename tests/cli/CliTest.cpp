/*
 * Drives cli::run end to end against an ankisim::Server listening on a local port, capturing
 * standard output and standard error as strings rather than writing to the console. The fixture
 * seeds one deck with three cloze notes. Each test gets a fresh temporary directory for the data
 * folder and the settings file, so saved searches, history and settings carry across cli calls
 * within a test but not between tests. Tests check exact messages, JSON shapes and exit codes: 0
 * for success, 1 for failures at run time and 2 for mistakes in the command line.
 */
#include "DeckFixtures.h"
#include "cli/Cli.h"
#include "ankisim/Server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace quillon;

namespace {

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ankisim::Collection c;
        c.addModel("Velmar Cloze", {"Text", "Extra"});
        c.addDeck("Velmar Step Deck");
        const QStringList texts = {"heart failure one", "heart failure two", "loop diuretics"};
        // Cards 2000 and 2002 start suspended and 2001 does not, so the two heart failure texts
        // give 2 matches, and only card 2000 is newly unsuspended.
        for (int i = 0; i < texts.size(); ++i) {
            ankisim::Card card;
            card.id = 2000 + i;
            card.noteId = 1000 + i;
            card.deck = "Velmar Step Deck";
            card.suspended = i != 1;
            c.addNote(1000 + i, "Velmar Cloze", {{"Text", texts[i]}}, {}, {card});
        }
        // The server takes the collection by move, and tests reach it afterwards through
        // server->collection().
        server = std::make_unique<ankisim::Server>(std::move(c));
        ASSERT_TRUE(server->listen());
    }

    struct Result {
        int exit;
        QString out;
        QString err;
        // Parses whatever was written to out, so a test that expects JSON has to pass --json.
        QJsonDocument json() const { return QJsonDocument::fromJson(out.toUtf8()); }
    };

    // Every stream writes into one Result through the captured reference, and readStdin hands back
    // stdinData, which is how 'searches set -' receives its text.
    Result cli(QStringList args, QByteArray stdinData = {}) {
        Result r{0, {}, {}};
        cli::Streams streams;
        streams.out = [&](const QString& t) {
            r.out += t;
        };
        streams.err = [&](const QString& t) {
            r.err += t;
        };
        streams.readStdin = [&] {
            return stdinData;
        };
        // These options come first and each test's own arguments follow them; server->url() is
        // read on every call, so a test that replaces server reaches the new one.
        const QStringList base = {"--data-dir", dir.path() + "/data",
                                  "--settings", dir.path() + "/prefs.ini",
                                  "--anki",     server->url().toString()};
        r.exit = cli::run(base + args, streams);
        return r;
    }

    // Files larger than bytes cannot be written (a full disk, even for root).
    template <typename F> Result withFileSizeLimit(rlim_t bytes, F body) {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it
        // first makes the oversized write fail with an error the CLI can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        Result r = body();
        // Restored in reverse order, limit before handler, so no later write meets the small limit
        // while the default handler is back.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        return r;
    }

    QTemporaryDir dir;
    std::unique_ptr<ankisim::Server> server;
};

} // namespace

TEST_F(CliTest, CheckRunHistoryAndUndoEndToEnd) {
    // The dash makes 'searches set' read stdin, and a '# --- Title ---' line names the lecture for
    // the keywords below it.
    ASSERT_EQ(cli({"searches", "set", "-"}, "# --- Cardio ---\nheart failure\n").exit, 0);
    EXPECT_EQ(cli({"searches"}).out, "# --- Cardio ---\nheart failure\n");

    Result check = cli({"check"});
    EXPECT_EQ(check.exit, 0);
    EXPECT_EQ(check.out, "[dry run] 2 card(s) would match, 1 would be newly unsuspended.\n");

    Result checkJson = cli({"--json", "check"});
    EXPECT_EQ(checkJson.exit, 0);
    // With --json the summary moves to err, so out holds only the JSON document.
    EXPECT_EQ(checkJson.err, "[dry run] 2 card(s) would match, 1 would be newly unsuspended.\n");
    const QJsonObject outcome = checkJson.json().object();
    // QJsonObject::keys returns the keys sorted, so these lists are in alphabetical order, not
    // insertion order.
    EXPECT_EQ(outcome.keys(),
              (QStringList{"keywordCardIDs", "matched", "matchedCardIDs", "newlyUnsuspendedCardIDs",
                           "results", "skippedBroadQueries", "unsuspended"}));
    EXPECT_EQ(outcome.value("matched").toInteger(), 2);
    const QJsonObject row = outcome.value("results").toArray().first().toObject();
    EXPECT_EQ(row.keys(), (QStringList{"category", "keyword", "lectureTitle", "matchedCount"}));
    EXPECT_EQ(row.value("lectureTitle").toString(), "Cardio");
    EXPECT_EQ(row.value("category").toString(), "textFallback");
    EXPECT_EQ(outcome.value("keywordCardIDs").toObject().value("heart failure").toArray().size(), 2);

    // --json is accepted after the command as well as before it.
    Result run = cli({"run", "--json"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.err, "2 card(s) matched, 1 newly unsuspended -- custom run\n");
    const QJsonObject record = run.json().object();
    EXPECT_EQ(record.value("sourceFile").toString(), "Custom keywords");
    EXPECT_EQ(record.value("totalUnsuspended").toInteger(), 1);
    EXPECT_FALSE(record.contains("error"));
    const QString id = record.value("id").toString();
    // The run id is compared with its upper-case form, so it must contain no lower-case letters.
    EXPECT_EQ(id, id.toUpper());

    Result history = cli({"--json", "history"});
    EXPECT_EQ(history.json().array().size(), 1);
    EXPECT_EQ(history.json().array().first().toObject(), record);
    Result lines = cli({"history"});
    EXPECT_TRUE(lines.out.startsWith(id + "\t")) << lines.out.toStdString();
    EXPECT_TRUE(lines.out.contains("\tCardio\t2 matched\t1 newly unsuspended\n"));

    // 'newly' touches only the card this run unsuspended, 2000, which is why the count is 1 and
    // 2000 ends up suspended again.
    Result undo = cli({"undo", id, "newly"});
    EXPECT_EQ(undo.exit, 0);
    EXPECT_EQ(undo.out, "Resuspended 1 newly unsuspended card(s) from Custom keywords.\n");
    EXPECT_TRUE(server->collection().isSuspended(2000));
    EXPECT_TRUE(cli({"history"}).out.contains("\tundone"));
}

TEST_F(CliTest, ExitStatuses) {
    struct Case {
        const char* name;
        QStringList args;
        int exit;
    };
    // All cases share one temporary directory where no searches were ever saved, which is why
    // check and run exit 1.
    const QList<Case> cases = {
        {"no command", {}, 2},
        {"unknown command", {"frobnicate"}, 2},
        {"unknown option", {"--verbose", "check"}, 2},
        {"undo without mode", {"undo", "E27F03DC-8BB0-4D1F-AFFA-3BA8DFA5755B"}, 2},
        {"undo with a bad id", {"undo", "nope", "all"}, 2},
        {"undo of an unknown run", {"undo", "E27F03DC-8BB0-4D1F-AFFA-3BA8DFA5755B", "all"}, 1},
        {"bad yield target", {"suspend-yield", "lowest"}, 2},
        {"unknown setting", {"settings", "get", "colour"}, 2},
        {"boolean setting with a word", {"settings", "set", "subdeckOrganizationEnabled", "yes"}, 2},
        {"list setting that is not a list", {"settings", "set", "knownSubjects", "Cardio"}, 2},
        {"unknown scope", {"settings", "set", "tagVersionScope", "Step 3"}, 2},
        {"check with nothing to check", {"check"}, 1},
        {"run with nothing to run", {"run"}, 1},
        {"yield with nothing tagged", {"suspend-yield", "low", "--lecture", "L"}, 0},
        {"history", {"history"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = cli(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.out.toStdString() << r.err.toStdString();
        if (c.exit == 2) {
            // The mistake and a pointer to --help, not a screenful of usage.
            EXPECT_TRUE(r.err.startsWith("quillon-cli: ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.endsWith("Try 'quillon-cli --help' for more information.\n")) << r.err.toStdString();
            // Exactly two lines: the error itself and the --help hint.
            EXPECT_EQ(r.err.count('\n'), 2) << r.err.toStdString();
        }
    }
}

TEST_F(CliTest, AnkiUnreachableIsExitOneWithTheDescription) {
    cli({"searches", "set", "-"}, "heart failure");
    // The searches are saved first so that run gets as far as contacting the server; closing the
    // server makes that request fail.
    server->close();
    const Result r = cli({"run"});
    EXPECT_EQ(r.exit, 1);
    // In plain mode the failure text goes to out, not err.
    EXPECT_TRUE(r.out.startsWith("Could not reach AnkiConnect -- is Anki open? (")) << r.out.toStdString();
    const Result json = cli({"--json", "run"});
    EXPECT_EQ(json.exit, 1);
    EXPECT_TRUE(json.json().object().value("error").toString().startsWith("Could not reach AnkiConnect"));
    const Result check = cli({"--json", "check"});
    EXPECT_EQ(check.exit, 1);
    EXPECT_TRUE(check.json().object().value("error").toString().startsWith("Could not reach AnkiConnect"));
}

TEST_F(CliTest, SettingsGoThroughTheEnginesRules) {
    EXPECT_EQ(cli({"settings", "get", "destinationDeck"}).out, "Velmar Step Deck\n");
    EXPECT_EQ(cli({"settings", "get", "preserveExistingSubdeckPlacement"}).out, "true\n");
    // A blank destination is not stored, and the command prints the value still in force.
    EXPECT_EQ(cli({"settings", "set", "destinationDeck", "   "}).out, "Velmar Step Deck\n");
    // The list is printed back as compact JSON, showing that it was parsed rather than stored as
    // typed.
    EXPECT_EQ(cli({"settings", "set", "knownSubjects", "[\"Renal\", \"Cardio\"]"}).out,
              "[\"Renal\",\"Cardio\"]\n");
    EXPECT_EQ(cli({"settings", "set", "tagVersionScope", "Step 2"}).out, "Step 2\n");
    // With --json a string setting prints as a quoted JSON string.
    EXPECT_EQ(cli({"--json", "settings", "get", "tagVersionScope"}).out, "\"Step 2\"\n");
    EXPECT_EQ(cli({"settings", "set", "subdeckOrganizationEnabled", "true"}).out, "true\n");
    EXPECT_EQ(cli({"settings", "get", "subdeckOrganizationEnabled"}).out, "true\n");
}

TEST_F(CliTest, RunWithNothingToRunPrintsAnEmptyObject) {
    const Result r = cli({"--json", "run"});
    EXPECT_EQ(r.out, "{}\n");
    EXPECT_EQ(r.err, "Enter at least one keyword to run a custom search.\n");
}

TEST_F(CliTest, HelpVersionAndHelpForOneCommand) {
    const Result help = cli({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.startsWith("usage: quillon-cli")) << help.out.toStdString();
    for (const char* command : {"check", "run", "undo", "suspend-yield", "settings", "help"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  ") + command)) << command;

    const Result version = cli({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_TRUE(version.out.startsWith("quillon-cli ")) << version.out.toStdString();
    EXPECT_TRUE(version.err.isEmpty());

    const Result undo = cli({"help", "undo"});
    EXPECT_EQ(undo.exit, 0);
    EXPECT_TRUE(undo.out.contains("undo ID newly|all")) << undo.out.toStdString();
    EXPECT_FALSE(undo.out.contains("suspend-yield"));
    // 'help' with no command prints exactly the same text as --help.
    EXPECT_EQ(cli({"help"}).out, help.out);

    const Result unknown = cli({"help", "frobnicate"});
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command: frobnicate"));
}

TEST_F(CliTest, DoctorExitsZeroOnlyWhenAnkiConnectAnswersAsItShould) {
    const Result ok = cli({"doctor"});
    EXPECT_EQ(ok.exit, 0);
    EXPECT_EQ(ok.out, "AnkiConnect is responding (API version 6).\n");

    const Result json = cli({"--json", "doctor"});
    EXPECT_EQ(json.json().object().value("status").toString(), "ok");
    EXPECT_EQ(json.json().object().value("version").toInt(), 6);

    server->close();
    const Result closed = cli({"doctor"});
    EXPECT_EQ(closed.exit, 1);
    // With the server closed, the report starts with the address that did not answer.
    EXPECT_TRUE(closed.out.startsWith("Nothing answers on 127.0.0.1:")) << closed.out.toStdString();
    // An unexpected extra argument is a usage error.
    EXPECT_EQ(cli({"doctor", "extra"}).exit, 2);
}

TEST_F(CliTest, TagsFetchStatusAndReset) {
    // Builds a second collection whose tags mix versioned Velmar-style tags with one plain tag,
    // then swaps it in for the fixture's server.
    ankisim::Collection c;
    c.addModel("Velmar Cloze", {"Text", "Extra"});
    const QStringList tags[] = {{"#VM_Step1_v11::Old", "#VM_Step1_v12::New", "plain"},
                                {"#VM_Step2_v3::Other"}};
    for (int i = 0; i < 2; ++i) {
        ankisim::Card card{};
        card.id = 2000 + i;
        card.noteId = 1000 + i;
        card.deck = "Velmar Step Deck";
        card.suspended = true;
        c.addNote(1000 + i, "Velmar Cloze", {{"Text", "t"}}, tags[i], {card});
    }
    // Replacing the unique_ptr destroys the fixture's server, and cli picks up the new URL on its
    // next call.
    server = std::make_unique<ankisim::Server>(std::move(c));
    ASSERT_TRUE(server->listen());

    Result fetch = cli({"tags", "fetch"});
    EXPECT_EQ(fetch.exit, 0);
    // Three of the four tags are counted, and 'plain' is the one ignored.
    EXPECT_EQ(fetch.out,
              "Fetched 3 tag(s) used in Velmar Step Deck (1 non-Velmar-style tag(s) ignored) -- tag "
              "matching now uses your own collection.\n");
    EXPECT_EQ(cli({"tags", "status"}).out, "source: fetched\nscope: All Tags\nactive tags: 3\n");
    cli({"settings", "set", "tagVersionScope", "Step 1"});
    const QJsonObject status = cli({"--json", "tags", "status"}).json().object();
    EXPECT_EQ(status.value("source").toString(), "fetched");
    EXPECT_EQ(status.value("tagVersionScope").toString(), "Step 1");
    // Under the Step 1 scope only one tag is active, although two Step 1 tags with different
    // version suffixes were fetched.
    EXPECT_EQ(status.value("activeTagCount").toInt(), 1);

    Result reset = cli({"tags", "reset"});
    EXPECT_EQ(reset.out, "Reverted to the built-in Velmar Step 1 tag set.\n");
    EXPECT_TRUE(cli({"tags", "status"}).out.startsWith("source: built-in\nscope: Step 1\n"));
    EXPECT_EQ(cli({"tags", "bogus"}).exit, 2);

    // From here the server answers findNotes with the error text boom, which the CLI passes on.
    server->failAction("findNotes", "boom");
    Result failed = cli({"tags", "fetch"});
    EXPECT_EQ(failed.exit, 1);
    EXPECT_EQ(failed.out, "Could not fetch tags from Anki: AnkiConnect error: boom\n");
}

TEST_F(CliTest, MoveBackAndInsights) {
    // Puts two cards into a subdeck named Heart so that move-back has something to return to the
    // destination deck.
    server->collection().setDeck(2000, "Velmar Step Deck::Cardio::Heart");
    server->collection().setDeck(2001, "Velmar Step Deck::Cardio::Heart");
    Result moved = cli({"move-back", "Heart"});
    EXPECT_EQ(moved.exit, 0);
    EXPECT_EQ(moved.out,
              "Moved 2 card(s) from 1 subdeck(s) back to Velmar Step Deck. The now-empty subdeck(s) are "
              "safe to delete in Anki.\n");
    EXPECT_EQ(server->collection().deckOf(2000), "Velmar Step Deck");
    // A blank subdeck name is a usage error.
    EXPECT_EQ(cli({"move-back", " "}).exit, 2);

    // With no runs recorded, every figure is zero.
    EXPECT_EQ(cli({"insights"}).out, "Lectures processed: 0\nCards matched: 0\nLectures this month: 0\n"
                                     "Average lectures per month: 0.0\nAverage cards per lecture: 0.0\n"
                                     "Most used feature: Upload Lecture\n");
    // Runs from the command line count like runs from the window.
    cli({"searches", "set", "-"}, "# --- Cardio ---\nheart failure\n");
    ASSERT_EQ(cli({"run"}).exit, 0);
    // The counts come from the single run above: one lecture and two matched cards, so the average
    // is 2 / 1 = 2.0.
    const QJsonObject in = cli({"insights", "--json"}).json().object();
    EXPECT_EQ(in.keys(),
              (QStringList{"averageCardsPerLecture", "averageMonthlyLectures", "currentMonthLectures",
                           "mostUsedFeature", "totalCardsMatched", "totalLecturesProcessed"}));
    EXPECT_EQ(in.value("totalLecturesProcessed").toInt(), 1);
    EXPECT_EQ(in.value("totalCardsMatched").toInt(), 2);
    EXPECT_EQ(in.value("currentMonthLectures").toInt(), 1);
    EXPECT_EQ(in.value("averageCardsPerLecture").toDouble(), 2.0);
    EXPECT_TRUE(QFile::exists(dir.path() + "/data/usage_analytics.json"));
}

TEST_F(CliTest, ARunThatCannotBeRecordedFailsAndShowsNoRecordId) {
    ASSERT_EQ(cli({"searches", "set", "-"}, "heart failure\n").exit, 0);
    // A 200-byte limit leaves too little room for history.json, so the run's change reaches the
    // server but its record cannot be saved.
    const Result run = withFileSizeLimit(200, [&] { return cli({"--json", "run"}); });
    EXPECT_EQ(run.exit, 1);
    // In --json mode a failed run still prints an empty object on out.
    EXPECT_EQ(run.out, "{}\n");
    EXPECT_TRUE(
        run.err.contains("The change happened in Anki but could not be recorded in the history: could not "
                         "write history.json ("))
        << run.err.toStdString();
    EXPECT_FALSE(server->collection().isSuspended(2000)) << "Anki did change";
    EXPECT_EQ(cli({"--json", "history"}).json().array().size(), 0);

    // Forgetting runs that cannot be saved is a failure too.
    ASSERT_EQ(cli({"run"}).exit, 0);
    // A 1-byte limit stops clear-history from saving, and the recorded run must still be listed
    // afterwards.
    const Result clear = withFileSizeLimit(1, [&] { return cli({"clear-history"}); });
    EXPECT_EQ(clear.exit, 1);
    EXPECT_TRUE(clear.err.startsWith("The history could not be saved: ")) << clear.err.toStdString();
    EXPECT_EQ(cli({"--json", "history"}).json().array().size(), 1);
}

TEST_F(CliTest, ASettingThatDoesNotPersistIsAFailure) {
    // The preferences file cannot be created where a regular file stands in for its folder.
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Built by hand rather than through cli() because the --settings path must differ from the
    // fixture's.
    cli::Streams streams;
    QString out;
    QString err;
    streams.out = [&](const QString& t) {
        out += t;
    };
    streams.err = [&](const QString& t) {
        err += t;
    };
    streams.readStdin = [] {
        return QByteArray();
    };
    const int exit =
        cli::run({"--data-dir", dir.path() + "/data", "--settings", dir.path() + "/blocked/prefs.ini",
                  "--anki", server->url().toString(), "settings", "set", "destinationDeck", "Other"},
                 streams);
    EXPECT_EQ(exit, 1);
    EXPECT_TRUE(err.startsWith("The setting could not be saved: could not write ")) << err.toStdString();
}

TEST_F(CliTest, ADamagedHistoryIsKeptAsideAndSaidSoOnce) {
    QDir().mkpath(dir.path() + "/data");
    QFile damaged(dir.path() + "/data/history.json");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Truncated JSON, so history.json cannot be parsed.
    damaged.write("[{\"id\": \"torn");
    damaged.close();
    ASSERT_EQ(cli({"searches", "set", "-"}, "heart failure\n").exit, 0);
    const Result first = cli({"run"});
    EXPECT_EQ(first.exit, 0);
    EXPECT_TRUE(first.err.startsWith("history.json was damaged; a copy was kept as "))
        << first.err.toStdString();
    // The damaged file is kept under a history.damaged-*.json name, with its bytes unchanged, as
    // checked below.
    const QStringList copies = QDir(dir.path() + "/data").entryList({"history.damaged-*.json"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(dir.path() + "/data/" + copies[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "[{\"id\": \"torn");
    const Result second = cli({"run"});
    // The warning appears only once, because the second run finds no damaged file.
    EXPECT_EQ(second.err, "");
    // Two entries, one per run; nothing from the damaged file is counted.
    EXPECT_EQ(cli({"--json", "history"}).json().array().size(), 2);
}

TEST_F(CliTest, DeriveWritesTheSearchesThatCheckThenUses) {
    const QString deck = dir.path() + "/hf.pptx";
    // Writes a small presentation file built by simpleDeck whose slides mention heart failure in
    // varying case.
    ASSERT_TRUE(quillon::testing::writeZip(
        deck, quillon::testing::simpleDeck({{{"Heart Failure"}}, {{"Heart failure"}, {"heart failure"}}, {{"Heart failure"}}})));

    // The '=Cardio 1' suffix on the path gives the lecture its title.
    const Result derived = cli({"--json", "derive", deck + "=Cardio 1", "--objective", "Week 2", "--subject", "Cardio"});
    ASSERT_EQ(derived.exit, 0) << derived.err.toStdString();
    EXPECT_TRUE(derived.err.startsWith("Derived ")) << derived.err.toStdString();
    EXPECT_TRUE(derived.err.contains("across 1 lecture (Cardio 1)"));
    const QJsonObject json = derived.json().object();
    EXPECT_EQ(json["lectures"][0]["title"].toString(), "Cardio 1");
    EXPECT_EQ(json["lectures"][0]["concepts"][0]["term"].toString(), "Heart Failure");
    const QString text = json["customKeywordsText"].toString();
    EXPECT_TRUE(text.startsWith("# SUBJECT: Cardio\n# OBJECTIVE: Week 2\n\n# --- Cardio 1 ---\n")) << text.toStdString();
    EXPECT_TRUE(json["slideTextDestination"].toString().startsWith("Slide text stays on this computer"));

    // derive saved its text as the searches, which check then uses.
    EXPECT_EQ(cli({"searches"}).out, text);
    EXPECT_EQ(cli({"check"}).exit, 0);

    // Without a title the lecture is named after the file.
    const Result plain = cli({"derive", deck});
    EXPECT_TRUE(plain.out.contains("across 1 lecture (hf)")) << plain.out.toStdString();
}

TEST_F(CliTest, DeriveAndTheConceptSettingsRefuseWhatTheyCannotUse) {
    // A path to a file that does not exist is a failure at run time, exit 1, not a usage error.
    const Result missing = cli({"derive", dir.path() + "/nothing.pptx"});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_EQ(missing.out, "Could not extract text from any of the selected file(s).\n");
    EXPECT_EQ(cli({"derive"}).exit, 2);
    // --subject without a value is a usage error.
    EXPECT_EQ(cli({"derive", "a.pptx", "--subject"}).exit, 2);
    EXPECT_EQ(cli({"settings", "get", "conceptSource"}).out, "offline\n");
    EXPECT_EQ(cli({"settings", "set", "conceptSource", "cloud"}).exit, 2);
    // A URL whose scheme is ftp is refused.
    EXPECT_EQ(cli({"settings", "set", "conceptServiceURL", "ftp://x"}).exit, 2);
    EXPECT_EQ(cli({"settings", "set", "conceptServiceURL", "https://relay.example.org/v1/messages"}).exit, 0);
    // The test stores an https URL before switching the source to service.
    EXPECT_EQ(cli({"settings", "set", "conceptSource", "service"}).out, "service\n");
}
