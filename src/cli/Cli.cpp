/*
 * Implements the command-line front end. run() reads global options up to the first word that is
 * not an option, then hands that word and everything after it to a Session. Session::run picks a
 * handler by name. Most handlers build the RunEngine on first use, block on its coroutine tasks
 * through await(), and print plain text or compact JSON. Each handler returns exit status 0 or 1.
 * A UsageError thrown while parsing, dispatching or inside a handler unwinds to run(), which turns
 * it into a two-line message and exit status 2.
 */
#include "cli/Cli.h"

#include "analytics/UsageAnalytics.h"
#include "anki/AnkiDiagnostics.h"
#include "async/WaitFor.h"
#include "engine/RunEngine.h"
#include "history/HistoryStore.h"
#include "ingest/SlideTextExtraction.h"
#include "ingest/SlideTextExtractionError.h"
#include "ingest/SlideTextPreprocessor.h"
#include "tags/TagPreFilter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUuid>

#include <cstdio>
#include <functional>

namespace quillon::cli {

namespace {

// Used by Session::await so that waitFor's 30-second default never cuts a long command short; in
// practice the wait ends when the task finishes.
constexpr auto noDeadline = std::chrono::hours(24);

// One row per command: `help COMMAND`, the usage text and the bash
// completion all read this table, so a new command is one more row here.
struct CommandHelp {
    // Matched exactly and case-sensitively against the typed command by findCommand.
    const char* name;
    // An empty string means the command takes no arguments; commandLine then prints the bare name.
    const char* synopsis; // arguments after the name
    const char* summary;  // one line
    // May hold several lines separated by '\n'; commandHelpText prints it after the summary only
    // when its first character is not the terminator.
    const char* details;  // further lines for `help COMMAND`, may be empty
};

// The row order here is the order the commands appear in the usage text.
const CommandHelp commandTable[] = {
    {"searches", "[set FILE|-]", "print the searches text, or set it from FILE (\"-\" reads standard input)",
     ""},
    {"check", "", "count what every search finds; nothing changes in Anki",
     "Writes a results_dryrun_ file and prints the status line (with --json: the whole outcome)."},
    {"run", "", "unsuspend every matched card and record the run",
     "Files the cards into lecture subdecks when subdeckOrganizationEnabled is true."},
    {"history", "", "one line per recorded run, newest first",
     "Tab-separated: id, time, title, matched, newly unsuspended, then \"undone\" and the error when they "
     "apply."},
    {"delete-run", "ID", "forget a recorded run (nothing changes in Anki)", ""},
    {"clear-history", "", "forget every recorded run (nothing changes in Anki)", ""},
    {"organize", "ID", "re-check a run and file its cards into lecture subdecks", ""},
    {"undo", "ID newly|all", "resuspend a run's newly unsuspended or all matched cards", ""},
    {"suspend-yield", "low|lower [--subject S] [--objective O] [--lecture L]",
     "suspend low-yield cards, everywhere or in one lecture's subdeck", ""},
    {"tags", "match TERM... [--candidates N] | fetch | reset | status",
     "how terms map onto tags; use the destination deck's own tags, or the built-in set again",
     "match: the tag each term maps to, with the N best-scored tags.\n"
     "fetch: use the tags of the destination deck's notes for matching.\n"
     "reset: go back to the built-in tag set.\n"
     "status: the tag source, version scope and number of active tags."},
    {"move-back", "NAME", "move the cards of subdecks named NAME back into the destination deck", ""},
    {"insights", "", "usage figures kept on this machine", ""},
    {"derive", "FILE[=TITLE]... [--subject S] [--objective O]",
     "find the lectures' concepts and write the searches text",
     "The title is the file's base name unless =TITLE is given. Concepts are found on this computer unless\n"
     "conceptSource is service. With --json: the concepts and the searches text."},
    {"concept-key", "set|clear",
     "keep the concept service's API key (read from standard input) in the system keyring, or forget it", ""},
    {"doctor", "", "tell whether AnkiConnect answers as it should, and if not, why",
     "Exit status 0 when it does, 1 otherwise; with --json: the status, the problem and what to do."},
    {"extract", "FILE", "print the cleaned slide text of a .pptx or .pdf deck",
     "Nothing is sent anywhere and nothing of the user's state changes; a deck without text prints nothing."},
    {"settings", "get KEY | set KEY VALUE",
     "print or change a setting (booleans true/false, lists as JSON arrays)",
     "Keys: destinationDeck subdeckOrganizationEnabled preserveExistingSubdeckPlacement tagVersionScope\n"
     "knownSubjects knownObjectives customKeywordsText hasCompletedOnboarding acceptedTermsVersion\n"
     "conceptSource (offline|service) conceptServiceURL"},
    {"help", "[COMMAND]", "describe every command, or one", ""},
};

// Linear scan with exact comparison, so "Help" or "hist" finds nothing and the caller gets
// nullptr.
const CommandHelp* findCommand(const QString& name) {
    for (const CommandHelp& c : commandTable)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Joins name and synopsis with one space, e.g. "undo ID newly|all"; for "check" the result is just
// "check".
QString commandLine(const CommandHelp& c) {
    QString line = QString::fromUtf8(c.name);
    if (*c.synopsis)
        line += QLatin1Char(' ') + QString::fromUtf8(c.synopsis);
    return line;
}

// The fixed header lists the global options that run() accepts; the command list below it is
// generated from commandTable.
QString usageText() {
    QString text = QStringLiteral(
        "usage: quillon-cli [--data-dir DIR] [--settings FILE] [--anki URL] [--json] COMMAND [ARGS]\n"
        "       quillon-cli --help | --version | help COMMAND\n"
        "\n"
        "options:\n"
        "  --data-dir DIR    the data folder (default: the desktop program's)\n"
        "  --settings FILE   the preferences file (default: the desktop program's)\n"
        "  --anki URL        where AnkiConnect listens (default: http://127.0.0.1:8765)\n"
        "  --json            results as JSON on standard output, the status line on standard error\n"
        "\n"
        "commands:\n");
    // Aligns each summary at column 32, which is 2 indent characters plus a 30-character field.
    // "history" (7 characters) gets 23 padding spaces. A line of 30 or more characters, such as
    // the suspend-yield synopsis, is followed by a newline and 32 spaces, so its summary still
    // starts in the same column.
    for (const CommandHelp& c : commandTable) {
        const QString line = commandLine(c);
        text += QStringLiteral("  ") + line;
        if (line.size() < 30)
            text += QString(30 - line.size(), QLatin1Char(' '));
        else
            text += QStringLiteral("\n") + QString(32, QLatin1Char(' '));
        text += QString::fromUtf8(c.summary) + QLatin1Char('\n');
    }
    // These three codes match what run() and the handlers return: finish gives 0 or 1, and a
    // caught UsageError gives 2.
    text += QStringLiteral("\nExit status: 0 done, 1 the operation ended with an error, 2 usage error.\n");
    return text;
}

// Prints the full usage line, then the summary, then the details when there are any.
QString commandHelpText(const CommandHelp& c) {
    QString text = QStringLiteral("usage: quillon-cli [OPTIONS] ") + commandLine(c) + QStringLiteral("\n\n") +
                   QString::fromUtf8(c.summary) + QLatin1Char('\n');
    if (*c.details)
        text += QString::fromUtf8(c.details) + QLatin1Char('\n');
    return text;
}

// Thrown by any argument check. Only run() catches it, which prints the message and returns 2, so
// a handler can abort from any depth without changing state first.
struct UsageError {
    QString message;
};

QJsonArray idsJson(const QList<qint64>& ids) {
    return AnkiConnectClient::idArray(ids);
}

// Converts a match outcome into the JSON printed by `check --json`. The "error" key is present
// only when the outcome carries an error, so readers must treat it as optional.
QJsonObject outcomeJson(const MatchOutcome& outcome) {
    QJsonArray results;
    for (const KeywordResult& row : outcome.results) {
        results.append(QJsonObject{{QStringLiteral("keyword"), row.keyword},
                                   {QStringLiteral("matchedCount"), row.matchedCount},
                                   {QStringLiteral("lectureTitle"), row.lectureTitle},
                                   {QStringLiteral("category"), queryCategoryName(row.category)}});
    }
    // One entry per keyword, each holding that keyword's card ids as an array.
    QJsonObject perKeyword;
    for (auto it = outcome.keywordCardIDs.constBegin(); it != outcome.keywordCardIDs.constEnd(); ++it)
        perKeyword.insert(it.key(), idsJson(it.value()));
    QJsonObject json{
        {QStringLiteral("results"), results},
        {QStringLiteral("matched"), outcome.matched},
        {QStringLiteral("unsuspended"), outcome.unsuspended},
        {QStringLiteral("matchedCardIDs"), idsJson(outcome.matchedCardIDs)},
        {QStringLiteral("newlyUnsuspendedCardIDs"), idsJson(outcome.newlyUnsuspendedCardIDs)},
        {QStringLiteral("keywordCardIDs"), perKeyword},
        {QStringLiteral("skippedBroadQueries"), QJsonArray::fromStringList(outcome.skippedBroadQueries)}};
    if (outcome.hasError())
        json.insert(QStringLiteral("error"), outcome.error);
    return json;
}

// QJsonDocument can hold only an object or an array, so a scalar is wrapped in a one-element array
// and the brackets are cut off. For example, the string abc serialises as ["abc"], and mid(1, size
// - 2) leaves "abc" with its quotes; true becomes [true] and then true.
QByteArray compact(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: serialise it inside an array and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Lives for one invocation and carries the parsed options, the output streams and the engine,
// which is created lazily. Because the engine is built lazily, help, doctor and extract never
// touch the data folder or the preferences.
class Session {
public:
    Session(const Options& options, Streams streams)
        : options_(options)
        , io_(std::move(streams)) {}

    // command.value(0) yields an empty string for an empty list, which produces the "no command
    // given" usage error. Commands that take no arguments go through noArgs, so an extra word
    // fails with exit 2 before any work is done.
    int run(const QStringList& command) {
        const QString name = command.value(0);
        const QStringList args = command.mid(1);
        if (name == QLatin1String("searches"))
            return searches(args);
        if (name == QLatin1String("check"))
            return noArgs(args, [&] { return check(); });
        if (name == QLatin1String("run"))
            return noArgs(args, [&] { return runSearches(); });
        if (name == QLatin1String("history"))
            return noArgs(args, [&] { return history(); });
        if (name == QLatin1String("delete-run"))
            return deleteRun(args);
        if (name == QLatin1String("clear-history"))
            return noArgs(args, [&] { return clearHistory(); });
        if (name == QLatin1String("organize"))
            return organize(args);
        if (name == QLatin1String("undo"))
            return undo(args);
        if (name == QLatin1String("suspend-yield"))
            return suspendYield(args);
        if (name == QLatin1String("settings"))
            return settings(args);
        if (name == QLatin1String("extract"))
            return extract(args);
        if (name == QLatin1String("help"))
            return help(args);
        if (name == QLatin1String("doctor"))
            return noArgs(args, [&] { return doctor(); });
        if (name == QLatin1String("tags"))
            return tags(args);
        if (name == QLatin1String("move-back"))
            return moveBack(args);
        if (name == QLatin1String("insights"))
            return noArgs(args, [&] { return insights(); });
        if (name == QLatin1String("derive"))
            return derive(args);
        if (name == QLatin1String("concept-key"))
            return conceptKey(args);
        throw UsageError{name.isEmpty() ? QStringLiteral("no command given")
                                        : QStringLiteral("unknown command: ") + name};
    }

private:
    // Builds the engine on first call from the production config, overriding only the values the
    // user gave. It then blocks until the history has loaded, so every handler sees the recorded
    // runs. The usage recorder is created afterwards because it needs the engine's data folder and
    // clock.
    RunEngine& engine() {
        if (!engine_) {
            EngineConfig config = EngineConfig::production();
            if (!options_.dataDir.isEmpty())
                config.dataDir = options_.dataDir;
            if (!options_.settingsFile.isEmpty())
                config.settingsFile = options_.settingsFile;
            if (options_.ankiUrl.isValid())
                config.ankiEndpoint = options_.ankiUrl;
            engine_ = std::make_unique<RunEngine>(config);
            // One command, no window to keep lively: the history is simply awaited.
            engine_->waitForHistory();
            usage_ = std::make_unique<UsageAnalytics>(engine_->dataDir(), engine_->config().clock);
            engine_->setUsageRecorder(usage_.get());
        }
        return *engine_;
    }

    // Calls engine() only for its side effect: usage_ exists only once the engine has been built.
    UsageAnalytics& usage() {
        engine();
        return *usage_;
    }

    // Rejects any argument with a usage error naming the first extra word; otherwise it runs body
    // and returns body's exit status.
    int noArgs(const QStringList& args, const std::function<int()>& body) {
        if (!args.isEmpty())
            throw UsageError{QStringLiteral("unexpected argument: ") + args.first()};
        return body();
    }

    // The operation's final status line: stdout normally, stderr beside JSON.
    int finish(const QString& status, bool failed) {
        (options_.json ? io_.err : io_.out)(status + QLatin1Char('\n'));
        return failed ? 1 : 0;
    }

    // After a command that changed the history: a damaged file kept aside is
    // told once, and a change that did not reach the file fails the command,
    // since undo and the window would never learn of it.
    int finishChange(const QString& status, bool failed, bool ankiChanged) {
        // The flush comes first so that historySaveError reflects this command's change. The
        // status line is printed even when saving fails, and the exit becomes 1. For example,
        // after a successful undo whose record could not be written, the user sees the status,
        // then the "happened in Anki but could not be recorded" line, and exit 1.
        engine().flushHistory();
        if (!engine().keptDamagedHistory().isEmpty())
            io_.err(QStringLiteral("history.json was damaged; a copy was kept as ") +
                    engine().keptDamagedHistory() + QStringLiteral(" before saving over it.\n"));
        const int exit = finish(status, failed);
        if (engine().historySaveError().isEmpty())
            return exit;
        io_.err((ankiChanged ? QStringLiteral(
                                   "The change happened in Anki but could not be recorded in the history: ")
                             : QStringLiteral("The history could not be saved: ")) +
                engine().historySaveError() + QStringLiteral(".\n"));
        return 1;
    }

    // A setting that did not reach the preferences file is lost at exit.
    int finishSettingsWrite(int exit) {
        if (engine().settingsSaveError().isEmpty())
            return exit;
        io_.err(QStringLiteral("The setting could not be saved: ") + engine().settingsSaveError() +
                QStringLiteral(".\n"));
        return 1;
    }

    // Always ends with one newline, so each JSON document sits on a single stdout line.
    void printJson(const QJsonValue& value) {
        io_.out(QString::fromUtf8(compact(value)) + QLatin1Char('\n'));
    }

    // Runs the task to completion on this thread. result() rethrows any exception the task ended
    // with, and because run() catches only UsageError, such an exception leaves cli::run.
    template <typename T> T await(Task<T> task) {
        waitFor(task, noDeadline);
        return task.result();
    }

    // Surrounding whitespace is ignored. Text that does not parse gives a null QUuid, which
    // becomes a usage error (exit 2) rather than a lookup failure (exit 1).
    QUuid recordId(const QString& text) {
        const QUuid id = QUuid::fromString(text.trimmed());
        if (id.isNull())
            throw UsageError{QStringLiteral("not a run id: ") + text};
        return id;
    }

    // Linear search of the engine's in-memory history by id; returns nullptr when no record has
    // that id.
    const RunRecord* findRecord(const QUuid& id) {
        for (const RunRecord& r : engine().history())
            if (r.id == id)
                return &r;
        return nullptr;
    }

    // With no arguments the text is printed exactly as stored, with no newline added. `set -`
    // reads all of standard input. A file that cannot be opened fails with exit 1 and leaves the
    // stored text untouched.
    int searches(const QStringList& args) {
        if (args.isEmpty()) {
            if (options_.json)
                printJson(QJsonObject{{QStringLiteral("customKeywordsText"), engine().customKeywordsText()}});
            else
                io_.out(engine().customKeywordsText());
            return 0;
        }
        if (args.size() != 2 || args[0] != QLatin1String("set"))
            throw UsageError{QStringLiteral("usage: searches [set FILE]")};
        QByteArray content;
        if (args[1] == QLatin1String("-")) {
            content = io_.readStdin();
        } else {
            QFile file(args[1]);
            if (!file.open(QIODevice::ReadOnly))
                return finish(QStringLiteral("Could not read ") + args[1] + QStringLiteral(": ") +
                                  file.errorString(),
                              true);
            content = file.readAll();
        }
        engine().setCustomKeywordsText(QString::fromUtf8(content));
        // The status reports bytes read, not characters, so UTF-8 text with accents gives a larger
        // number than its visible length. The status is printed first; a preferences save error
        // can still turn the exit into 1.
        return finishSettingsWrite(finish(QStringLiteral("Searches text set (") +
                                              QString::number(content.size()) + QStringLiteral(" bytes)."),
                                          false));
    }

    // Performs a dry run only. With --json the whole outcome is printed. The status line is the
    // outcome's own error when there is one, and otherwise the engine's status message.
    int check() {
        const MatchOutcome outcome = await(engine().dryRunCustomKeywords());
        if (options_.json)
            printJson(outcomeJson(outcome));
        const QString status = outcome.hasError() ? outcome.error : engine().statusMessage();
        return finish(status, outcome.hasError());
    }

    // previous is captured so that a run which recorded nothing, because it failed before
    // recording, is not confused with the last run of an earlier session. In that case, or when
    // the history could not be saved, --json prints {}.
    int runSearches() {
        const QUuid previous = engine().lastRecordedRunId();
        await(engine().runCustomKeywords());
        const QString status = engine().statusMessage();
        const bool failed = !engine().lastError().isEmpty();
        engine().flushHistory();
        const QUuid recorded = engine().lastRecordedRunId();
        // A record that is not in the file has an id undo cannot find: not shown.
        const RunRecord* record =
            recorded != previous && engine().historySaveError().isEmpty() ? findRecord(recorded) : nullptr;
        if (options_.json)
            printJson(record ? QJsonValue(record->toJson()) : QJsonValue(QJsonObject()));
        return finishChange(status, failed, true);
    }

    // Flushes first so that anything still pending is written before the listing. The JSON form
    // uses the same encoder as the history file, so it has the file's shape.
    int history() {
        engine().flushHistory();
        if (options_.json) {
            printJson(QJsonDocument::fromJson(HistoryStore::encode(engine().history())).array());
            return 0;
        }
        for (const RunRecord& r : engine().history()) {
            // Falls back to the source file name when the record has no lecture date.
            const QString title = r.lectureDate.isEmpty() ? r.sourceFile : r.lectureDate;
            io_.out(
                canonicalUuid(r.id) + QLatin1Char('\t') +
                r.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                QLatin1Char('\t') + title + QLatin1Char('\t') + QString::number(r.totalMatched) +
                QStringLiteral(" matched\t") + QString::number(r.totalUnsuspended) +
                QStringLiteral(" newly unsuspended") + (r.isUndone ? QStringLiteral("\tundone") : QString()) +
                (r.error.isEmpty() ? QString() : QStringLiteral("\terror: ") + r.error) + QLatin1Char('\n'));
        }
        return 0;
    }

    // An id that parses but is not in the history gives exit 1, not 2. ankiChanged is false
    // because only the record is removed.
    int deleteRun(const QStringList& args) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("usage: delete-run ID")};
        const QUuid id = recordId(args[0]);
        if (!findRecord(id))
            return finish(QStringLiteral("No run with id ") + args[0] + QStringLiteral("."), true);
        engine().deleteRun(id);
        return finishChange(QStringLiteral("Deleted run ") + canonicalUuid(id) + QStringLiteral("."), false,
                            false);
    }

    // The count is read before clearing, so it reports how many runs were removed.
    int clearHistory() {
        const qsizetype count = engine().history().size();
        engine().clearHistory();
        return finishChange(QStringLiteral("Cleared ") + QString::number(count) +
                                QStringLiteral(" run(s) from history."),
                            false, false);
    }

    // Checks that the id exists before awaiting, so an unknown id never reaches the engine.
    // Failure is judged by the engine's lastError after the task ends.
    int organize(const QStringList& args) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("usage: organize ID")};
        const QUuid id = recordId(args[0]);
        if (!findRecord(id))
            return finish(QStringLiteral("No run with id ") + args[0] + QStringLiteral("."), true);
        await(engine().recheckAndOrganize(id));
        return finishChange(engine().statusMessage(), !engine().lastError().isEmpty(), true);
    }

    // Both arguments are validated before any lookup. "newly" maps to resuspending only the newly
    // unsuspended cards; "all" maps to every matched card.
    int undo(const QStringList& args) {
        if (args.size() != 2 || (args[1] != QLatin1String("newly") && args[1] != QLatin1String("all")))
            throw UsageError{QStringLiteral("usage: undo ID newly|all")};
        const QUuid id = recordId(args[0]);
        if (!findRecord(id))
            return finish(QStringLiteral("No run with id ") + args[0] + QStringLiteral("."), true);
        const UndoMode mode =
            args[1] == QLatin1String("newly") ? UndoMode::newlyUnsuspended : UndoMode::allMatched;
        await(engine().undoRun(id, mode));
        return finishChange(engine().statusMessage(), !engine().lastError().isEmpty(), true);
    }

    // Options are read in pairs after the target word. With no options scope stays empty, which
    // means everywhere. Any option creates a scope whose other fields keep their defaults, so "low
    // --lecture L1" sets only the lecture title. A trailing option without a value is a usage
    // error. No history changes, so plain finish is used.
    int suspendYield(const QStringList& args) {
        if (args.isEmpty() || (args[0] != QLatin1String("low") && args[0] != QLatin1String("lower")))
            throw UsageError{
                QStringLiteral("usage: suspend-yield low|lower [--subject S] [--objective O] [--lecture L]")};
        const YieldSuspendTarget target =
            args[0] == QLatin1String("low") ? YieldSuspendTarget::lowYield : YieldSuspendTarget::lowerYield;
        std::optional<LectureScope> scope;
        for (int i = 1; i < args.size(); i += 2) {
            if (i + 1 >= args.size())
                throw UsageError{args[i] + QStringLiteral(" needs a value")};
            if (!scope)
                scope = LectureScope{};
            if (args[i] == QLatin1String("--subject"))
                scope->subject = args[i + 1];
            else if (args[i] == QLatin1String("--objective"))
                scope->objective = args[i + 1];
            else if (args[i] == QLatin1String("--lecture"))
                scope->lectureTitle = args[i + 1];
            else
                throw UsageError{QStringLiteral("unknown option: ") + args[i]};
        }
        await(engine().suspendByYield(target, scope));
        return finish(engine().statusMessage(), !engine().lastError().isEmpty());
    }

    // Both reads a setting and serves as the list of valid keys: an unknown key throws before a
    // caller does anything else.
    QJsonValue settingValue(const QString& key) {
        RunEngine& e = engine();
        if (key == QLatin1String("destinationDeck"))
            return e.destinationDeck();
        if (key == QLatin1String("subdeckOrganizationEnabled"))
            return e.subdeckOrganizationEnabled();
        if (key == QLatin1String("preserveExistingSubdeckPlacement"))
            return e.preserveExistingSubdeckPlacement();
        if (key == QLatin1String("tagVersionScope"))
            return tagVersionScopeRawValue(e.tagVersionScope());
        if (key == QLatin1String("knownSubjects"))
            return QJsonArray::fromStringList(e.knownSubjects());
        if (key == QLatin1String("knownObjectives"))
            return QJsonArray::fromStringList(e.knownObjectives());
        if (key == QLatin1String("customKeywordsText"))
            return e.customKeywordsText();
        if (key == QLatin1String("hasCompletedOnboarding"))
            return e.hasCompletedOnboarding();
        if (key == QLatin1String("acceptedTermsVersion"))
            return e.acceptedTermsVersion();
        if (key == QLatin1String("conceptSource"))
            return e.conceptSource();
        if (key == QLatin1String("conceptServiceURL"))
            return e.conceptServiceURL();
        throw UsageError{QStringLiteral("unknown setting: ") + key};
    }

    // Only the exact lowercase words are accepted; "True" or "1" is a usage error.
    static bool parseBool(const QString& key, const QString& text) {
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
        throw UsageError{key + QStringLiteral(" takes true or false")};
    }

    // '["a","b"]' gives two entries and '[]' gives an empty list. '["a",1]' or '{"a":1}' is a
    // usage error, so nothing partial is stored.
    static QStringList parseList(const QString& key, const QString& text) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            throw UsageError{key + QStringLiteral(" takes a JSON array of strings")};
        QStringList list;
        for (const QJsonValue& v : doc.array()) {
            if (!v.isString())
                throw UsageError{key + QStringLiteral(" takes a JSON array of strings")};
            list.append(v.toString());
        }
        return list;
    }

    // Each branch validates its value before calling the engine's setter, so a rejected value
    // leaves the preference unchanged.
    void setSetting(const QString& key, const QString& value) {
        RunEngine& e = engine();
        settingValue(key); // rejects unknown keys before anything is written
        if (key == QLatin1String("destinationDeck"))
            e.setDestinationDeck(value);
        else if (key == QLatin1String("subdeckOrganizationEnabled"))
            e.setSubdeckOrganizationEnabled(parseBool(key, value));
        else if (key == QLatin1String("preserveExistingSubdeckPlacement"))
            e.setPreserveExistingSubdeckPlacement(parseBool(key, value));
        else if (key == QLatin1String("tagVersionScope")) {
            // Text is accepted only if converting it to the enum and back gives the identical
            // string. Text that the conversion maps to some default value therefore fails the
            // comparison and is rejected.
            if (value != tagVersionScopeRawValue(tagVersionScopeFromRawValue(value)))
                throw UsageError{
                    QStringLiteral("tagVersionScope takes \"All Tags\", \"Step 1\" or \"Step 2\"")};
            e.setTagVersionScope(tagVersionScopeFromRawValue(value));
        } else if (key == QLatin1String("knownSubjects"))
            e.setKnownSubjects(parseList(key, value));
        else if (key == QLatin1String("knownObjectives"))
            e.setKnownObjectives(parseList(key, value));
        else if (key == QLatin1String("customKeywordsText"))
            e.setCustomKeywordsText(value);
        else if (key == QLatin1String("hasCompletedOnboarding"))
            e.setHasCompletedOnboarding(parseBool(key, value));
        else if (key == QLatin1String("acceptedTermsVersion"))
            e.setAcceptedTermsVersion(value);
        else if (key == QLatin1String("conceptSource")) {
            // Only the engine's two named constants are accepted, compared exactly.
            if (value != RunEngine::offlineConceptSource && value != RunEngine::serviceConceptSource)
                throw UsageError{QStringLiteral("conceptSource takes offline or service")};
            e.setConceptSource(value);
        } else if (key == QLatin1String("conceptServiceURL")) {
            // An empty value is allowed and stored as is. Any other value must parse in strict
            // mode with an http or https scheme.
            const QUrl url(value, QUrl::StrictMode);
            if (!value.isEmpty() && (!url.isValid() || (url.scheme() != QLatin1String("https") &&
                                                        url.scheme() != QLatin1String("http"))))
                throw UsageError{QStringLiteral("conceptServiceURL takes an https:// address")};
            e.setConceptServiceURL(value);
        }
    }

    // Lists and booleans are always printed as JSON (e.g. true or ["a"]), so the output can be fed
    // back to `settings set`. Strings are printed raw unless --json, which quotes them.
    void printSetting(const QString& key) {
        const QJsonValue value = settingValue(key);
        if (options_.json || value.isArray() || value.isBool())
            printJson(value);
        else
            io_.out(value.toString() + QLatin1Char('\n'));
    }

    // After a set, the value is read back from the engine and printed, so the output shows what
    // was stored. A save error then turns exit 0 into 1.
    int settings(const QStringList& args) {
        if (args.size() == 2 && args[0] == QLatin1String("get")) {
            printSetting(args[1]);
            return 0;
        }
        if (args.size() == 3 && args[0] == QLatin1String("set")) {
            setSetting(args[1], args[2]);
            printSetting(args[1]);
            return finishSettingsWrite(0);
        }
        throw UsageError{QStringLiteral("usage: settings get KEY | settings set KEY VALUE")};
    }

    // The key comes from standard input so that it never stands in a shell
    // history or a process list, and it is never printed.
    int conceptKey(const QStringList& args) {
        // Only the first line of standard input is used, trimmed. `clear` writes an empty key,
        // which the final status reports as removal. A message from the key store replaces the
        // default status, and its ok flag decides the exit code.
        if (args.size() != 1 || (args[0] != QLatin1String("set") && args[0] != QLatin1String("clear")))
            throw UsageError{QStringLiteral("usage: concept-key set|clear")};
        const QString key =
            args[0] == QLatin1String("set")
                ? QString::fromUtf8(io_.readStdin()).section(QLatin1Char('\n'), 0, 0).trimmed()
                : QString();
        if (args[0] == QLatin1String("set") && key.isEmpty())
            return finish(QStringLiteral("No API key on standard input -- nothing was stored."), true);
        const KeyStoreResult result = await(engine().apiKeyStore().writeKey(key));
        if (!result.message.isEmpty())
            return finish(result.message, !result.ok);
        return finish(key.isEmpty() ? QStringLiteral("API key removed.")
                                    : QStringLiteral("API key kept in the keyring."),
                      false);
    }

    // FILE=TITLE names the lecture; a bare FILE (or one whose whole text is an
    // existing path) is titled by its base name.
    int derive(const QStringList& args) {
        // Options may appear anywhere among the files, and a repeated option keeps its last value.
        // Text is split at the first '=' only when it is not at index 0 and the whole text is not
        // an existing path. "notes.pdf=Cardio" becomes path notes.pdf with title Cardio. "a.pdf="
        // leaves the title empty, so the base name "a" is used.
        QList<RunEngine::SlideDeckUpload> files;
        QString subject, objective;
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--subject") || args[i] == QLatin1String("--objective")) {
                if (i + 1 >= args.size())
                    throw UsageError{args[i] + QStringLiteral(" needs a value")};
                QString& target = args[i] == QLatin1String("--subject") ? subject : objective;
                target = args[++i];
                continue;
            }
            QString path = args[i], title;
            const qsizetype eq = path.indexOf(QLatin1Char('='));
            if (eq > 0 && !QFileInfo::exists(path)) {
                title = path.mid(eq + 1);
                path.truncate(eq);
            }
            if (title.isEmpty())
                title = QFileInfo(path).completeBaseName();
            files.append({path, title});
        }
        if (files.isEmpty())
            throw UsageError{QStringLiteral("usage: derive FILE[=TITLE]... [--subject S] [--objective O]")};
        RunEngine& e = engine();
        await(e.uploadLectures(files, subject, objective));
        const bool failed = !e.lastError().isEmpty();
        // JSON is printed only on success; on failure only the status line appears, on stderr.
        if (options_.json && !failed) {
            QJsonArray lectures;
            for (const LectureConcepts& lecture : e.lastUploadConcepts())
                lectures.append(lecture.toJson());
            printJson(QJsonObject{{QStringLiteral("lectures"), lectures},
                                  {QStringLiteral("customKeywordsText"), e.customKeywordsText()},
                                  {QStringLiteral("slideTextDestination"), e.slideTextDestination()}});
        }
        return finish(e.statusMessage(), failed);
    }

    // Needs no engine: nothing of the user's state is read or written.
    int doctor() {
        // Uses a local network manager and no engine. The endpoint is --anki when given, and
        // otherwise the default from a plain EngineConfig.
        QNetworkAccessManager network;
        const QUrl endpoint = options_.ankiUrl.isValid() ? options_.ankiUrl : EngineConfig().ankiEndpoint;
        const AnkiDiagnosis d = await(diagnoseAnki(&network, endpoint));
        if (options_.json)
            printJson(QJsonObject{{QStringLiteral("status"), AnkiDiagnosis::kindName(d.kind)},
                                  {QStringLiteral("problem"), d.problem},
                                  {QStringLiteral("remedy"), d.remedy},
                                  {QStringLiteral("version"), d.version}});
        // The exit is 1 whenever the diagnosis is not ok, so scripts can test reachability with
        // the exit status alone.
        return finish(d.text(), !d.isOk());
    }

    // Builds no engine and uses only the production config's PDF settings. Whitespace-only text
    // skips preprocessing and prints nothing. An extraction error goes to stderr with exit 1.
    // Other exceptions are not caught here.
    int extract(const QStringList& args) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("usage: extract FILE")};
        try {
            const QString text = extractSlideText(args[0], EngineConfig::production().pdfText);
            const QString cleaned = text.trimmed().isEmpty() ? QString() : preprocessSlideText(text);
            if (!cleaned.isEmpty())
                io_.out(cleaned + QLatin1Char('\n'));
            return 0;
        } catch (const SlideTextExtractionError& e) {
            io_.err(e.description() + QLatin1Char('\n'));
            return 1;
        }
    }

    // A lookup that fails and too many arguments both give exit 2. When there are too many
    // arguments, that message wins even if the first word names a real command.
    int help(const QStringList& args) {
        if (args.isEmpty()) {
            io_.out(usageText());
            return 0;
        }
        const CommandHelp* command = findCommand(args.first());
        if (!command || args.size() > 1)
            throw UsageError{args.size() > 1 ? QStringLiteral("help takes one command")
                                             : QStringLiteral("unknown command: ") + args.first()};
        io_.out(commandHelpText(*command));
        return 0;
    }

    // "match" has its own argument parsing. The other subcommands must be the only argument, so
    // "tags status x" is a usage error.
    int tags(const QStringList& args) {
        const QString sub = args.value(0);
        if (sub == QLatin1String("match"))
            return tagsMatch(args);
        if (args.size() != 1 || (sub != QLatin1String("fetch") && sub != QLatin1String("reset") &&
                                 sub != QLatin1String("status")))
            throw UsageError{QStringLiteral(
                "usage: tags fetch | tags reset | tags status | tags match TERM... [--candidates N]")};
        RunEngine& e = engine();
        if (sub == QLatin1String("fetch")) {
            await(e.fetchTagsFromAnki());
            return finish(e.statusMessage(), !e.lastError().isEmpty());
        }
        if (sub == QLatin1String("reset")) {
            e.resetToBuiltInTags();
            return finish(e.statusMessage(), false);
        }
        // The engine says so in its status line when a fetched file exists
        // but could not be read.
        const bool unreadable = !e.isUsingCustomTagSet() && QFile::exists(e.customTagsURL());
        // The source label follows whether the engine is using a custom tag set. The unreadable
        // flag captured above also holds when a fetched file exists but did not load.
        const QString source =
            e.isUsingCustomTagSet() ? QStringLiteral("fetched") : QStringLiteral("built-in");
        if (options_.json) {
            printJson(
                QJsonObject{{QStringLiteral("source"), source},
                            {QStringLiteral("isUsingCustomTagSet"), e.isUsingCustomTagSet()},
                            {QStringLiteral("tagVersionScope"), tagVersionScopeRawValue(e.tagVersionScope())},
                            {QStringLiteral("activeTagCount"), e.activeTagCount()}});
        } else {
            io_.out(QStringLiteral("source: ") + source + QLatin1Char('\n') + QStringLiteral("scope: ") +
                    tagVersionScopeRawValue(e.tagVersionScope()) + QLatin1Char('\n') +
                    QStringLiteral("active tags: ") + QString::number(e.activeTagCount()) +
                    QLatin1Char('\n'));
        }
        // In that case the engine's status message, which explains the failure, goes to stderr
        // after the figures so stdout keeps its fixed shape.
        if (unreadable)
            io_.err(e.statusMessage() + QLatin1Char('\n'));
        return 0;
    }

    // A name that is empty after trimming is rejected before the engine is built.
    int moveBack(const QStringList& args) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("usage: move-back NAME")};
        if (args[0].trimmed().isEmpty())
            throw UsageError{QStringLiteral("move-back needs a subject, objective or lecture name")};
        await(engine().moveSubdeckCardsBack(args[0]));
        return finish(engine().statusMessage(), !engine().lastError().isEmpty());
    }

    // Needs the engine only because the usage recorder is created with it. Averages are shown with
    // one decimal.
    int insights() {
        const UsageInsights in = usage().insights();
        if (options_.json) {
            printJson(in.toJson());
            return 0;
        }
        io_.out(QStringLiteral("Lectures processed: ") + QString::number(in.totalLecturesProcessed) +
                QStringLiteral("\nCards matched: ") + QString::number(in.totalCardsMatched) +
                QStringLiteral("\nLectures this month: ") + QString::number(in.currentMonthLectures) +
                QStringLiteral("\nAverage lectures per month: ") +
                QString::number(in.averageMonthlyLectures, 'f', 1) +
                QStringLiteral("\nAverage cards per lecture: ") +
                QString::number(in.averageCardsPerLecture, 'f', 1) + QStringLiteral("\nMost used feature: ") +
                in.mostUsedFeature + QLatin1Char('\n'));
        return 0;
    }

    // One line per term: term, tag, confidence and match type, tab-separated,
    // or the term and "no tag"; each candidate below it on an indented line.
    int tagsMatch(const QStringList& args) {
        // `--candidates` may appear anywhere and may repeat, with the last value kept. When it is
        // the final word, value(++i) gives an empty string, toInt fails, and the result is a usage
        // error. Every other word is a term.
        const QString usage = QStringLiteral("usage: tags match TERM... [--candidates N]");
        if (args.value(0) != QLatin1String("match"))
            throw UsageError{usage};
        QStringList terms;
        int candidates = 0;
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (args[i] != QLatin1String("--candidates")) {
                terms.append(args[i]);
                continue;
            }
            bool ok = false;
            candidates = args.value(++i).toInt(&ok);
            if (!ok || candidates < 0)
                throw UsageError{QStringLiteral("--candidates takes a whole number of 0 or more")};
        }
        if (terms.isEmpty())
            throw UsageError{usage};

        // The filter may be null. Then no scored candidates are listed and bestTag receives a null
        // pointer.
        const std::shared_ptr<const TagPreFilter> filter = engine().tagPreFilter();
        const auto confidence = [](double c) {
            return QString::number(c, 'f', 2);
        };
        QJsonArray json;
        for (const QString& term : terms) {
            const std::optional<TagMatch> match = bestTag(term, filter.get());
            const QList<ScoredCandidate> scored =
                filter ? filter->scoredCandidates(term, candidates) : QList<ScoredCandidate>();
            QJsonObject entry{{QStringLiteral("term"), term}};
            if (match) {
                entry.insert(QStringLiteral("tag"), match->tag);
                entry.insert(QStringLiteral("confidence"), match->confidence);
                entry.insert(QStringLiteral("matchType"), matchTypeName(match->matchType));
            }
            QJsonArray scoredJson;
            for (const ScoredCandidate& c : scored) {
                scoredJson.append(QJsonObject{{QStringLiteral("tag"), c.tag},
                                              {QStringLiteral("confidence"), c.confidence},
                                              {QStringLiteral("matchType"), matchTypeName(c.matchType)},
                                              {QStringLiteral("wordMatchScore"), c.wordMatchScore}});
            }
            // The "candidates" key appears only when a positive count was asked for, even though
            // scored may be empty.
            if (candidates > 0)
                entry.insert(QStringLiteral("candidates"), scoredJson);
            json.append(entry);
            // JSON mode only collects entries and prints one array after the loop; text mode
            // prints each term's block as it goes.
            if (options_.json)
                continue;
            // A term without a match prints as "term<TAB>no tag". Confidences are shown with two
            // decimals, e.g. 0.873 becomes 0.87.
            QString text = term + u'\t' +
                           (match ? match->tag + u'\t' + confidence(match->confidence) + u'\t' +
                                        matchTypeName(match->matchType)
                                  : QStringLiteral("no tag")) +
                           u'\n';
            for (const ScoredCandidate& c : scored) {
                text += QStringLiteral("  ") + confidence(c.confidence) + u'\t' + matchTypeName(c.matchType) +
                        u'\t' + QString::number(c.wordMatchScore) + u'\t' + c.tag + u'\n';
            }
            io_.out(text);
        }
        if (options_.json)
            printJson(json);
        return 0;
    }

    // A copy is held, so the caller's Options may go away after construction.
    Options options_;
    Streams io_;
    // Before the engine, which reports into it until it is gone.
    std::unique_ptr<UsageAnalytics> usage_;
    std::unique_ptr<RunEngine> engine_;
};

} // namespace

// Words before the command are global options. After the command word only --json is taken out,
// and everything else, including words that start with "--", goes to the command. "check --json"
// therefore sets json with command ["check"], and "derive a.pdf --subject S" passes --subject on
// to derive. --help and --version return before a Session exists.
int run(const QStringList& arguments, Streams streams) {
    Options options;
    QStringList command;
    try {
        for (int i = 0; i < arguments.size(); ++i) {
            const QString& a = arguments[i];
            // Consumes the next word by advancing the loop index, so the option's value is never
            // read as an option or command.
            const auto value = [&]() -> QString {
                if (i + 1 >= arguments.size())
                    throw UsageError{a + QStringLiteral(" needs a value")};
                return arguments[++i];
            };
            if (!command.isEmpty()) {
                // Global options may also follow the command; the rest belongs to it.
                if (a == QLatin1String("--json")) {
                    options.json = true;
                    continue;
                }
                command.append(a);
                continue;
            }
            if (a == QLatin1String("--data-dir"))
                options.dataDir = value();
            else if (a == QLatin1String("--settings"))
                options.settingsFile = value();
            else if (a == QLatin1String("--anki")) {
                options.ankiUrl = QUrl(value());
                if (!options.ankiUrl.isValid() || options.ankiUrl.scheme() != QLatin1String("http"))
                    throw UsageError{QStringLiteral("--anki takes an http:// address")};
            } else if (a == QLatin1String("--json"))
                options.json = true;
            else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
                streams.out(usageText());
                return 0;
            } else if (a == QLatin1String("--version")) {
                streams.out(QStringLiteral("quillon-cli " QUILLON_VERSION "\n"));
                return 0;
            } else if (a.startsWith(QLatin1String("--")))
                throw UsageError{QStringLiteral("unknown option: ") + a};
            else
                command.append(a);
        }
        // Created only after all parsing succeeds. UsageErrors thrown inside handlers still reach
        // the catch below.
        Session session(options, streams);
        return session.run(command);
    } catch (const UsageError& e) {
        // One line and a pointer, so the actual mistake is not lost above a screenful of usage.
        streams.err(QStringLiteral("quillon-cli: ") + e.message +
                    QStringLiteral("\nTry 'quillon-cli --help' for more information.\n"));
        return 2;
    }
}

} // namespace quillon::cli
