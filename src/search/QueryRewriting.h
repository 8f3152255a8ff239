#pragma once

// What happens to a search line between the searches text and Anki: how it is
// prepared, refused as over-broad, answered locally (the whole-word form) or
// narrowed when it finds nothing; and the short label a search is shown under.

#include "anki/AnkiConnectClient.h"
#include "async/Task.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillon {

// The search sent to findCards for a line that is not in the whole-word form.
QString prepareSearch(const QString& line);

// True when the prepared search restricts by deck only and would match the
// whole deck; such a line is never sent.
bool isDeckOnlySearch(const QString& prepared);

struct WholeWordSearch {
    QString deck;
    QString phrase;
};

// A line that is exactly deck:"…" wholeword:"…", with its escaped quotes
// turned back into quotes; anything else yields none.
std::optional<WholeWordSearch> parseWholeWordSearch(const QString& line);

// The cards of notes in deck whose Text field holds phrase as a whole word.
// An all-capitals phrase with a letter (an acronym) is matched case-sensitively.
Task<IdList> evaluateWholeWordSearch(AnkiConnectClient client, QString deck, QString phrase);

// The steps of that evaluation, for callers that send many lines' steps
// together. First the notes whose Text field holds the phrase anywhere:
QString wholeWordCandidateSearch(const WholeWordSearch& search);
// False when the phrase makes no word pattern; the candidates' cards are then the answer.
bool canTestWholeWord(const QString& phrase);
// Those of the candidates' notesInfo records where the phrase is a whole word, in order.
IdList wholeWordNotes(const QString& phrase, const QList<NoteText>& infos);
// And the search for the cards of the kept notes.
QString wholeWordCardSearch(const WholeWordSearch& search, const IdList& notes);

// Deck and tag clause of a prepared search that found nothing, when that is
// strictly shorter than the search; otherwise none.
std::optional<QString> narrowToDeckAndTag(const QString& prepared);

// Space-separated tokens, keeping quoted runs and parenthesised groups whole.
QStringList splitSearchTokens(const QString& line);

// The label of one tag clause piece ("tag:…"), its root component dropped.
QString tagDisplayLabel(const QString& piece);

// The short label a search line is shown under.
QString searchDisplayLabel(const QString& line);

} // namespace quillon
