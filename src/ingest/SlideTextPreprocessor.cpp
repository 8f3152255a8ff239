/*
 * Cleans marked slide text by splitting it into lines and grouping them under each "--- Slide N
 * ---" marker. Lines before the first marker form an unheaded group that is cleaned but emits no
 * marker. Page-number lines and short lines recurring across many slides are then dropped, and
 * runs of blank lines collapse to one. Repetition is counted per slide and case-insensitively, and
 * applies only once at least four slides are marked. Blank lines at both ends are trimmed from the
 * result.
 */
#include "ingest/SlideTextPreprocessor.h"

#include "search/TrimmedOf.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillon {

namespace {

// A line counts as repeated when it appears in at least 40% of marked slides; with 10 slides that
// is 4 or more.
constexpr double repetitionShare = 0.4;
constexpr int minSlidesForRepetition = 4;
// A line with more whitespace-separated parts than this survives repetition removal.
constexpr int maxRepeatedLineParts = 8;
// Only lines of at most twelve grapheme clusters are tested as page numbers.
constexpr int maxPageNumberLength = 12;

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Tab and the space separators: the white space that can stand inside a line.
constexpr QStringView horizontalSpaces =
    u"\t \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u202f\u205f\u3000";

bool isHorizontalSpace(QChar c) {
    return horizontalSpaces.contains(c);
}

bool isMarker(const QString& line) {
    // The cheap test first: only lines framed by dashes can be markers.
    if (!line.startsWith(u"---") || !line.endsWith(u"---"))
        return false;
    // The \s* and \s+ allow loose spacing, so "---Slide 12---" and "---  Slide  3 ---" both match.
    // The Unicode option widens \s and \d beyond ASCII.
    static const QRegularExpression marker(QStringLiteral("^---\\s*Slide\\s+\\d+\\s*---$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return marker.match(line).hasMatch();
}

// User-perceived characters, counted only as far as the limit matters.
bool atMostCharacters(const QString& line, int limit) {
    // Code units bound the character count from above, so a short line passes without counting.
    if (line.size() <= limit)
        return true;
    // Below the combining marks every code unit is a character of its own
    // (line breaks never reach here), which spares most lines the segmenter.
    if (std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x300; }))
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    int count = 0;
    // toNextBoundary returns -1 past the end; counting stops as soon as it exceeds the limit.
    while (graphemes.toNextBoundary() >= 0) {
        if (++count > limit)
            return false;
    }
    return true;
}

bool isPageNumber(const QString& line) {
    // "Page 12 / 40" loses "page" and trims to "12 / 40", which passes. "page" alone, or only
    // dashes, trims to empty and also counts as a page number.
    QString rest = line.toLower();
    rest.remove(QStringLiteral("page"));
    static const QString trimmedChars = QStringLiteral("-/") + horizontalSpaces.toString();
    rest = trimmedOf(rest, trimmedChars);
    if (rest.isEmpty())
        return true;
    const qsizetype end = rest.size();
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = rest[i];
        // Supplementary-plane digits arrive as surrogate pairs.
        if (c.isHighSurrogate() && i + 1 < end && QChar::isNumber(QChar::surrogateToUcs4(c, rest[i + 1]))) {
            ++i;
            continue;
        }
        // Any letter makes the line content, so "Slide 3" is kept.
        if (!c.isNumber() && c != u'/' && !isHorizontalSpace(c))
            return false;
    }
    return true;
}

int wordParts(const QString& line) {
    // Each whitespace character adds a part, so consecutive spaces count separately: "a  b" has
    // three parts.
    int parts = 1;
    for (QChar c : line)
        if (c.isSpace())
            ++parts;
    return parts;
}

struct Line {
    QString text;
    QString lower;
};

struct Group {
    QString header;
    bool hasHeader = false;
    QList<Line> lines;
};

} // namespace

QString SlideTextPreprocessor::preprocess(const QString& text) {
    // The first group has no header and collects text before the first marker.
    QList<Group> groups(1);
    const QStringView all(text);
    qsizetype start = 0;
    // Runs one past the end so the last line, which has no trailing break, is still flushed.
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && !isLineBreak(all[i]))
            continue;
        // Markers are matched after trimming, so indented markers still open a group.
        const QString line = trimmedOf(all.mid(start, i - start).toString(), horizontalSpaces);
        start = i + 1;
        if (isMarker(line)) {
            groups.append(Group{line, true, {}});
        } else {
            // The lower-case copy is used for repetition counting and tests, while the original
            // text is what gets output.
            QString lower = line.toLower();
            groups.last().lines.append(Line{line, std::move(lower)});
        }
    }

    qsizetype markedSlides = 0;
    QHash<QString, int> groupCounts;
    // The unheaded group adds to groupCounts but not to markedSlides.
    for (const Group& group : std::as_const(groups)) {
        if (group.hasHeader)
            ++markedSlides;
        // The set makes a line that appears several times on one slide count once for that slide.
        QSet<QString> distinct;
        for (const Line& line : group.lines)
            if (!line.lower.isEmpty())
                distinct.insert(line.lower);
        for (const QString& line : std::as_const(distinct))
            ++groupCounts[line];
    }
    const bool repetitionApplies = markedSlides >= minSlidesForRepetition;
    const double threshold = double(markedSlides) * repetitionShare;
    const auto isRepeated = [&](const QString& lower) {
        return repetitionApplies && groupCounts.value(lower) >= threshold &&
               wordParts(lower) <= maxRepeatedLineParts;
    };

    QStringList out;
    for (const Group& group : std::as_const(groups)) {
        if (group.hasHeader)
            out.append(group.header);
        // Starting at true drops blank lines at the head of each group, and any later run of
        // blanks becomes one empty line.
        bool lastWasBlank = true;
        for (const Line& line : group.lines) {
            if (line.text.isEmpty()) {
                if (!lastWasBlank) {
                    out.append(QString());
                    lastWasBlank = true;
                }
                continue;
            }
            // The length test gates the page-number test, so long lines never reach it.
            if (atMostCharacters(line.text, maxPageNumberLength) && isPageNumber(line.text))
                continue;
            if (isRepeated(line.lower))
                continue;
            out.append(line.text);
            lastWasBlank = false;
        }
    }

    // A group can end in a single empty line that survives the loop; these trims drop empty lines
    // at both ends of the output.
    qsizetype first = 0;
    qsizetype last = out.size();
    while (first < last && out[first].isEmpty())
        ++first;
    while (last > first && out[last - 1].isEmpty())
        --last;
    return out.mid(first, last - first).join(u'\n');
}

} // namespace quillon
