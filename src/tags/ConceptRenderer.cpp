/*
 * Turns extracted concepts into searches-text lines. renderSearches walks the lectures, and
 * renderConcept asks bestTag for a tag, then picks tagSearchLines or textFallbackLines. Both build
 * their searches from deckClause, tagClause and textClause. Free text placed in a note passes
 * through oneLine, and free text placed in a search passes through the escaping helpers.
 */
#include "tags/ConceptRenderer.h"

#include "search/SearchEscaping.h"
#include "search/SearchesText.h"
#include "tags/Characters.h"
#include "tags/TagPreFilter.h"

#include <cstdio>

namespace quillon {

namespace {

struct Stem {
    QString text;
    bool wildcard = false; // a "*" follows text; it must stay a wildcard, not be escaped
};

Stem stemmed(const QString& text) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // A single word, or a blank text, comes back unchanged and without a wildcard, its spacing as
    // written.
    if (words.size() < 2)
        return {text, false};
    QStringList joined = words;
    // Length is counted in user-perceived characters. "cardiac arrhythmias" becomes "cardiac
    // arrhythmi" with a wildcard, while "heart failure" keeps "failure" (7) whole.
    if (characterCount(words.last()) < 8)
        return {joined.join(u' '), false};
    joined.last() = withoutLastCharacters(words.last(), 2);
    return {joined.join(u' '), true};
}

// Notes are comments of one line: a line break inside a term, anchor, tag or
// title would start a new line that runs as a search of its own.
QString oneLine(QString text) {
    // A CR LF pair is one break, as in the search clauses.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Replacing CR LF first keeps the pair from turning into two spaces, since splitTextLines
    // would see an empty line between its halves.
    return splitTextLines(text).join(u' ');
}

// The C library's rounding: an exact half goes to the even neighbour.
QString percent(double confidence) {
    char buffer[32];
    // For example, 0.625 gives 62.5 and prints "62", while 0.875 gives 87.5 and prints "88".
    std::snprintf(buffer, sizeof buffer, "%.0f", confidence * 100);
    return QString::fromLatin1(buffer);
}

QString tagSearchLine(const QString& tag, const QString& deck) {
    return deckClause(deck) + u' ' + tagClause(tag);
}

} // namespace

QString stemLastWord(const QString& text) {
    const Stem stem = stemmed(text);
    return stem.wildcard ? stem.text + u'*' : stem.text;
}

QString textClause(const QString& phrase) {
    const QString text = phrase.trimmed();
    // A phrase of exactly 6 characters, such as "asthma", still takes the wholeword: form.
    // "pneumonia" takes the Text: form, with no wildcard because it is a single word.
    if (characterCount(text) > 6) {
        const Stem stem = stemmed(text);
        // Only the stem is escaped; the "*" is added after escaping, so it stays a wildcard.
        return QStringLiteral("Text:\"") + escapeSearchText(stem.text) +
               (stem.wildcard ? QStringLiteral("*") : QString()) + u'"';
    }
    return QStringLiteral("wholeword:") + quotedText(text);
}

QString confidenceNote(double confidence, const QString& term, const QString& tag) {
    return QStringLiteral("# Confidence: ") + percent(confidence) + QStringLiteral("% match for \"") +
           oneLine(term) + QStringLiteral("\" -> \"") + oneLine(tag) + u'"';
}

QString textFallbackLines(const QString& term, const std::optional<QStringList>& synonyms,
                          const QString& deck) {
    // The term comes first and the synonyms follow in their order. Duplicates are not removed, and
    // the result is empty when every phrase is blank.
    QStringList phrases{term};
    if (synonyms)
        phrases += *synonyms;
    QStringList lines;
    for (const QString& phrase : phrases) {
        // A blank phrase would search every card of the deck.
        if (!phrase.trimmed().isEmpty())
            lines.append(deckClause(deck) + u' ' + textClause(phrase));
    }
    return lines.join(u'\n');
}

QString renderConcept(const ExtractedConcept& concept_, const TagPreFilter* preFilter, const QString& deck) {
    const std::optional<TagMatch> match = bestTag(concept_.term, preFilter);
    if (!match)
        return textFallbackLines(concept_.term, concept_.synonyms, deck);
    return tagSearchLines(concept_, *match, deck);
}

QString tagSearchLines(const ExtractedConcept& concept_, const TagMatch& match, const QString& deck) {
    QStringList lines;
    const QString anchor = concept_.anchor.value_or(QString()).trimmed();
    // A concept scoped as anchored but with a blank or absent anchor renders like an unscoped one:
    // no note and no anchor clause.
    const bool anchored = concept_.scope == ExtractedConcept::Scope::anchored && !anchor.isEmpty();
    if (concept_.scope == ExtractedConcept::Scope::wholeTopic)
        lines.append(QStringLiteral("# WHOLE-TOPIC: ") + oneLine(concept_.term) +
                     QStringLiteral(" is this lecture's central topic"));
    else if (anchored)
        lines.append(QStringLiteral("# ANCHORED: ") + oneLine(concept_.term) +
                     QStringLiteral(" narrowed to ") + oneLine(anchor));
    // A match from bestTag's complete-match path carries 1.0, so it never gets this note.
    if (match.confidence < 0.9)
        lines.append(confidenceNote(match.confidence, concept_.term, match.tag));
    QString search = tagSearchLine(match.tag, deck);
    if (anchored)
        search += u' ' + textClause(anchor);
    lines.append(search);
    return lines.join(u'\n');
}

QString renderSearches(const QList<LectureConcepts>& lectures, const TagPreFilter* preFilter,
                       const QString& deck) {
    QStringList blocks;
    for (const LectureConcepts& lecture : lectures) {
        // Each lecture gets its header even when none of its concepts renders a line.
        QStringList lines{QStringLiteral("# --- ") + oneLine(lecture.title) + QStringLiteral(" ---")};
        for (const ExtractedConcept& concept_ : lecture.concepts) {
            const QString rendered = renderConcept(concept_, preFilter, deck);
            if (!rendered.isEmpty())
                lines.append(rendered);
        }
        blocks.append(lines.join(u'\n'));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace quillon
