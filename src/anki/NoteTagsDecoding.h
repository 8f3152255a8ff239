#pragma once

#include <QByteArray>
#include <QStringList>

namespace quillon {

// The distinct tags of a notesInfo answer, in order of first appearance,
// read in one pass without building the notes: a note whose "tags" is not a
// list of text is skipped. The envelope rules are the client's: a body that
// is not JSON throws JsonParseError, one that is not an object or carries an
// "error" text throws AnkiConnectError.
QStringList decodeNoteTags(const QByteArray& body);

} // namespace quillon
