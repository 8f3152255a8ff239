#pragma once

// Anki's search language: the parser (same grammar, same error texts) and an
// evaluator over the simulated collection that starts from the indexes
// (deck, tag, ids) when the query allows it.

#include <QList>
#include <QString>

namespace ankisim::detail {

struct CollectionData;

// Both throw ankisim::SearchError. Ascending ids.
QList<qint64> searchCards(const CollectionData& data, const QString& query);
QList<qint64> searchNotes(const CollectionData& data, const QString& query);

} // namespace ankisim::detail
