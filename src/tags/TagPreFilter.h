#pragma once

// Local mapping of a concept's term onto the deck's tag vocabulary. Every tag
// is tokenised once into an inverted index; a term then touches only the tags
// that share a token with it, with rare tokens weighing more than common ones
// and medical abbreviations expanded through a fixed synonym table.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillon {

enum class MatchType { exact, partial, fuzzy, weak };

QString matchTypeName(MatchType type); // "exact", "partial", "fuzzy", "weak"

struct Candidate {
    QString tag;
    int score = 0; // how many of the term's own tokens the tag contains

    bool operator==(const Candidate&) const = default;
};

struct ScoredCandidate {
    QString tag;
    int wordMatchScore = 0; // how many of the term's expanded tokens the tag contains
    double confidence = 0;  // 0 to 1
    MatchType matchType = MatchType::weak;

    bool operator==(const ScoredCandidate&) const = default;
};

struct TagMatch {
    QString tag;
    double confidence = 0;
    MatchType matchType = MatchType::exact;

    bool operator==(const TagMatch&) const = default;
};

// Immutable once built; cheap to share between threads for reading.
class TagPreFilter {
public:
    // A pre-filter without tags: every list is empty and bestTag answers none.
    TagPreFilter() = default;
    // Tags in their order; a tag's position is its tag number, duplicates
    // keep their own positions.
    explicit TagPreFilter(QStringList tags);

    // The tags of a UTF-8 file with one tag per line (lines trimmed, empty
    // ones dropped); nothing when the file cannot be read or is not UTF-8.
    static std::optional<TagPreFilter> loadTagFile(const QString& path);
    // The same reading rules for text already in memory.
    static QStringList parseTagList(const QString& text);

    // Lower-cased tokens of a tag or a term: "::" segments without leading
    // "#", "^", "*" or a numeric "NN_" prefix, split at every character that
    // is not a letter, mark or digit, pieces shorter than 2 dropped.
    static QSet<QString> tagTokens(const QString& text);

    static const QHash<QString, QSet<QString>>& builtInSynonymMap();
    static const QSet<QString>& genericWords();

    const QStringList& allTags() const { return allTags_; }
    qsizetype size() const { return allTags_.size(); }
    bool isEmpty() const { return allTags_.isEmpty(); }

    // Tags sharing a token with the term: more shared tokens first, then the
    // shorter tag, then text order. At most limit of them.
    QList<Candidate> candidates(const QString& term, int limit) const;
    // Tags ranked by the weighted share of the term's expanded tokens they
    // hold; confidences within 0.01 of each other rank as equal.
    QList<ScoredCandidate> scoredCandidates(const QString& term, int limit) const;

private:
    qsizetype documentFrequency(const QString& token) const;
    double weight(const QString& token) const;

    QStringList allTags_;
    std::vector<int> tagLengths_; // in user-perceived characters
    QHash<QString, std::vector<int>> index_;
};

// The tag chosen for term, or none: no pre-filter, no tokens, only generic
// words, or no candidate confident enough for its match type.
std::optional<TagMatch> bestTag(const QString& term, const TagPreFilter* preFilter);

} // namespace quillon
