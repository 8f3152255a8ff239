/*
 * Runs the command-line entry point `cli::run` in-process to test the "tags match" command against
 * the built-in tag list. Each call goes through the fixture, which collects stdout and stderr text
 * and the exit code, then compares them with the expected tab-separated or JSON output. Every call
 * points the data directory and settings file into the fixture's temporary directory. A setting
 * written by one call is therefore seen by later calls in the same test, and never by another
 * test.
 */
#include "cli/Cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// The full tag that an exact match on "Heart failure" is expected to resolve to under the default
// version scope.
const QString heartFailure = QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure");

// The command against the built-in tag list; it never talks to Anki.
class TagsCommandTest : public ::testing::Test {
protected:
    // Exit code plus everything written to each stream, joined in the order it was written.
    struct Result {
        int exit = 0;
        QString out;
        QString err;
    };

    Result cli(const QStringList& args) {
        Result r;
        cli::Streams streams;
        // The lambdas capture r by reference and are only called during cli::run below, so r is
        // complete before it is returned.
        streams.out = [&](const QString& t) {
            r.out += t;
        };
        streams.err = [&](const QString& t) {
            r.err += t;
        };
        // Stdin always reads as empty, so no command here gets input from it.
        streams.readStdin = [] {
            return QByteArray();
        };
        // Prepended so every call uses the temporary directory. The test's own arguments follow,
        // including global flags such as --json.
        const QStringList base{"--data-dir", dir.path() + "/data", "--settings", dir.path() + "/prefs.ini"};
        r.exit = cli::run(base + args, streams);
        return r;
    }

    QTemporaryDir dir;
};

} // namespace

// A repeated term is answered again, not dropped. Output ends with a newline, which is why the
// expected list carries a trailing empty element before the join.
TEST_F(TagsCommandTest, OneLinePerTermInTheOrderGiven) {
    const Result r = cli({"tags", "match", "Heart failure", "clinical presentation", "Heart failure"});
    EXPECT_EQ(r.exit, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, QStringList({"Heart failure\t" + heartFailure + "\t1.00\texact",
                                  "clinical presentation\tno tag",
                                  "Heart failure\t" + heartFailure + "\t1.00\texact", ""})
                         .join(u'\n'));
}

// "congestive heart failure" has no exact tag, yet --candidates 2 puts two scored lines under it;
// "zzzz" gets none.
TEST_F(TagsCommandTest, CandidatesFollowTheirTerm) {
    const Result r = cli({"tags", "match", "--candidates", "2", "congestive heart failure", "zzzz"});
    EXPECT_EQ(r.exit, 0) << qPrintable(r.err);
    const QStringList lines = r.out.split(u'\n');
    ASSERT_EQ(lines.size(), 5) << qPrintable(r.out); // term, 2 candidates, term without any, final newline
    EXPECT_EQ(lines[0], "congestive heart failure\tno tag");
    for (const QString& line : lines.mid(1, 2)) {
        // Candidate lines are indented by two spaces and scored below 1, e.g. "  0.xx", with four
        // tab-separated fields.
        EXPECT_TRUE(line.startsWith("  0.")) << qPrintable(line);
        EXPECT_EQ(line.split(u'\t').size(), 4) << qPrintable(line);
        EXPECT_TRUE(line.contains("Heart_Failure")) << qPrintable(line);
    }
    EXPECT_EQ(lines[3], "zzzz\tno tag");

    // --candidates is accepted after the terms too. With --json the same answers come as an array
    // of objects, one per term.
    const Result json = cli({"--json", "tags", "match", "Heart failure", "zzzz", "--candidates", "1"});
    EXPECT_EQ(json.exit, 0);
    const QJsonArray entries = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject first = entries[0].toObject();
    EXPECT_EQ(first.value("tag").toString(), heartFailure);
    EXPECT_EQ(first.value("confidence").toDouble(), 1.0);
    EXPECT_EQ(first.value("matchType").toString(), "exact");
    EXPECT_EQ(first.value("candidates").toArray().size(), 1);
    // An unmatched term carries only its term and candidates, with no tag, confidence or
    // matchType.
    EXPECT_EQ(entries[1].toObject().keys(), QStringList({"candidates", "term"}));
}

TEST_F(TagsCommandTest, FollowsTheVersionScope) {
    // Stored in prefs.ini inside the temporary directory, so the next call reads it, and the tag
    // above no longer matches.
    ASSERT_EQ(cli({"settings", "set", "tagVersionScope", "Step 2"}).exit, 0);
    EXPECT_EQ(cli({"tags", "match", "Heart failure"}).out, "Heart failure\tno tag\n");
}

// Each of these must exit with 2 and print nothing on stdout: no subcommand, match without terms,
// the unknown subcommand "list", and --candidates missing its value, negative, or not a number.
TEST_F(TagsCommandTest, UsageErrors) {
    for (const QStringList& args :
         {QStringList{"tags"}, QStringList{"tags", "match"}, QStringList{"tags", "list"},
          QStringList{"tags", "match", "x", "--candidates"},
          QStringList{"tags", "match", "x", "--candidates", "-1"},
          QStringList{"tags", "match", "x", "--candidates", "two"}}) {
        const Result r = cli(args);
        EXPECT_EQ(r.exit, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(r.out.isEmpty()) << qPrintable(args.join(' '));
    }
}
