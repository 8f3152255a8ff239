#pragma once

// Finding the cards of many search lines at once. The add-on answers one
// request per poll of Anki's main thread, so lines are sent in waves of
// "multi" requests instead of one request per line: every line's first
// search, then what depends on those answers (the no-match fallbacks, the
// whole-word form's notes), then the whole-word form's cards. The result is
// the one a line-by-line search would give, errors included.

#include "anki/AnkiConnectClient.h"
#include "async/Task.h"

#include <QList>
#include <QStringList>

#include <exception>

namespace quillon {

struct LineCards {
    // The cards of each line, in the order of the lines, up to the first
    // line that failed.
    QList<IdList> cards;
    // What stopped the search at line cards.size(); null when every line
    // was searched.
    std::exception_ptr failure;
};

// Lines none of which is refused as over-broad; an add-on that refuses
// "multi" gets one request per search instead. A line given twice is
// searched once.
Task<LineCards> findCardsForLines(AnkiConnectClient client, QStringList lines);

// One line, one request at a time: the whole-word form, or the prepared
// search with the no-match fallback.
Task<IdList> findCardsForLine(AnkiConnectClient client, QString line);

// Actions per "multi" request: small enough that progress moves and the
// add-on's request reading (quadratic in the body size) stays quick.
inline constexpr qsizetype maxActionsPerRequest = 100;

} // namespace quillon
