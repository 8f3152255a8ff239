#pragma once

// Answers read with simdjson straight into the values the program uses, with
// no document tree in between: a notesInfo of 30,000 notes is about 100 MB,
// and a tree of it costs several times the parse itself.

#include "anki/AnkiConnectClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace quillon {

// A notesInfo record as a generic object gives it.
NoteText noteTextOf(const QJsonObject& record);

// The records of a whole notesInfo answer, or nothing when the answer is not
// a plain success (not JSON, an error, an odd shape): the caller then reads
// it the general way, which gives the right error.
std::optional<QList<NoteText>> decodeNoteTextsAnswer(const QByteArray& body);

// The replies of a whole "multi" answer whose actions are all findCards,
// findNotes or notesInfo, or nothing when it is not a plain success or holds
// any other action.
std::optional<QList<MultiReply>> decodeMultiAnswer(const QByteArray& body, const QStringList& actions);

} // namespace quillon
