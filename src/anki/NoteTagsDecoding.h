#pragma once

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillon {

// The distinct tags of one or more notesInfo answers, in order of first
// appearance, read in one pass without building the notes: a note whose
// "tags" is not a list of text is skipped. The envelope rules are the
// client's: a body that is not JSON throws JsonParseError, one that is not an
// object or carries an "error" text throws AnkiConnectError.
//
// Tags are kept as UTF-8 until take(), so the tens of thousands of repeats
// across a deck are compared as bytes and only the distinct ones converted.
class DistinctNoteTags {
public:
    // An answer that throws may have added some of its tags already.
    void addAnswer(const QByteArray& body);
    QStringList take();

private:
    std::deque<std::string> inOrder_; // a deque never moves its elements, so views into them stay valid
    std::unordered_set<std::string_view> seen_;
};

QStringList decodeNoteTags(const QByteArray& body);

} // namespace quillon
