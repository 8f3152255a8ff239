#pragma once

// A simulated Anki collection: note types, notes, cards and decks, searchable
// with Anki's search syntax and semantics. Used in-process by tests and behind
// the simulated AnkiConnect server.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace ankisim {

namespace detail {
struct CollectionData;
}

struct Card {
    qint64 id = 0;
    qint64 noteId = 0;
    int ord = 0;
    QString deck;
    bool suspended = false;
    // Set while the card sits in a filtered deck: the deck it came from.
    QString homeDeck;
};

struct Note {
    qint64 id = 0;
    QString model;
    QStringList fieldNames;
    QStringList fieldValues; // raw HTML, in field order
    QStringList tags;        // as stored: de-duplicated, sorted case-insensitively
    qint64 mod = 0;          // seconds since the epoch
    QList<qint64> cards;     // by ordinal

    QString field(const QString& name) const { return fieldValues.value(fieldNames.indexOf(name)); }
};

// A search Anki refuses. message() is the English text Anki shows, e.g.
// "Invalid search: an opening bracket `(` was found, …".
class SearchError : public std::exception {
public:
    explicit SearchError(QString message);
    QString message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

class Collection {
public:
    Collection();
    ~Collection();
    Collection(const Collection& other);
    Collection& operator=(const Collection& other);
    Collection(Collection&& other) noexcept;
    Collection& operator=(Collection&& other) noexcept;

    // The collection file format (ids are 64-bit integers):
    // {"models": {"Basic": ["Front", "Back"]}, "decks": ["A", "A::B"], "filteredDecks": ["F"],
    //  "notes": [{"id": 1, "model": "Basic", "fields": {"Front": "…"}, "tags": ["t"], "mod": 1700000000,
    //             "cards": [{"id": 2, "deck": "A", "suspended": true, "ord": 0, "homeDeck": "A::B"}]}]}
    // "filteredDecks", "mod", "ord" and "homeDeck" are optional. Throws std::runtime_error.
    static Collection fromJson(const QByteArray& json);
    static Collection load(const QString& path);
    QByteArray toJson() const;
    bool save(const QString& path) const; // atomic

    // Adds or replaces a note type; the sort field is the first field.
    // Throws std::invalid_argument when notes use a note type being changed.
    void addModel(const QString& name, const QStringList& fieldNames);
    QStringList modelNames() const;
    QStringList modelFields(const QString& name) const;

    // Creates the deck and its missing parents, matching existing decks
    // case-insensitively the way Anki does; returns the deck's id.
    qint64 addDeck(const QString& name);
    qint64 addFilteredDeck(const QString& name);
    std::optional<qint64> deckId(const QString& name) const;

    // One card per entry of `cards` (its id, deck, suspended flag and home
    // deck; ordinals are the positions in the list unless some entry has a
    // non-zero ord). Missing fields are empty; the note's mod time is its id
    // in seconds. Throws std::invalid_argument on an unknown note type or
    // field, or an id already taken.
    void addNote(qint64 noteId, const QString& model, const QMap<QString, QString>& fields,
                 const QStringList& tags, const QList<Card>& cards);
    void setNoteMod(qint64 noteId, qint64 modSeconds);
    // A card deleted in Anki; a note left without cards goes with it.
    void removeCard(qint64 cardId);

    // Ascending ids. Throw SearchError when the query does not parse.
    QList<qint64> findCards(const QString& query) const;
    QList<qint64> findNotes(const QString& query) const; // a note matches when any of its cards does

    bool hasCard(qint64 cardId) const;
    std::optional<Card> card(qint64 cardId) const;
    std::optional<Note> note(qint64 noteId) const;
    bool isSuspended(qint64 cardId) const;
    QString deckOf(qint64 cardId) const; // current deck (the filtered deck while in one)
    void setSuspended(qint64 cardId, bool suspended);
    // Moves the card (out of a filtered deck too), creating the deck if needed.
    void setDeck(qint64 cardId, const QString& deck);
    // Puts the card into a filtered deck, remembering its home deck.
    void moveToFilteredDeck(qint64 cardId, const QString& filteredDeck);

    QStringList deckNames() const; // AnkiConnect's order, "Default" included
    QList<qint64> cardIds() const;
    QList<qint64> noteIds() const;
    int noteCount() const;
    int cardCount() const;

    // For the server; not part of the testing surface.
    detail::CollectionData& data() { return *d_; }
    const detail::CollectionData& data() const { return *d_; }

private:
    std::unique_ptr<detail::CollectionData> d_;
};

} // namespace ankisim
