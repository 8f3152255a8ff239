#include "ingest/SlideTextPreprocessor.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

namespace quillon {

namespace {

constexpr double repetitionShare = 0.4;
constexpr int minSlidesForRepetition = 4;
constexpr int maxRepeatedLineParts = 8;
constexpr int maxPageNumberLength = 12;

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isHorizontalSpace(QChar c) {
    return c.isSpace() && !isLineBreak(c);
}

QStringView trimmedHorizontally(QStringView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isHorizontalSpace(line[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

bool isMarker(const QString& line) {
    // The cheap test first: only lines framed by dashes can be markers.
    if (!line.startsWith(u"---") || !line.endsWith(u"---"))
        return false;
    static const QRegularExpression marker(QStringLiteral("^---\\s*Slide\\s+\\d+\\s*---$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return marker.match(line).hasMatch();
}

// User-perceived characters, counted only as far as the limit matters.
bool atMostCharacters(const QString& line, int limit) {
    if (line.size() <= limit)
        return true;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count > limit)
            return false;
    }
    return true;
}

bool isPageNumber(const QString& line) {
    QString rest = line.toLower();
    rest.remove(QStringLiteral("page"));
    const auto isTrimmed = [](QChar c) {
        return c == u'-' || c == u'/' || isHorizontalSpace(c);
    };
    qsizetype begin = 0;
    qsizetype end = rest.size();
    while (begin < end && isTrimmed(rest[begin]))
        ++begin;
    while (end > begin && isTrimmed(rest[end - 1]))
        --end;
    if (begin == end)
        return true;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = rest[i];
        // Supplementary-plane digits arrive as surrogate pairs.
        if (c.isHighSurrogate() && i + 1 < end && QChar::isNumber(QChar::surrogateToUcs4(c, rest[i + 1]))) {
            ++i;
            continue;
        }
        if (!c.isNumber() && c != u'/' && !isHorizontalSpace(c))
            return false;
    }
    return true;
}

int wordParts(const QString& line) {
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
    QList<Group> groups(1);
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && !isLineBreak(all[i]))
            continue;
        const QString line = trimmedHorizontally(all.mid(start, i - start)).toString();
        start = i + 1;
        if (isMarker(line)) {
            groups.append(Group{line, true, {}});
        } else {
            QString lower = line.toLower();
            groups.last().lines.append(Line{line, std::move(lower)});
        }
    }

    qsizetype markedSlides = 0;
    QHash<QString, int> groupCounts;
    for (const Group& group : std::as_const(groups)) {
        if (group.hasHeader)
            ++markedSlides;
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
        bool lastWasBlank = true;
        for (const Line& line : group.lines) {
            if (line.text.isEmpty()) {
                if (!lastWasBlank) {
                    out.append(QString());
                    lastWasBlank = true;
                }
                continue;
            }
            if (atMostCharacters(line.text, maxPageNumberLength) && isPageNumber(line.text))
                continue;
            if (isRepeated(line.lower))
                continue;
            out.append(line.text);
            lastWasBlank = false;
        }
    }

    qsizetype first = 0;
    qsizetype last = out.size();
    while (first < last && out[first].isEmpty())
        ++first;
    while (last > first && out[last - 1].isEmpty())
        --last;
    return out.mid(first, last - first).join(u'\n');
}

} // namespace quillon
