/*
 * Holds an in-memory collection of note types, decks, notes, cards and tags in a CollectionData
 * behind a pointer. It keeps several lookup maps in step through the helpers here. fromJson and
 * load build one by adding note types, decks, filtered decks and then notes; toJson and save write
 * the same shape back. Deck and tag names are matched by case folding, and the first spelling seen
 * is the one stored. Changes to the card set clear d.scan.valid, and searches go to
 * detail::searchCards and detail::searchNotes. Copies duplicate all the data, while moves leave
 * the source as a fresh collection holding only Default.
 */
#include "ankisim/Collection.h"

#include "ankisim/CollectionData.h"
#include "ankisim/Search.h"
#include "ankisim/TextUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace ankisim {

using detail::CardRec;
using detail::CollectionData;
using detail::DeckRec;
using detail::NoteRec;

// The UTF-8 bytes are made once, at construction, and stored next to the message.
SearchError::SearchError(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8()) {}

namespace {

// Every case-insensitive key for decks, tags and deck ordering goes through this one function, so
// they all agree.
QString foldKey(const QString& s) {
    return s.toCaseFolded();
}

// Every collection starts with Default under detail::defaultDeckId. It goes only into the folded
// map, so the first addDeck("Default") reaches it through the component walk.
void newData(std::unique_ptr<CollectionData>& d) {
    d = std::make_unique<CollectionData>();
    DeckRec def;
    def.id = detail::defaultDeckId;
    def.name = def.native = QStringLiteral("Default");
    d->decks.emplace(def.id, def);
    d->deckByFoldedNative.insert(foldKey(def.native), def.id);
}

// Regular decks first try the cache of exact given names, checking that the cached deck still
// exists. Filtered decks always walk, so the flag below is set. The walk looks up each prefix of
// the components by folded stored name. A match keeps its stored spelling for the deeper levels,
// and each missing level is created.
qint64 ensureDeck(CollectionData& d, const QString& name, bool filtered) {
    if (!filtered) {
        const auto known = d.deckByGivenName.constFind(name);
        if (known != d.deckByGivenName.constEnd() && d.decks.count(known.value()))
            return known.value();
    }
    const QStringList comps = text::deckComponents(name);
    QString native;
    qint64 id = 0;
    for (qsizetype i = 0; i < comps.size(); ++i) {
        // For example, components A then b, with a deck a already stored: A matches a, so the new
        // child is stored as a, the separator and b, and named a::b.
        const QString candidate = native.isEmpty() ? comps[i] : native + text::fieldSeparator + comps[i];
        const auto found = d.deckByFoldedNative.constFind(foldKey(candidate));
        if (found != d.deckByFoldedNative.constEnd()) {
            id = found.value();
            native = d.decks.at(id).native;
        } else {
            DeckRec deck;
            deck.id = d.nextDeckId++;
            deck.native = candidate;
            deck.name = QString(candidate).replace(text::fieldSeparator, QStringLiteral("::"));
            d.decks.emplace(deck.id, deck);
            d.deckByFoldedNative.insert(foldKey(candidate), deck.id);
            id = deck.id;
            native = candidate;
        }
    }
    // Only the last level is marked filtered; parent decks created on the way stay regular.
    if (filtered)
        d.decks.at(id).filtered = true;
    // Later calls with exactly the same text skip the walk.
    d.deckByGivenName.insert(name, id);
    return id;
}

QString deckName(const CollectionData& d, qint64 id) {
    const DeckRec* deck = d.deck(id);
    // Gives an empty string for an id with no deck.
    return deck ? deck->name : QString();
}

// Lookup goes exact text first, then folded text, then creates a new tag. A folded match caches
// the new spelling but keeps the first one stored. A new tag's id is its index into tagNames, and
// notesByTag grows with it so the two stay the same length.
int registerTag(CollectionData& d, const QString& tag) {
    const auto known = d.tagByGivenName.constFind(tag);
    if (known != d.tagByGivenName.constEnd())
        return known.value();
    const QString key = foldKey(tag);
    const auto it = d.tagByFolded.constFind(key);
    if (it != d.tagByFolded.constEnd()) {
        d.tagByGivenName.insert(tag, it.value());
        return it.value();
    }
    const int id = int(d.tagNames.size());
    d.tagNames.append(tag);
    d.tagByFolded.insert(key, id);
    d.tagsInOrder.emplace(key, id);
    d.tagByGivenName.insert(tag, id);
    d.notesByTag.append(QSet<qint64>());
    return id;
}

// De-duplicated case-insensitively, in the case of a tag already known,
// sorted case-insensitively: what Anki stores.
QStringList canonicalTags(CollectionData& d, const QStringList& tags, QList<int>* ids) {
    QList<std::pair<QString, int>> found; // folded name, tag id
    for (const QString& tag : tags) {
        // Each entry is NFC-normalized, and whitespace splits it into several tags, so "a b" adds
        // two.
        const QString normalized = text::nfc(tag);
        const bool hasSpace =
            std::any_of(normalized.begin(), normalized.end(), [](QChar c) { return c.isSpace(); });
        const QStringList parts =
            hasSpace ? normalized.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                     : QStringList{normalized};
        for (const QString& part : parts) {
            if (part.isEmpty())
                continue;
            const int id = registerTag(d, part);
            // Deduplicated by tag id, so "Foo" and "foo" keep only the first-registered spelling.
            if (std::none_of(found.begin(), found.end(), [id](const auto& f) { return f.second == id; }))
                found.append({foldKey(d.tagNames[id]), id});
        }
    }
    // Pairs sort by folded name, then by id; *ids is replaced with the ids in that order.
    std::sort(found.begin(), found.end());
    QStringList out;
    ids->clear();
    for (const auto& [folded, id] : found) {
        out.append(d.tagNames[id]);
        ids->append(id);
    }
    return out;
}

// flds joins the fields with the separator. fieldStart holds each field's start as a UTF-8 byte
// offset plus one final entry past the end. For fields "ab" and "é", the starts are 0 and 3, and
// the last entry is 6.
void computeCaches(NoteRec& n) {
    n.flds = n.fields.join(text::fieldSeparator);
    n.fldsFold = text::asciiFold(n.flds).toUtf8();
    n.fieldStart.clear();
    qsizetype offset = 0;
    for (const QString& f : n.fields) {
        n.fieldStart.append(offset);
        offset += text::utf8Length(f) + 1;
    }
    n.fieldStart.append(offset);
    // The sort field is the first field with HTML removed; sfldInFlds records whether the
    // stripping left it unchanged.
    n.sfld = text::stripHtmlPreservingMediaFilenames(n.fields.value(0));
    n.sfldFold = text::asciiFold(n.sfld).toUtf8();
    n.sfldInFlds = n.sfld == n.fields.value(0);
}

void indexCard(CollectionData& d, const CardRec& c) {
    // homeDeckId 0 means the card has no home deck, so such cards are not listed in cardsByHome.
    d.cardsByDeck[c.deckId].insert(c.id);
    if (c.homeDeckId != 0)
        d.cardsByHome[c.homeDeckId].insert(c.id);
}

void unindexCard(CollectionData& d, const CardRec& c) {
    d.cardsByDeck[c.deckId].remove(c.id);
    if (c.homeDeckId != 0)
        d.cardsByHome[c.homeDeckId].remove(c.id);
}

qint64 jsonId(const QJsonValue& v, const char* what) {
    // Only checks that the value is a JSON number before converting it.
    if (!v.isDouble())
        throw std::runtime_error(std::string("collection file: ") + what + " must be an integer");
    return v.toInteger();
}

} // namespace

Collection::Collection() {
    newData(d_);
}
Collection::~Collection() = default;
Collection::Collection(const Collection& other)
    : d_(std::make_unique<CollectionData>(*other.d_)) {}
// Copy assignment replaces the data with a full copy of the other collection's.
Collection& Collection::operator=(const Collection& other) {
    if (this != &other)
        d_ = std::make_unique<CollectionData>(*other.d_);
    return *this;
}
Collection::Collection(Collection&& other) noexcept
    : d_(std::move(other.d_)) {
    // The moved-from object gets fresh data with Default, so it can still be used.
    newData(other.d_);
}
Collection& Collection::operator=(Collection&& other) noexcept {
    if (this != &other) {
        d_ = std::move(other.d_);
        newData(other.d_);
    }
    return *this;
}

Collection Collection::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("collection file: " + error.errorString().toStdString() + " at offset " +
                                 std::to_string(error.offset));
    if (!doc.isObject())
        throw std::runtime_error("collection file: not a JSON object");
    const QJsonObject root = doc.object();

    // Note types come first because addNote needs them; listed decks come next, so they exist even
    // with no cards in them.
    Collection col;
    const QJsonObject models = root.value(QLatin1String("models")).toObject();
    for (auto it = models.begin(); it != models.end(); ++it) {
        QStringList fields;
        for (const QJsonValue& f : it.value().toArray())
            fields.append(f.toString());
        // A note type without fields is rejected, because computeCaches takes the sort field from
        // field 0.
        if (fields.isEmpty())
            throw std::runtime_error("collection file: note type " + it.key().toStdString() +
                                     " has no fields");
        col.addModel(it.key(), fields);
    }
    for (const QJsonValue& deck : root.value(QLatin1String("decks")).toArray())
        col.addDeck(deck.toString());
    for (const QJsonValue& deck : root.value(QLatin1String("filteredDecks")).toArray())
        col.addFilteredDeck(deck.toString());

    for (const QJsonValue& value : root.value(QLatin1String("notes")).toArray()) {
        const QJsonObject n = value.toObject();
        const qint64 noteId = jsonId(n.value(QLatin1String("id")), "a note id");
        QMap<QString, QString> fields;
        const QJsonObject f = n.value(QLatin1String("fields")).toObject();
        for (auto it = f.begin(); it != f.end(); ++it)
            fields.insert(it.key(), it.value().toString());
        QStringList tags;
        for (const QJsonValue& t : n.value(QLatin1String("tags")).toArray())
            tags.append(t.toString());
        QList<Card> cards;
        for (const QJsonValue& cv : n.value(QLatin1String("cards")).toArray()) {
            const QJsonObject c = cv.toObject();
            Card card;
            card.id = jsonId(c.value(QLatin1String("id")), "a card id");
            card.noteId = noteId;
            card.deck = c.value(QLatin1String("deck")).toString();
            card.suspended = c.value(QLatin1String("suspended")).toBool();
            card.homeDeck = c.value(QLatin1String("homeDeck")).toString();
            card.ord =
                c.contains(QLatin1String("ord")) ? c.value(QLatin1String("ord")).toInt() : int(cards.size());
            cards.append(card);
        }
        try {
            col.addNote(noteId, n.value(QLatin1String("model")).toString(), fields, tags, cards);
        } catch (const std::invalid_argument& e) {
            // addNote's invalid_argument is rethrown with the file prefix, like the other load
            // errors.
            throw std::runtime_error(std::string("collection file: ") + e.what());
        }
        // Applied after addNote, which sets mod to the note id divided by 1000.
        if (n.contains(QLatin1String("mod")))
            col.setNoteMod(noteId, n.value(QLatin1String("mod")).toInteger());
    }
    return col;
}

Collection Collection::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return fromJson(file.readAll());
}

QByteArray Collection::toJson() const {
    QJsonObject models;
    for (const detail::ModelRec& m : d_->models)
        models.insert(m.name, QJsonArray::fromStringList(m.fields));
    QJsonArray decks;
    QJsonArray filtered;
    // deckNames fixes the order; each name goes to the filtered or regular list by the deck's
    // flag.
    for (const QString& name : deckNames()) {
        const DeckRec* deck = d_->deck(*deckId(name));
        (deck->filtered ? filtered : decks).append(name);
    }
    std::vector<qint64> ids;
    ids.reserve(d_->notes.size());
    for (const auto& [id, note] : d_->notes)
        ids.push_back(id);
    // Notes are written in ascending id order, whatever the container's order.
    std::sort(ids.begin(), ids.end());
    QJsonArray notes;
    for (qint64 id : ids) {
        const NoteRec& n = d_->notes.at(id);
        const detail::ModelRec& model = d_->models[n.model];
        QJsonObject fields;
        // Fields are written in the note type's order, under its field names.
        for (int i = 0; i < model.fields.size(); ++i)
            fields.insert(model.fields[i], n.fields.value(i));
        QJsonArray cards;
        for (qint64 cid : n.cards) {
            const CardRec& c = d_->cards.at(cid);
            QJsonObject card{{QStringLiteral("id"), c.id},
                             {QStringLiteral("deck"), deckName(*d_, c.deckId)},
                             {QStringLiteral("suspended"), c.suspended},
                             {QStringLiteral("ord"), c.ord}};
            // homeDeck is written only for cards that have one.
            if (c.homeDeckId != 0)
                card.insert(QStringLiteral("homeDeck"), deckName(*d_, c.homeDeckId));
            cards.append(card);
        }
        notes.append(QJsonObject{{QStringLiteral("id"), n.id},
                                 {QStringLiteral("model"), model.name},
                                 {QStringLiteral("fields"), fields},
                                 {QStringLiteral("tags"), QJsonArray::fromStringList(n.tags)},
                                 {QStringLiteral("mod"), n.mod},
                                 {QStringLiteral("cards"), cards}});
    }
    QJsonObject root{{QStringLiteral("models"), models},
                     {QStringLiteral("decks"), decks},
                     {QStringLiteral("notes"), notes}};
    // filteredDecks is left out when empty, matching what fromJson accepts as absent.
    if (!filtered.isEmpty())
        root.insert(QStringLiteral("filteredDecks"), filtered);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool Collection::save(const QString& path) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file in place; false means open or commit failed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(toJson());
    return file.commit();
}

void Collection::addModel(const QString& name, const QStringList& fieldNames) {
    const auto it = d_->modelByName.constFind(name);
    if (it == d_->modelByName.constEnd()) {
        detail::ModelRec m;
        // A new type's id is a fixed base plus its index in models.
        m.id = 1400000000000 + d_->models.size();
        m.name = name;
        m.fields = fieldNames;
        d_->modelByName.insert(name, int(d_->models.size()));
        d_->models.append(m);
        return;
    }
    detail::ModelRec& m = d_->models[it.value()];
    // Re-adding with the same field names does nothing; different names are accepted only while no
    // note uses the type.
    if (m.fields == fieldNames)
        return;
    const int index = it.value();
    for (const auto& [id, note] : d_->notes) {
        if (note.model == index)
            throw std::invalid_argument("note type " + name.toStdString() + " is in use");
    }
    m.fields = fieldNames;
}

QStringList Collection::modelNames() const {
    QStringList names;
    for (const detail::ModelRec& m : d_->models)
        names.append(m.name);
    return names;
}

QStringList Collection::modelFields(const QString& name) const {
    // An unknown name gives an empty list.
    const int index = d_->modelByName.value(name, -1);
    return index < 0 ? QStringList() : d_->models[index].fields;
}

qint64 Collection::addDeck(const QString& name) {
    return ensureDeck(*d_, name, false);
}

qint64 Collection::addFilteredDeck(const QString& name) {
    return ensureDeck(*d_, name, true);
}

std::optional<qint64> Collection::deckId(const QString& name) const {
    // Normalizes the name as ensureDeck stores it and looks it up case-insensitively; it never
    // creates a deck and ignores the given-name cache.
    const QString native = text::deckComponents(name).join(text::fieldSeparator);
    const auto it = d_->deckByFoldedNative.constFind(foldKey(native));
    if (it == d_->deckByFoldedNative.constEnd())
        return std::nullopt;
    return it.value();
}

void Collection::addNote(qint64 noteId, const QString& model, const QMap<QString, QString>& fields,
                         const QStringList& tags, const QList<Card>& cards) {
    CollectionData& d = *d_;
    // Every check that can throw runs before canonicalTags or ensureDeck, so a rejected note adds
    // no tags and no decks.
    if (d.notes.count(noteId))
        throw std::invalid_argument("note id " + std::to_string(noteId) + " is taken");
    const int modelIndex = d.modelByName.value(model, -1);
    if (modelIndex < 0)
        throw std::invalid_argument("unknown note type " + model.toStdString());
    const QStringList& names = d.models[modelIndex].fields;

    NoteRec note;
    note.id = noteId;
    note.model = modelIndex;
    // Default modification time in seconds, e.g. note id 1700000000123 gives 1700000000.
    note.mod = noteId / 1000;
    for (qsizetype i = 0; i < names.size(); ++i)
        note.fields.append(QString());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const qsizetype index = names.indexOf(it.key());
        if (index < 0) {
            throw std::invalid_argument("note " + std::to_string(noteId) + ": note type " +
                                        model.toStdString() + " has no field " + it.key().toStdString());
        }
        note.fields[index] = text::nfc(it.value());
    }

    QSet<qint64> newIds;
    for (const Card& c : cards) {
        // Ids must be new both to the collection and within this call.
        if (d.cards.count(c.id) || newIds.contains(c.id))
            throw std::invalid_argument("card id " + std::to_string(c.id) + " is taken");
        newIds.insert(c.id);
    }

    note.tags = canonicalTags(d, tags, &note.tagIds);
    computeCaches(note);

    // If every card has ord 0, ords become list positions, so three such cards get 0, 1 and 2.
    const bool positional = std::all_of(cards.begin(), cards.end(), [](const Card& c) { return c.ord == 0; });
    QList<CardRec> recs;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Card& c = cards[i];
        CardRec rec;
        rec.id = c.id;
        rec.noteId = noteId;
        rec.ord = positional ? int(i) : c.ord;
        // Cards with no deck go to Default.
        rec.deckId = ensureDeck(d, c.deck.isEmpty() ? QStringLiteral("Default") : c.deck, false);
        rec.homeDeckId = c.homeDeck.isEmpty() ? 0 : ensureDeck(d, c.homeDeck, false);
        rec.suspended = c.suspended;
        recs.append(rec);
    }
    // A stable sort keeps the given order among cards with equal ords.
    std::stable_sort(recs.begin(), recs.end(),
                     [](const CardRec& a, const CardRec& b) { return a.ord < b.ord; });
    for (const CardRec& rec : recs) {
        note.cards.append(rec.id);
        d.cards.emplace(rec.id, rec);
        indexCard(d, rec);
    }
    for (int t : note.tagIds)
        d.notesByTag[t].insert(noteId);
    d.notes.emplace(noteId, std::move(note));
    // Marks the search scan as stale, so searches do not use data from before this note.
    d.scan.valid = false;
}

void Collection::setNoteMod(qint64 noteId, qint64 modSeconds) {
    const auto it = d_->notes.find(noteId);
    if (it != d_->notes.end())
        it->second.mod = modSeconds;
}

void Collection::removeCard(qint64 cardId) {
    CollectionData& d = *d_;
    const auto it = d.cards.find(cardId);
    if (it == d.cards.end())
        return;
    // Copied, because erase invalidates the reference that the index cleanup would need.
    const CardRec card = it->second;
    unindexCard(d, card);
    d.cards.erase(it);
    d.scan.valid = false;
    const auto noteIt = d.notes.find(card.noteId);
    if (noteIt == d.notes.end())
        return;
    NoteRec& note = noteIt->second;
    note.cards.removeOne(cardId);
    // A note whose last card goes is removed with its tag index entries; the tag names themselves
    // stay registered.
    if (note.cards.isEmpty()) {
        for (int t : note.tagIds)
            d.notesByTag[t].remove(note.id);
        d.notes.erase(noteIt);
    }
}

QList<qint64> Collection::findCards(const QString& query) const {
    return detail::searchCards(*d_, query);
}

QList<qint64> Collection::findNotes(const QString& query) const {
    return detail::searchNotes(*d_, query);
}

bool Collection::hasCard(qint64 cardId) const {
    return d_->cards.count(cardId) > 0;
}

std::optional<Card> Collection::card(qint64 cardId) const {
    const CardRec* c = d_->card(cardId);
    if (!c)
        return std::nullopt;
    Card card;
    card.id = c->id;
    card.noteId = c->noteId;
    card.ord = c->ord;
    card.deck = deckName(*d_, c->deckId);
    card.suspended = c->suspended;
    if (c->homeDeckId != 0)
        card.homeDeck = deckName(*d_, c->homeDeckId);
    return card;
}

std::optional<Note> Collection::note(qint64 noteId) const {
    const NoteRec* n = d_->note(noteId);
    if (!n)
        return std::nullopt;
    Note note;
    note.id = n->id;
    note.model = d_->models[n->model].name;
    note.fieldNames = d_->models[n->model].fields;
    note.fieldValues = n->fields;
    note.tags = n->tags;
    note.mod = n->mod;
    note.cards = n->cards;
    return note;
}

bool Collection::isSuspended(qint64 cardId) const {
    const CardRec* c = d_->card(cardId);
    // An unknown card counts as not suspended.
    return c && c->suspended;
}

QString Collection::deckOf(qint64 cardId) const {
    const CardRec* c = d_->card(cardId);
    return c ? deckName(*d_, c->deckId) : QString();
}

void Collection::setSuspended(qint64 cardId, bool suspended) {
    const auto it = d_->cards.find(cardId);
    if (it != d_->cards.end())
        it->second.suspended = suspended;
}

void Collection::setDeck(qint64 cardId, const QString& deck) {
    const auto it = d_->cards.find(cardId);
    if (it == d_->cards.end())
        return;
    // addDeck creates the target if needed. Clearing homeDeckId takes the card out of any filtered
    // deck for good.
    const qint64 target = addDeck(deck);
    unindexCard(*d_, it->second);
    it->second.deckId = target;
    it->second.homeDeckId = 0;
    indexCard(*d_, it->second);
}

void Collection::moveToFilteredDeck(qint64 cardId, const QString& filteredDeck) {
    const auto it = d_->cards.find(cardId);
    if (it == d_->cards.end())
        return;
    const qint64 target = addFilteredDeck(filteredDeck);
    CardRec& c = it->second;
    unindexCard(*d_, c);
    // The home deck is recorded only on the first move, so moving between filtered decks keeps the
    // original home.
    if (c.homeDeckId == 0)
        c.homeDeckId = c.deckId;
    c.deckId = target;
    indexCard(*d_, c);
}

QStringList Collection::deckNames() const {
    QList<const DeckRec*> decks;
    for (const auto& [id, deck] : d_->decks)
        decks.append(&deck);
    // Stored names (U+001F between levels) in case-insensitive order, so a
    // deck's children come before a sibling that shares its prefix.
    std::sort(decks.begin(), decks.end(), [](const DeckRec* a, const DeckRec* b) {
        // toUcs4 compares by code point instead of UTF-16 unit, so characters outside the BMP sort
        // by their value.
        return foldKey(a->native).toUcs4() < foldKey(b->native).toUcs4();
    });
    QStringList names;
    for (const DeckRec* deck : decks)
        names.append(deck->name);
    return names;
}

QList<qint64> Collection::cardIds() const {
    QList<qint64> ids;
    ids.reserve(qsizetype(d_->cards.size()));
    // Listed in the container's iteration order; noteIds, unlike this, sorts its result.
    for (const auto& [id, card] : d_->cards)
        ids.append(id);
    return ids;
}

QList<qint64> Collection::noteIds() const {
    QList<qint64> ids;
    ids.reserve(qsizetype(d_->notes.size()));
    for (const auto& [id, note] : d_->notes)
        ids.append(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

int Collection::noteCount() const {
    return int(d_->notes.size());
}

int Collection::cardCount() const {
    return int(d_->cards.size());
}

} // namespace ankisim
