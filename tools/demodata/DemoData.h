// A deterministic demo collection in the style of the premade Velmar Step Deck.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace demodata {

// Every tag the demo deck can carry: sorted, without duplicates, the same on every run.
QStringList tagVocabulary();

// The collection as the simulator reads it: note types, decks, and noteCount
// cloze notes with their cards. The same bytes on every call and every run.
QByteArray generateCollectionJson(int noteCount = 30000);

} // namespace demodata
