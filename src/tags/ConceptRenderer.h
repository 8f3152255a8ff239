#pragma once

// Turns named concepts into the lecture blocks of the searches text: a tag
// search shaped by the concept's scope where the vocabulary has a fitting tag,
// phrase searches for the term and its synonyms where it has none. Every line
// carries its own deck clause, and every user string in a search goes through
// the search escaping, so a concept named 5_HT finds 5_HT and nothing more.

#include "concepts/ConceptRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillon {

class TagPreFilter;
struct TagMatch;

// One block per lecture, "# --- title ---" and its concepts' lines, blocks
// separated by an empty line; no line feed at the end. preFilter may be null:
// every concept then becomes phrase searches.
QString renderSearches(const QList<LectureConcepts>& lectures, const TagPreFilter* preFilter,
                       const QString& deck);

// The concept's notes and search lines joined with line feeds; empty when it
// has nothing searchable (a blank term without synonyms).
QString renderConcept(const ExtractedConcept& concept_, const TagPreFilter* preFilter, const QString& deck);

// The notes and the tag search of a concept whose term maps to match.tag:
// the scope note, the confidence note below 0.9, the search.
QString tagSearchLines(const ExtractedConcept& concept_, const TagMatch& match, const QString& deck);

// One phrase search per non-blank phrase: the term, then each synonym in order.
QString textFallbackLines(const QString& term, const std::optional<QStringList>& synonyms,
                          const QString& deck);

// Text:"…" with the last word stemmed for a phrase of more than 6 characters,
// wholeword:"…" for a shorter one. The phrase is trimmed and escaped.
QString textClause(const QString& phrase);

// With two or more space-separated words and a last word of 8 or more
// characters, that word loses its last 2 characters and gains "*"; the words
// are rejoined with single spaces.
QString stemLastWord(const QString& text);

// "# Confidence: 88% match for "term" -> "tag"": the percentage rounded with
// halves going to the even neighbour.
QString confidenceNote(double confidence, const QString& term, const QString& tag);

} // namespace quillon
