#include "engine/BatchedMatching.h"

#include "async/Awaiters.h"
#include "async/ReleaseOnWorker.h"
#include "search/QueryRewriting.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <optional>

namespace quillon {

namespace {

struct Answer {
    IdList ids;
    QList<NoteText> notes;
    std::exception_ptr failure;
};

struct WaveAnswers {
    QList<Answer> answers; // one per action sent
    bool refused = false;  // the add-on has no "multi"; nothing was answered
};

// The actions in requests of at most maxActionsPerRequest. A request that
// fails as a whole fails its actions and every later one, which are not sent:
// matching stops there anyway. Only the very first request may be refused.
Task<WaveAnswers> sendWave(AnkiConnectClient client, QList<MultiAction> actions, bool firstOfAll) {
    WaveAnswers out;
    out.answers.resize(actions.size());
    for (qsizetype start = 0; start < actions.size(); start += maxActionsPerRequest) {
        const qsizetype count = std::min(maxActionsPerRequest, actions.size() - start);
        std::exception_ptr failure;
        bool unreachable = false;
        QList<MultiReply> replies;
        try {
            replies = co_await client.multi(actions.mid(start, count));
        } catch (const AnkiConnectError& e) {
            unreachable = e.kind() == AnkiConnectError::Kind::notReachable;
            failure = std::current_exception();
        } catch (const QuillonError&) {
            failure = std::current_exception();
        }
        if (failure) {
            // An add-on without "multi" answers "unsupported action" (or
            // something else that is no list of replies); one that cannot be
            // reached fails the same way line by line.
            if (firstOfAll && start == 0 && !unreachable) {
                out.refused = true;
                co_return out;
            }
            for (qsizetype i = start; i < actions.size(); ++i)
                out.answers[i].failure = failure;
            co_return out;
        }
        for (qsizetype i = 0; i < count; ++i) {
            Answer& answer = out.answers[start + i];
            if (replies[i].error) {
                answer.failure = std::make_exception_ptr(AnkiConnectError::ankiError(*replies[i].error));
            } else {
                answer.ids = std::move(replies[i].ids);
                answer.notes = std::move(replies[i].notes);
            }
        }
    }
    co_return out;
}

// Every action asked during one search of many lines, each asked once.
class Asked {
public:
    int ask(const QString& action, QJsonObject params, const QString& key) {
        const QString fullKey = action + u'\n' + key;
        const auto it = index_.constFind(fullKey);
        if (it != index_.constEnd())
            return *it;
        const int at = int(actions_.size());
        actions_.append(MultiAction{action, std::move(params)});
        answers_.append(Answer{});
        index_.insert(fullKey, at);
        return at;
    }
    int findCards(const QString& query) {
        return ask(QStringLiteral("findCards"), QJsonObject{{QStringLiteral("query"), query}}, query);
    }
    int findNotes(const QString& query) {
        return ask(QStringLiteral("findNotes"), QJsonObject{{QStringLiteral("query"), query}}, query);
    }

    // The actions asked since the last wave, to be sent now.
    QList<MultiAction> pending() const { return actions_.mid(sent_); }
    void answered(const QList<Answer>& answers) {
        for (qsizetype i = 0; i < answers.size(); ++i)
            answers_[sent_ + i] = answers[i];
        sent_ = int(actions_.size());
    }
    bool hasPending() const { return sent_ < actions_.size(); }
    bool isFirstWave() const { return sent_ == 0; }

    bool failed(int at) const { return at >= 0 && answers_[at].failure != nullptr; }
    std::exception_ptr failure(int at) const { return answers_[at].failure; }
    const QList<NoteText>& notes(int at) const { return answers_[at].notes; }
    const IdList& ids(int at) const { return answers_[at].ids; }

private:
    QHash<QString, int> index_;
    QList<MultiAction> actions_;
    QList<Answer> answers_;
    int sent_ = 0;
};

// One line's road through the waves: which of the asked actions it needs.
struct LinePlan {
    std::optional<WholeWordSearch> wholeWord;
    QString prepared;       // the prepared search, or the whole-word candidate search
    int first = -1;         // findCards of the prepared search, or findNotes of the candidates
    int fallback = -1;      // findCards of the narrower search
    IdList notes;           // whole-word candidates
    bool needsInfo = false; // whole-word candidates to test
    int info = -1;          // the shared notesInfo
    int cards = -1;         // whole-word: findCards of the kept notes (or of the candidates)
    bool settled = false;   // its cards are known from the answers so far
    IdList result;

    QList<int> steps() const { return {first, fallback, info, cards}; }
};

// Takes a line one step further with the answers so far: settles it or asks
// what it needs next. The notesInfo a whole-word line needs is asked by the
// caller, once for all of them, and the word test on its records is done by
// the caller too (see wordTestsOnWorker): `kept` is this line's outcome.
void advance(LinePlan& plan, Asked& asked, const IdList& kept) {
    if (!plan.wholeWord) {
        if (plan.fallback >= 0) {
            plan.result = asked.ids(plan.fallback);
            plan.settled = true;
            return;
        }
        plan.result = asked.ids(plan.first);
        const std::optional<QString> narrower =
            plan.result.isEmpty() ? narrowToDeckAndTag(plan.prepared) : std::nullopt;
        if (narrower)
            plan.fallback = asked.findCards(*narrower);
        else
            plan.settled = true;
        return;
    }
    if (plan.cards >= 0) {
        plan.result = asked.ids(plan.cards);
        plan.settled = true;
        return;
    }
    if (plan.info >= 0) {
        if (kept.isEmpty())
            plan.settled = true;
        else
            plan.cards = asked.findCards(wholeWordCardSearch(*plan.wholeWord, kept));
        return;
    }
    if (plan.needsInfo)
        return; // its notesInfo is being asked
    plan.notes = asked.ids(plan.first);
    if (plan.notes.isEmpty()) {
        plan.settled = true;
    } else if (!canTestWholeWord(plan.wholeWord->phrase)) {
        plan.cards = asked.findCards(plan.prepared);
    } else {
        plan.needsInfo = true;
    }
}

// A whole-word line whose notesInfo has been answered, waiting for its test.
struct WordTest {
    qsizetype line;
    QString phrase;
    IdList notes; // its candidates
    int info;     // the notesInfo they were asked in
};

// Every waiting line's word test, each against exactly the records it would
// have asked for itself. Run on a worker: broad phrases gather thousands of
// candidates, and a regular expression over each of their texts, for every
// such line, would hold the window still.
QHash<qsizetype, IdList> runWordTests(const QList<WordTest>& tests, const QHash<int, QList<NoteText>>& answers,
                                      const QHash<int, IdList>& requested) {
    QHash<int, QHash<NoteId, NoteText>> byInfo;
    QHash<qsizetype, IdList> kept;
    for (const WordTest& test : tests) {
        auto records = byInfo.find(test.info);
        if (records == byInfo.end()) {
            // The answer is aligned with the ids sent; an unknown id answers {}.
            const QList<NoteText> all = answers.value(test.info);
            const IdList sent = requested.value(test.info);
            QHash<NoteId, NoteText> byId;
            for (qsizetype k = 0; k < sent.size() && k < all.size(); ++k)
                byId.insert(sent[k], all[k]);
            records = byInfo.insert(test.info, byId);
        }
        QList<NoteText> infos;
        infos.reserve(test.notes.size());
        for (NoteId n : test.notes) {
            const auto it = records->constFind(n);
            if (it != records->constEnd())
                infos.append(*it);
        }
        kept.insert(test.line, wholeWordNotes(test.phrase, infos));
    }
    return kept;
}

// The first line that one of its answers failed, or lines.size().
qsizetype firstFailedLine(const QList<LinePlan>& plans, const Asked& asked, std::exception_ptr* failure) {
    for (qsizetype i = 0; i < plans.size(); ++i) {
        for (int step : plans[i].steps()) {
            if (asked.failed(step)) {
                *failure = asked.failure(step);
                return i;
            }
        }
    }
    return plans.size();
}

Task<LineCards> lineByLine(AnkiConnectClient client, QStringList lines) {
    LineCards out;
    QHash<QString, IdList> known;
    for (const QString& line : lines) {
        const auto it = known.constFind(line);
        if (it != known.constEnd()) {
            out.cards.append(*it);
            continue;
        }
        IdList ids;
        try {
            ids = co_await findCardsForLine(client, line);
        } catch (...) {
            out.failure = std::current_exception();
        }
        if (out.failure)
            break;
        known.insert(line, ids);
        out.cards.append(ids);
    }
    co_return out;
}

} // namespace

Task<IdList> findCardsForLine(AnkiConnectClient client, QString line) {
    if (const std::optional<WholeWordSearch> wholeWord = parseWholeWordSearch(line))
        co_return co_await evaluateWholeWordSearch(client, wholeWord->deck, wholeWord->phrase);
    const QString prepared = prepareSearch(line);
    IdList ids = co_await client.findCards(prepared);
    if (ids.isEmpty()) {
        if (const std::optional<QString> narrower = narrowToDeckAndTag(prepared))
            ids = co_await client.findCards(*narrower);
    }
    co_return ids;
}

Task<LineCards> findCardsForLines(AnkiConnectClient client, QStringList lines) {
    LineCards out;
    if (lines.isEmpty())
        co_return out;

    Asked asked;
    QList<LinePlan> plans;
    plans.reserve(lines.size());
    for (const QString& line : lines) {
        LinePlan plan;
        plan.wholeWord = parseWholeWordSearch(line);
        if (plan.wholeWord) {
            plan.prepared = wholeWordCandidateSearch(*plan.wholeWord);
            plan.first = asked.findNotes(plan.prepared);
        } else {
            plan.prepared = prepareSearch(line);
            plan.first = asked.findCards(plan.prepared);
        }
        plans.append(plan);
    }

    // Waves until every line before the first failure is settled. Each wave
    // asks only for lines before the first line known to fail, as a search
    // line by line would never have sent anything after it.
    std::exception_ptr failure;
    qsizetype stop = plans.size();
    QHash<int, IdList> infoRequested; // per notesInfo asked: the ids sent
    for (;;) {
        if (asked.hasPending()) {
            const bool firstWave = asked.isFirstWave();
            const WaveAnswers wave = co_await sendWave(client, asked.pending(), firstWave);
            if (wave.refused) {
                LineCards oneByOne = co_await lineByLine(client, lines);
                co_return oneByOne;
            }
            asked.answered(wave.answers);
        }
        failure = nullptr;
        stop = firstFailedLine(plans, asked, &failure);

        QList<WordTest> tests;
        QHash<int, QList<NoteText>> answers;
        for (qsizetype i = 0; i < stop; ++i) {
            const LinePlan& plan = plans[i];
            if (plan.settled || !plan.wholeWord || plan.cards >= 0 || plan.info < 0)
                continue;
            tests.append({i, plan.wholeWord->phrase, plan.notes, plan.info});
            if (!answers.contains(plan.info))
                answers.insert(plan.info, asked.notes(plan.info));
        }
        QHash<qsizetype, IdList> kept;
        if (!tests.isEmpty()) {
            // Named first: g++ 12 mishandles a capturing lambda made inside co_await.
            auto testWords = [tests = std::move(tests), answers = std::move(answers),
                              requested = infoRequested] { return runWordTests(tests, answers, requested); };
            kept = co_await onWorkerThread(std::move(testWords));
        }

        bool unsettled = false;
        IdList infoNotes;
        QSet<NoteId> inInfo;
        QList<qsizetype> waitingForInfo;
        for (qsizetype i = 0; i < stop; ++i) {
            LinePlan& plan = plans[i];
            if (plan.settled)
                continue;
            advance(plan, asked, kept.value(i));
            if (plan.settled)
                continue;
            unsettled = true;
            if (plan.needsInfo && plan.info < 0) {
                waitingForInfo.append(i);
                for (NoteId n : plan.notes)
                    if (!inInfo.contains(n)) {
                        inInfo.insert(n);
                        infoNotes.append(n);
                    }
            }
        }
        if (!waitingForInfo.isEmpty()) {
            // One notesInfo for the candidates of every whole-word line.
            QStringList key;
            for (NoteId n : infoNotes)
                key.append(QString::number(n));
            const int info =
                asked.ask(QStringLiteral("notesInfo"),
                          QJsonObject{{QStringLiteral("notes"), AnkiConnectClient::idArray(infoNotes)}},
                          key.join(u','));
            infoRequested.insert(info, infoNotes);
            for (qsizetype i : waitingForInfo)
                plans[i].info = info;
        }
        if (!unsettled)
            break;
    }

    for (qsizetype i = 0; i < stop; ++i)
        out.cards.append(plans[i].result);
    out.failure = failure;
    // The answers may hold tens of MB of notesInfo records.
    releaseOnWorker(std::move(asked));
    co_return out;
}

} // namespace quillon
