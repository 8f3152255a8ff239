/*
 * Reads the searches text line by line: search lines are the trimmed non-comment lines, and #
 * comment lines carry lecture headers, scope notes for the next search, and subject and objective
 * settings. Every parser splits with splitTextLines, so each listed break character, CR and LF
 * included, ends a line on its own. parseQueryMetadata gives each search its lecture and category,
 * and removeSearchLine deletes a search together with the notes directly above it.
 */
#include "search/SearchesText.h"
#include "search/TrimmedOf.h"

#include <optional>

namespace quillon {

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

bool isComment(const QString& trimmedLine) {
    return trimmedLine.startsWith(u'#');
}

QString commentBody(const QString& trimmedLine) {
    return trimmedLine.mid(1).trimmed();
}

bool isLectureHeader(const QString& body) {
    // Seven characters is the least that leaves one character between the opening and closing
    // dashes; a run of only dashes still passes and gives an empty title.
    return body.size() >= 7 && body.startsWith(u"---") && body.endsWith(u"---");
}

QString lectureTitle(const QString& body) {
    return trimmedOf(body, u"- ");
}

bool isWholeTopicNote(const QString& lowerBody) {
    return lowerBody.startsWith(u"whole-topic:") || lowerBody.startsWith(u"whole-topic (");
}

bool isAnchoredNote(const QString& lowerBody) {
    return lowerBody.startsWith(u"anchored:") || lowerBody.startsWith(u"anchored (");
}

bool isConfidenceNote(const QString& lowerBody) {
    return lowerBody.startsWith(u"confidence:");
}

// A word of the course rule; splitting at each white-space character on its
// own keeps the empty words between two in a row.
QStringList splitWords(const QString& body) {
    QStringList words;
    QString current;
    for (QChar c : body) {
        if (c.isSpace()) {
            words.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    words.append(current);
    return words;
}

QString subjectFromCourseName(const QStringList& commentBodies) {
    static constexpr QStringView punctuation = u",.:;";
    for (const QString& body : commentBodies) {
        const QStringList words = splitWords(body);
        // The word before "course" is the subject, so the scan starts at the second word; "#
        // Pharmacology course." gives "Pharmacology", while "Pharmacology  course" has an empty
        // word before "course" and the search goes on.
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (trimmedOf(words.at(i), punctuation).toLower() != u"course")
                continue;
            const QString previous = trimmedOf(words.at(i - 1), punctuation);
            if (!previous.isEmpty())
                return previous;
        }
    }
    return {};
}

} // namespace

QStringList splitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each break character ends one line, so CR LF leaves an empty line between, text ending
        // in a break gives a trailing empty line, and empty text gives one empty line.
        if (isLineBreak(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QStringList searchLines(const QString& text) {
    QStringList result;
    for (const QString& raw : splitTextLines(text)) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !isComment(line))
            result.append(line);
    }
    return result;
}

ParsedQueryMetadata parseQueryMetadata(const QString& text) {
    ParsedQueryMetadata parsed;
    QString lecture;
    std::optional<QueryCategory> pending;
    for (const QString& raw : splitTextLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (isComment(line)) {
            const QString body = commentBody(line);
            if (isLectureHeader(body)) {
                lecture = lectureTitle(body);
                // A header starts a new lecture and cancels any scope note still waiting for a
                // search.
                pending.reset();
                // lectureOrder keeps first appearances only, and a header with an empty title
                // changes the lecture without being listed.
                if (!lecture.isEmpty() && !parsed.lectureOrder.contains(lecture))
                    parsed.lectureOrder.append(lecture);
                continue;
            }
            const QString lower = body.toLower();
            if (isWholeTopicNote(lower))
                pending = QueryCategory::wholeTopic;
            else if (isAnchoredNote(lower))
                pending = QueryCategory::anchoredTag;
            // Any other comment, like a blank line, leaves a pending scope note in place for the
            // next search line.
            continue;
        }
        // A scope note above the line wins, and it applies to this one line only; otherwise a
        // "tag:" anywhere in the line, in any letter case, makes it a dedicated-tag search.
        QueryCategory category = QueryCategory::textFallback;
        if (pending)
            category = *pending;
        else if (line.toLower().contains(u"tag:"))
            category = QueryCategory::dedicatedTag;
        parsed.metadata.insert(line, QueryMetadata{lecture, category});
        pending.reset();
    }
    return parsed;
}

SubjectAndObjective parseSubjectAndObjective(const QString& text) {
    SubjectAndObjective result;
    QStringList bodies;
    for (const QString& raw : splitTextLines(text)) {
        const QString line = raw.trimmed();
        if (!isComment(line))
            continue;
        const QString body = commentBody(line);
        bodies.append(body);
        const QString lower = body.toLower();
        // Every comment line is read, so a later subject: or objective: line overrides an earlier
        // one.
        if (lower.startsWith(u"subject:"))
            result.subject = body.mid(8).trimmed();
        else if (lower.startsWith(u"objective:"))
            result.objective = body.mid(10).trimmed();
    }
    // The course-name rule runs only when no subject: line gave a non-empty value.
    if (result.subject.isEmpty())
        result.subject = subjectFromCourseName(bodies);
    return result;
}

QString removeSearchLine(const QString& search, const QString& text) {
    const QString wanted = search.trimmed();
    QStringList lines = splitTextLines(text);
    qsizetype index = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == wanted) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return text;
    lines.removeAt(index);
    // Take the scope and confidence notes that belong to the removed line,
    // but never a lecture header or anything past a blank line.
    for (qsizetype i = index - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        // A blank or search line is not a comment, so it ends the sweep; removing at i leaves the
        // lower indices unchanged, so the downward walk needs no adjustment.
        if (!isComment(line))
            break;
        const QString lower = commentBody(line).toLower();
        if (!isAnchoredNote(lower) && !isWholeTopicNote(lower) && !isConfidenceNote(lower))
            break;
        lines.removeAt(i);
    }
    // The remaining lines are joined with LF, whatever breaks the text used.
    return lines.join(u'\n');
}

} // namespace quillon
