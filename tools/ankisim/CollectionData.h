#pragma once

// The collection's storage and the indexes the search uses. Internal.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ankisim::detail {

inline constexpr qint64 defaultDeckId = 1;

struct ModelRec {
    qint64 id = 0;
    QString name;
    QStringList fields;
};

struct DeckRec {
    qint64 id = 0;
    QString name;   // "::"-separated, normalised
    QString native; // U+001F-separated, as Anki stores it
    bool filtered = false;
};

struct NoteRec {
    qint64 id = 0;
    int model = -1;
    QStringList fields; // NFC
    QStringList tags;
    qint64 mod = 0;
    QList<qint64> cards; // by ordinal

    // Search caches.
    QString flds;                // fields joined by U+001F
    QByteArray fldsFold;         // the same in UTF-8, A-Z folded
    QList<qsizetype> fieldStart; // offset of each field in fldsFold, plus fldsFold.size() + 1
    QString sfld;                // sort field without HTML
    QByteArray sfldFold;         // UTF-8, A-Z folded
    bool sfldInFlds = false;     // the sort field is the raw first field, so inside flds
    QList<int> tagIds;

    // Fields first..last-1 of fldsFold, with their separators.
    QByteArrayView foldedSpan(int first, int last) const {
        return QByteArrayView(fldsFold).sliced(fieldStart[first], fieldStart[last] - 1 - fieldStart[first]);
    }
};

struct CardRec {
    qint64 id = 0;
    qint64 noteId = 0;
    int ord = 0;
    qint64 deckId = defaultDeckId;
    qint64 homeDeckId = 0;
    bool suspended = false;
};

// Every card with its note, by card id: what a search without an index
// walks. Rebuilt after changes; a copy starts empty (it points into its
// own collection).
struct ScanList {
    ScanList() = default;
    ScanList(const ScanList&) {}
    ScanList& operator=(const ScanList&) {
        entries.clear();
        valid = false;
        return *this;
    }
    std::vector<std::pair<const struct CardRec*, const struct NoteRec*>> entries;
    // Every note's folded text in one buffer (fields, then the sort field when
    // it is not one of them, each followed by a NUL), so that a phrase is
    // looked for once over the collection instead of once per note.
    QByteArray corpus;
    std::vector<qsizetype> corpusStarts;
    std::vector<const struct NoteRec*> corpusNotes;
    bool valid = false;
};

struct CollectionData {
    QList<ModelRec> models;
    QHash<QString, int> modelByName;

    std::map<qint64, DeckRec> decks;
    QHash<QString, qint64> deckByFoldedNative;
    QHash<QString, qint64> deckByGivenName; // names as callers spelled them, for speed
    qint64 nextDeckId = 1500000000000;

    std::unordered_map<qint64, NoteRec> notes;
    std::map<qint64, CardRec> cards;

    QHash<qint64, QSet<qint64>> cardsByDeck; // current deck -> cards
    QHash<qint64, QSet<qint64>> cardsByHome; // home deck of filtered cards -> cards

    QStringList tagNames; // by tag id, in the case first registered
    QHash<QString, int> tagByFolded;
    std::map<QString, int> tagsInOrder; // case-folded name -> tag id, for prefix lookups
    QHash<QString, int> tagByGivenName;
    QList<QSet<qint64>> notesByTag;

    mutable ScanList scan;
    const std::vector<std::pair<const CardRec*, const NoteRec*>>& scanList() const {
        if (!scan.valid) {
            scan.entries.clear();
            scan.entries.reserve(cards.size());
            for (const auto& [id, c] : cards) {
                if (const NoteRec* n = note(c.noteId))
                    scan.entries.emplace_back(&c, n);
            }
            scan.corpus.clear();
            scan.corpusStarts.clear();
            scan.corpusNotes.clear();
            for (const auto& [id, n] : notes) {
                scan.corpusStarts.push_back(scan.corpus.size());
                scan.corpusNotes.push_back(&n);
                scan.corpus += n.fldsFold;
                scan.corpus += '\0';
                if (!n.sfldInFlds) {
                    scan.corpus += n.sfldFold;
                    scan.corpus += '\0';
                }
            }
            scan.valid = true;
        }
        return scan.entries;
    }

    const DeckRec* deck(qint64 id) const {
        const auto it = decks.find(id);
        return it == decks.end() ? nullptr : &it->second;
    }
    const NoteRec* note(qint64 id) const {
        const auto it = notes.find(id);
        return it == notes.end() ? nullptr : &it->second;
    }
    const CardRec* card(qint64 id) const {
        const auto it = cards.find(id);
        return it == cards.end() ? nullptr : &it->second;
    }
};

} // namespace ankisim::detail
