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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUuid>

#include <cstdio>
#include <functional>

namespace quillon::cli {

namespace {

constexpr auto noDeadline = std::chrono::hours(24);

const char* const usageText =
    "usage: quillon-cli [--data-dir DIR] [--settings FILE] [--anki URL] [--json] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  searches                      print the searches text\n"
    "  searches set FILE             set the searches text from FILE (\"-\" reads standard input)\n"
    "  check                         count what every search finds; nothing changes in Anki\n"
    "  run                           unsuspend every matched card and record the run\n"
    "  history                       one line per recorded run\n"
    "  delete-run ID                 forget a recorded run (nothing changes in Anki)\n"
    "  clear-history                 forget every recorded run\n"
    "  organize ID                   re-check a run and file its cards into lecture subdecks\n"
    "  undo ID newly|all             resuspend a run's newly unsuspended or all matched cards\n"
    "  suspend-yield low|lower [--subject S] [--objective O] [--lecture L]\n"
    "                                suspend low-yield cards, everywhere or in one lecture's subdeck\n"
    "  extract FILE                  print the cleaned slide text of a .pptx or .pdf deck\n"
    "  doctor                        tell whether AnkiConnect answers as it should, and if not, why\n"
    "  tags match TERM... [--candidates N]\n"
    "                                the tag each term maps to, with the N best-scored tags\n"
    "  tags fetch                    use the tags of the destination deck's notes for matching\n"
    "  tags reset                    go back to the built-in tag set\n"
    "  tags status                   the tag source, version scope and number of active tags\n"
    "  move-back NAME                move the cards of subdecks named NAME back into the destination deck\n"
    "  insights                      usage figures kept on this machine\n"
    "  settings get KEY              print a setting\n"
    "  settings set KEY VALUE        change a setting (booleans true/false, lists as JSON arrays)\n"
    "\n"
    "settings keys: destinationDeck subdeckOrganizationEnabled preserveExistingSubdeckPlacement\n"
    "  tagVersionScope knownSubjects knownObjectives customKeywordsText hasCompletedOnboarding\n"
    "  acceptedTermsVersion\n";

struct UsageError {
    QString message;
};

QJsonArray idsJson(const QList<qint64>& ids) { return AnkiConnectClient::idArray(ids); }

QJsonObject outcomeJson(const MatchOutcome& outcome) {
    QJsonArray results;
    for (const KeywordResult& row : outcome.results) {
        results.append(QJsonObject{{QStringLiteral("keyword"), row.keyword},
                                   {QStringLiteral("matchedCount"), row.matchedCount},
                                   {QStringLiteral("lectureTitle"), row.lectureTitle},
                                   {QStringLiteral("category"), queryCategoryName(row.category)}});
    }
    QJsonObject perKeyword;
    for (auto it = outcome.keywordCardIDs.constBegin(); it != outcome.keywordCardIDs.constEnd(); ++it)
        perKeyword.insert(it.key(), idsJson(it.value()));
    QJsonObject json{{QStringLiteral("results"), results},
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

QByteArray compact(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: serialise it inside an array and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

class Session {
public:
    Session(const Options& options, Streams streams) : options_(options), io_(std::move(streams)) {}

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
        if (name == QLatin1String("doctor"))
            return noArgs(args, [&] { return doctor(); });
        if (name == QLatin1String("tags"))
            return tags(args);
        if (name == QLatin1String("move-back"))
            return moveBack(args);
        if (name == QLatin1String("insights"))
            return noArgs(args, [&] { return insights(); });
        throw UsageError{name.isEmpty() ? QStringLiteral("no command given")
                                        : QStringLiteral("unknown command: ") + name};
    }

private:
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
            usage_ = std::make_unique<UsageAnalytics>(engine_->dataDir(), engine_->config().clock);
            engine_->setUsageRecorder(usage_.get());
        }
        return *engine_;
    }

    UsageAnalytics& usage() {
        engine();
        return *usage_;
    }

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

    void printJson(const QJsonValue& value) { io_.out(QString::fromUtf8(compact(value)) + QLatin1Char('\n')); }

    template <typename T>
    T await(Task<T> task) {
        waitFor(task, noDeadline);
        return task.result();
    }

    QUuid recordId(const QString& text) {
        const QUuid id = QUuid::fromString(text.trimmed());
        if (id.isNull())
            throw UsageError{QStringLiteral("not a run id: ") + text};
        return id;
    }

    const RunRecord* findRecord(const QUuid& id) {
        for (const RunRecord& r : engine().history())
            if (r.id == id)
                return &r;
        return nullptr;
    }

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
                return finish(QStringLiteral("Could not read ") + args[1] + QStringLiteral(": ") + file.errorString(),
                              true);
            content = file.readAll();
        }
        engine().setCustomKeywordsText(QString::fromUtf8(content));
        return finish(QStringLiteral("Searches text set (") + QString::number(content.size()) + QStringLiteral(" bytes)."),
                      false);
    }

    int check() {
        const MatchOutcome outcome = await(engine().dryRunCustomKeywords());
        if (options_.json)
            printJson(outcomeJson(outcome));
        const QString status = outcome.hasError() ? outcome.error : engine().statusMessage();
        return finish(status, outcome.hasError());
    }

    int runSearches() {
        const qsizetype before = engine().history().size();
        const QUuid previousNewest = before > 0 ? engine().history().first().id : QUuid();
        await(engine().runCustomKeywords());
        const bool recorded = engine().history().size() > before ||
                              (!engine().history().isEmpty() && engine().history().first().id != previousNewest);
        if (options_.json)
            printJson(recorded ? QJsonValue(engine().history().first().toJson()) : QJsonValue(QJsonObject()));
        return finish(engine().statusMessage(), !engine().lastError().isEmpty());
    }

    int history() {
        engine().flushHistory();
        if (options_.json) {
            printJson(QJsonDocument::fromJson(HistoryStore::encode(engine().history())).array());
            return 0;
        }
        for (const RunRecord& r : engine().history()) {
            const QString title = r.lectureDate.isEmpty() ? r.sourceFile : r.lectureDate;
            io_.out(canonicalUuid(r.id) + QLatin1Char('\t') +
                    r.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') +
                    title + QLatin1Char('\t') + QString::number(r.totalMatched) + QStringLiteral(" matched\t") +
                    QString::number(r.totalUnsuspended) + QStringLiteral(" newly unsuspended") +
                    (r.isUndone ? QStringLiteral("\tundone") : QString()) +
                    (r.error.isEmpty() ? QString() : QStringLiteral("\terror: ") + r.error) + QLatin1Char('\n'));
        }
        return 0;
    }

    int deleteRun(const QStringList& args) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("usage: delete-run ID")};
        const QUuid id = recordId(args[0]);
        if (!findRecord(id))
            return finish(QStringLiteral("No run with id ") + args[0] + QStringLiteral("."), true);
        engine().deleteRun(id);
        return finish(QStringLiteral("Deleted run ") + canonicalUuid(id) + QStringLiteral("."), false);
    }

    int clearHistory() {
        const qsizetype count = engine().history().size();
        engine().clearHistory();
        return finish(QStringLiteral("Cleared ") + QString::number(count) + QStringLiteral(" run(s) from history."), false);
    }

    int organize(const QStringList& args) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("usage: organize ID")};
        const QUuid id = recordId(args[0]);
        if (!findRecord(id))
            return finish(QStringLiteral("No run with id ") + args[0] + QStringLiteral("."), true);
        await(engine().recheckAndOrganize(id));
        return finish(engine().statusMessage(), !engine().lastError().isEmpty());
    }

    int undo(const QStringList& args) {
        if (args.size() != 2 || (args[1] != QLatin1String("newly") && args[1] != QLatin1String("all")))
            throw UsageError{QStringLiteral("usage: undo ID newly|all")};
        const QUuid id = recordId(args[0]);
        if (!findRecord(id))
            return finish(QStringLiteral("No run with id ") + args[0] + QStringLiteral("."), true);
        const UndoMode mode = args[1] == QLatin1String("newly") ? UndoMode::newlyUnsuspended : UndoMode::allMatched;
        await(engine().undoRun(id, mode));
        return finish(engine().statusMessage(), !engine().lastError().isEmpty());
    }

    int suspendYield(const QStringList& args) {
        if (args.isEmpty() || (args[0] != QLatin1String("low") && args[0] != QLatin1String("lower")))
            throw UsageError{QStringLiteral("usage: suspend-yield low|lower [--subject S] [--objective O] [--lecture L]")};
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
        throw UsageError{QStringLiteral("unknown setting: ") + key};
    }

    static bool parseBool(const QString& key, const QString& text) {
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
        throw UsageError{key + QStringLiteral(" takes true or false")};
    }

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
            if (value != tagVersionScopeRawValue(tagVersionScopeFromRawValue(value)))
                throw UsageError{QStringLiteral("tagVersionScope takes \"All Tags\", \"Step 1\" or \"Step 2\"")};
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
    }

    void printSetting(const QString& key) {
        const QJsonValue value = settingValue(key);
        if (options_.json || value.isArray() || value.isBool())
            printJson(value);
        else
            io_.out(value.toString() + QLatin1Char('\n'));
    }

    int settings(const QStringList& args) {
        if (args.size() == 2 && args[0] == QLatin1String("get")) {
            printSetting(args[1]);
            return 0;
        }
        if (args.size() == 3 && args[0] == QLatin1String("set")) {
            setSetting(args[1], args[2]);
            printSetting(args[1]);
            return 0;
        }
        throw UsageError{QStringLiteral("usage: settings get KEY | settings set KEY VALUE")};
    }

    // Needs no engine: nothing of the user's state is read or written.
    int doctor() {
        QNetworkAccessManager network;
        const QUrl endpoint = options_.ankiUrl.isValid() ? options_.ankiUrl : EngineConfig().ankiEndpoint;
        const AnkiDiagnosis d = await(diagnoseAnki(&network, endpoint));
        if (options_.json)
            printJson(QJsonObject{{QStringLiteral("status"), AnkiDiagnosis::kindName(d.kind)},
                                  {QStringLiteral("problem"), d.problem},
                                  {QStringLiteral("remedy"), d.remedy},
                                  {QStringLiteral("version"), d.version}});
        return finish(d.text(), !d.isOk());
    }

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

    int tags(const QStringList& args) {
        const QString sub = args.value(0);
        if (sub == QLatin1String("match"))
            return tagsMatch(args);
        if (args.size() != 1 || (sub != QLatin1String("fetch") && sub != QLatin1String("reset") &&
                                 sub != QLatin1String("status")))
            throw UsageError{
                QStringLiteral("usage: tags fetch | tags reset | tags status | tags match TERM... [--candidates N]")};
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
        if (unreadable)
            io_.err(e.statusMessage() + QLatin1Char('\n'));
        return 0;
    }

    int moveBack(const QStringList& args) {
        if (args.size() != 1)
            throw UsageError{QStringLiteral("usage: move-back NAME")};
        if (args[0].trimmed().isEmpty())
            throw UsageError{QStringLiteral("move-back needs a subject, objective or lecture name")};
        await(engine().moveSubdeckCardsBack(args[0]));
        return finish(engine().statusMessage(), !engine().lastError().isEmpty());
    }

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
            if (candidates > 0)
                entry.insert(QStringLiteral("candidates"), scoredJson);
            json.append(entry);
            if (options_.json)
                continue;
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

    Options options_;
    Streams io_;
    // Before the engine, which reports into it until it is gone.
    std::unique_ptr<UsageAnalytics> usage_;
    std::unique_ptr<RunEngine> engine_;
};

} // namespace

int run(const QStringList& arguments, Streams streams) {
    Options options;
    QStringList command;
    try {
        for (int i = 0; i < arguments.size(); ++i) {
            const QString& a = arguments[i];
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
                streams.out(QString::fromUtf8(usageText));
                return 0;
            } else if (a.startsWith(QLatin1String("--")))
                throw UsageError{QStringLiteral("unknown option: ") + a};
            else
                command.append(a);
        }
        Session session(options, streams);
        return session.run(command);
    } catch (const UsageError& e) {
        streams.err(QStringLiteral("quillon-cli: ") + e.message + QLatin1Char('\n') + QString::fromUtf8(usageText));
        return 2;
    }
}

} // namespace quillon::cli
