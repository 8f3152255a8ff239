// Which tag vocabulary matching uses (the built-in list or the tags fetched
// from the user's own deck), and moving cards out of lecture subdecks.

#include "engine/RunEngine.h"

#include "anki/NoteTagsDecoding.h"
#include "async/Awaiters.h"
#include "engine/RunGuard.h"
#include "search/SearchEscaping.h"
#include "storage/SharedFile.h"

#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <memory>
#include <optional>

namespace quillon {

namespace {

class TagFileWriteError : public QuillonError {
public:
    explicit TagFileWriteError(QString reason)
        : reason_(std::move(reason)) {}
    QString description() const override {
        return QStringLiteral("the tag file could not be saved (") + reason_ + QStringLiteral(")");
    }

private:
    QString reason_;
};

QString counted(qsizetype n) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(qlonglong(n));
}

void writeTagFile(const QString& path, const QStringList& tags) {
    QByteArray content;
    for (const QString& tag : tags) {
        content += tag.toUtf8();
        content += '\n';
    }
    if (const QString reason = storage::saveAtomically(path, content); !reason.isEmpty())
        throw TagFileWriteError(reason);
}

} // namespace

QString RunEngine::unreadableTagFileMessage() {
    return QStringLiteral(
        "Your fetched tag file (custom_tags.txt) could not be read -- tag matching uses the built-in "
        "Velmar Step 1 tag set until you fetch the tags again or reset to the built-in set.");
}

void RunEngine::setIsUsingCustomTagSet(bool value) {
    if (isUsingCustomTagSet_ == value)
        return;
    isUsingCustomTagSet_ = value;
    emit isUsingCustomTagSetChanged();
}

void RunEngine::setActiveTagCount(int value) {
    if (activeTagCount_ == value)
        return;
    activeTagCount_ = value;
    emit activeTagCountChanged();
}

QStringList RunEngine::knownLectureTitles() const {
    QSet<QString> seen;
    QStringList titles;
    for (const RunRecord& record : history_)
        for (const QString& title : record.lectures)
            if (!seen.contains(title)) {
                seen.insert(title);
                titles.append(title);
            }
    std::sort(titles.begin(), titles.end(), [](const QString& a, const QString& b) { return a < b; });
    return titles;
}

void RunEngine::resetToBuiltInTags() {
    if (isRunning_)
        return;
    QFile::remove(customTagsURL());
    // The flag follows the rebuilt source, so a file that could not be
    // removed is not hidden behind "built-in".
    rebuildActiveTagSet();
    setStatusMessage(QStringLiteral("Reverted to the built-in Velmar Step 1 tag set."));
}

Task<void> RunEngine::fetchTagsFromAnki() {
    if (isRunning_)
        co_return;
    RunGuard guard(*this);
    lastError_.clear();
    const QString deck = destinationDeck_;
    setStatusMessage(QStringLiteral("Fetching tags from Anki..."));
    try {
        const IdList notes = co_await client_.findNotes(deckClause(deck));
        if (notes.isEmpty()) {
            setStatusMessage(QStringLiteral("No notes found in ") + deck +
                             QStringLiteral(" -- check the deck name in Settings and try again."));
            co_return;
        }

        // One notesInfo for a whole deck is a 100 MB answer that keeps Anki
        // busy for seconds; batches keep both programs responsive and give
        // the user something to watch.
        const qsizetype batch = std::max(1, config_.tagFetchBatchSize);
        // Each answer is decoded on a worker while the next request is out,
        // so Anki is kept busy and the decoding costs no time of its own. The
        // jobs run one after another (each is awaited before the next one
        // starts), so they share the tags gathered so far without a lock.
        auto gathered = std::make_shared<DistinctNoteTags>();
        std::optional<WorkerJob<qsizetype>> decoding;
        auto progress = [&](qsizetype done) {
            setStatusMessage(QStringLiteral("Fetching tags from Anki... ") + counted(done) +
                             QStringLiteral(" of ") + counted(notes.size()) + QStringLiteral(" notes"));
        };
        for (qsizetype from = 0; from < notes.size(); from += batch) {
            QByteArray answer = co_await client_.notesInfoAnswer(notes.mid(from, batch));
            if (decoding)
                progress(co_await *decoding);
            const qsizetype done = std::min(notes.size(), from + batch);
            // A short answer (an error from Anki is one) is read here and now,
            // so a failing batch stops the fetch before another request goes out.
            if (answer.size() <= 64 * 1024) {
                decoding.reset();
                gathered->addAnswer(answer);
                progress(done);
                continue;
            }
            auto decode = [answer = std::move(answer), gathered, done] {
                gathered->addAnswer(answer);
                return done;
            };
            decoding.emplace(std::move(decode));
        }
        if (decoding)
            progress(co_await *decoding);
        const QStringList distinct = gathered->take();

        QStringList kept;
        for (const QString& tag : distinct)
            if (tag.startsWith(QLatin1Char('#')))
                kept.append(tag);
        if (kept.isEmpty()) {
            setStatusMessage(QStringLiteral("No Velmar-style (\"#\"-prefixed) tags found on cards in ") +
                             deck + QStringLiteral(" -- keeping the current tag set."));
            co_return;
        }
        // Sorting, saving and indexing thousands of tags is work for workers;
        // the window stays responsive meanwhile. The file is written while
        // the pre-filter is built from the same lines it will hold, and
        // nothing is installed unless the file was saved.
        const qsizetype keptCount = kept.size();
        // (Each lambda is named before it is awaited: GCC 12 mishandles a
        // capturing lambda created inside a co_await expression.)
        auto sort = [kept = std::move(kept)]() mutable {
            std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) { return a < b; });
            return kept;
        };
        const QStringList sorted = co_await onWorkerThread(std::move(sort));
        auto save = [sorted, fetched = customTagsURL()] {
            writeTagFile(fetched, sorted);
            return true;
        };
        WorkerJob<bool> saving(std::move(save));
        const TagVersionScope scopeUsed = tagVersionScope_;
        auto index = [sorted, scope = scopeUsed] {
            return fetchedTagSource(sorted, scope);
        };
        ActiveTagSource source = co_await onWorkerThread(std::move(index));
        co_await saving;
        installTagSource(std::move(source));
        if (tagVersionScope_ != scopeUsed)
            rebuildActiveTagSet();
        const qsizetype ignored = distinct.size() - keptCount;
        const QString note = ignored == 0 ? QString()
                                          : QStringLiteral(" (") + QString::number(ignored) +
                                                QStringLiteral(" non-Velmar-style tag(s) ignored)");
        setStatusMessage(QStringLiteral("Fetched ") + QString::number(keptCount) +
                         QStringLiteral(" tag(s) used in ") + deck + note +
                         QStringLiteral(" -- tag matching now uses your own collection."));
    } catch (const QuillonError& e) {
        failWith(QStringLiteral("Could not fetch tags from Anki: ") + e.description());
    }
}

Task<void> RunEngine::moveSubdeckCardsBack(QString name) {
    if (isRunning_)
        co_return;
    name = name.trimmed();
    if (name.isEmpty())
        co_return;
    RunGuard guard(*this);
    lastError_.clear();
    const QString deck = destinationDeck_;
    const QString quotedName = QLatin1Char('"') + name + QLatin1Char('"');
    setStatusMessage(QStringLiteral("Looking for subdecks matching ") + quotedName + QStringLiteral("..."));
    try {
        const QStringList decks = co_await client_.deckNames();
        const QString prefix = deck + QStringLiteral("::");
        QString needle = name;
        needle.replace(QStringLiteral("::"), QStringLiteral("-"));
        QStringList matching;
        for (const QString& candidate : decks)
            if (candidate.startsWith(prefix) &&
                candidate.mid(prefix.size()).split(QStringLiteral("::")).contains(needle))
                matching.append(candidate);
        if (matching.isEmpty()) {
            setStatusMessage(QStringLiteral("No subdecks found matching ") + quotedName +
                             QStringLiteral(" under ") + deck + QStringLiteral("."));
            co_return;
        }

        QStringList clauses;
        for (const QString& subdeck : matching)
            clauses.append(deckClause(subdeck));
        const IdList cards = co_await client_.findCards(
            QLatin1Char('(') + clauses.join(QStringLiteral(" or ")) + QLatin1Char(')'));
        if (cards.isEmpty()) {
            setStatusMessage(QStringLiteral("Found ") + QString::number(matching.size()) +
                             QStringLiteral(" matching subdeck(s), but they're already empty."));
            co_return;
        }
        co_await client_.changeDeck(cards, deck);
        setStatusMessage(QStringLiteral("Moved ") + QString::number(cards.size()) +
                         QStringLiteral(" card(s) from ") + QString::number(matching.size()) +
                         QStringLiteral(" subdeck(s) back to ") + deck +
                         QStringLiteral(". The now-empty subdeck(s) are safe to delete in Anki."));
    } catch (const QuillonError& e) {
        failWith(QStringLiteral("Could not move cards back: ") + e.description());
    }
}

void RunEngine::startFetchTags(QObject* context, std::function<void()> done) {
    scope_->spawn(
        fetchTagsFromAnki(), context ? context : this, done ? std::move(done) : [] {});
}

void RunEngine::startMoveSubdeckCardsBack(QString name, QObject* context, std::function<void()> done) {
    scope_->spawn(
        moveSubdeckCardsBack(std::move(name)), context ? context : this, done ? std::move(done) : [] {});
}

} // namespace quillon
