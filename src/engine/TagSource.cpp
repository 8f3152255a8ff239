// Which tag vocabulary matching uses (the built-in list or the tags fetched
// from the user's own deck), and moving cards out of lecture subdecks.

#include "engine/RunEngine.h"

#include "async/Awaiters.h"
#include "engine/RunGuard.h"
#include "search/SearchEscaping.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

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
    // Unbuffered, so that a write the disk cut short shows in its count:
    // a buffered QSaveFile commits a truncated file when the disk fills up.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TagFileWriteError(file.errorString());
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TagFileWriteError(reason);
    }
    if (!file.commit())
        throw TagFileWriteError(file.errorString());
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
        QSet<QString> seen;
        QStringList distinct;
        for (qsizetype from = 0; from < notes.size(); from += batch) {
            QStringList tags = co_await client_.noteTags(notes.mid(from, batch));
            for (QString& tag : tags)
                if (!seen.contains(tag)) {
                    seen.insert(tag);
                    distinct.append(std::move(tag));
                }
            const qsizetype done = std::min(notes.size(), from + batch);
            setStatusMessage(QStringLiteral("Fetching tags from Anki... ") + counted(done) +
                             QStringLiteral(" of ") + counted(notes.size()) + QStringLiteral(" notes"));
        }

        QStringList kept;
        for (const QString& tag : distinct)
            if (tag.startsWith(QLatin1Char('#')))
                kept.append(tag);
        if (kept.isEmpty()) {
            setStatusMessage(QStringLiteral("No Velmar-style (\"#\"-prefixed) tags found on cards in ") +
                             deck + QStringLiteral(" -- keeping the current tag set."));
            co_return;
        }
        // Sorting, saving and indexing thousands of tags is work for a
        // worker; the window stays responsive meanwhile.
        const qsizetype keptCount = kept.size();
        auto saveAndLoad = [kept = std::move(kept), fetched = customTagsURL(),
                            builtIn = config_.builtInTagsFile, scope = tagVersionScope_]() mutable {
            std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) { return a < b; });
            writeTagFile(fetched, kept);
            return loadTagSource(fetched, builtIn, scope);
        };
        const TagVersionScope scopeUsed = tagVersionScope_;
        ActiveTagSource source = co_await onWorkerThread(std::move(saveAndLoad));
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
