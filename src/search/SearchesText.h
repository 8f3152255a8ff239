#pragma once

// The searches text: one Anki search per line, "#" comments that are never
// run, and a few comment forms that carry metadata (lecture headers, scope
// notes, subject and objective) for the lines that follow them.

#include "history/QueryCategory.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace quillon {

struct QueryMetadata {
    QString lectureTitle;
    QueryCategory category = QueryCategory::textFallback;
};

struct ParsedQueryMetadata {
    QStringList lectureOrder;               // titles in order of first appearance, none empty
    QHash<QString, QueryMetadata> metadata; // keyed by the trimmed search line
};

struct SubjectAndObjective {
    QString subject;
    QString objective;
};

// Splits at every line-break character on its own (LF, CR, NEL, LS, PS, VT,
// FF), so a CR LF pair yields an empty line between its two halves.
QStringList splitTextLines(const QString& text);

// The search lines, trimmed, in order; duplicates are kept.
QStringList searchLines(const QString& text);

ParsedQueryMetadata parseQueryMetadata(const QString& text);

SubjectAndObjective parseSubjectAndObjective(const QString& text);

// The text without the first line equal to search (both trimmed) and without
// the scope and confidence notes directly above it; lines are rejoined with LF.
QString removeSearchLine(const QString& search, const QString& text);

} // namespace quillon
