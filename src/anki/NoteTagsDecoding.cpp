/*
 * Collects the distinct tags of notesInfo answers with simdjson's on-demand parser, walking each
 * answer once. addAnswer reads the root object's "error" text and hands each element of its
 * "result" array to readNote. readNote passes a note's tags to a keep callback, which drops
 * repeats against seen_ and stores new ones in inOrder_. take converts the kept tags to QStrings
 * and empties both containers, so the same object can gather another batch.
 */
#include "anki/NoteTagsDecoding.h"

#include "anki/AnkiConnectError.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <simdjson.h>

#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillon {

namespace {

namespace od = simdjson::ondemand;

// Any simdjson failure not tested for by the caller becomes a JsonParseError carrying simdjson's
// own message.
void check(simdjson::error_code e) {
    if (e != simdjson::SUCCESS)
        throw JsonParseError(QString::fromUtf8(simdjson::error_message(e)));
}

// Hands the note's tags to keep when its "tags" member is a list of text. The
// views point into the parser's string buffer and live as long as the document.
template <typename Keep>
void readNote(od::value& note, std::vector<std::string_view>& noteTags, Keep&& keep) {
    od::object object;
    const simdjson::error_code e = note.get_object().get(object);
    // A note that is not an object adds nothing and is not an error.
    if (e == simdjson::INCORRECT_TYPE)
        return;
    check(e);
    for (auto field : object) {
        std::string_view key;
        check(field.unescaped_key().get(key));
        // Only the first "tags" member decides, since every path past it returns.
        if (key != "tags")
            continue;
        od::array array;
        const simdjson::error_code arrayError = field.value().get_array().get(array);
        if (arrayError == simdjson::INCORRECT_TYPE)
            return;
        check(arrayError);
        // One buffer is reused for every note and cleared here, so tags from a previous note never
        // leak into this one.
        noteTags.clear();
        bool allText = true;
        for (auto element : array) {
            od::value value;
            check(element.get(value));
            std::string_view tag;
            const simdjson::error_code e = value.get_string().get(tag);
            if (e == simdjson::INCORRECT_TYPE) {
                allText = false;
                continue;
            }
            check(e);
            noteTags.push_back(tag);
        }
        // Tags are handed on only after the whole list is checked: ["a",1] adds neither "a" nor 1.
        if (!allText)
            return;
        for (std::string_view tag : noteTags)
            keep(tag);
        return;
    }
}

} // namespace

void DistinctNoteTags::addAnswer(const QByteArray& body) {
    const simdjson::padded_string json(body.constData(), size_t(body.size()));
    od::parser parser;
    od::document doc;
    check(parser.iterate(json).get(doc));
    od::object root;
    const simdjson::error_code rootError = doc.get_object().get(root);
    // The body is wrapped in brackets and read by Qt: "42" becomes "[42]", parses, and throws
    // malformedResponse, while "<html>" still fails and throws JsonParseError with Qt's message.
    if (rootError == simdjson::INCORRECT_TYPE) {
        // JSON that is not an object is a malformed answer; anything else is
        // not JSON at all, as the client's other answers tell them apart.
        QJsonParseError error;
        QJsonDocument::fromJson('[' + body + ']', &error);
        if (error.error == QJsonParseError::NoError && !body.trimmed().isEmpty())
            throw AnkiConnectError::malformedResponse();
        throw JsonParseError(error.errorString());
    }
    check(rootError);

    std::vector<std::string_view> noteTags;
    // The view stored in seen_ points at the deque's copy, not at tag, because tag points into the
    // parser's buffer, which is freed when addAnswer returns.
    auto keep = [this](std::string_view tag) {
        if (seen_.contains(tag))
            return;
        seen_.insert(inOrder_.emplace_back(tag));
    };
    std::optional<QString> ankiError;
    for (auto field : root) {
        std::string_view key;
        check(field.unescaped_key().get(key));
        od::value value;
        check(field.value().get(value));
        // A non-text error such as null is ignored. A text error is only thrown after the whole
        // answer is read, so the result's tags are kept, and trailing text is reported first.
        if (key == "error") {
            std::string_view message;
            if (!value.get_string().get(message))
                ankiError = QString::fromUtf8(message.data(), qsizetype(message.size()));
        } else if (key == "result") {
            od::array notes;
            const simdjson::error_code e = value.get_array().get(notes);
            // A result that is not an array adds nothing and is not an error.
            if (e == simdjson::INCORRECT_TYPE)
                continue;
            check(e);
            for (auto element : notes) {
                od::value note;
                check(element.get(note));
                readNote(note, noteTags, keep);
            }
        }
    }
    // Anything after the object makes the text something else than JSON.
    const char* rest = nullptr;
    // OUT_OF_BOUNDS means the parser has used up the input. Any other answer means text remains,
    // as in '{"result":[]} {}'.
    if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        throw JsonParseError(QStringLiteral("unexpected text after the answer"));
    if (ankiError)
        throw AnkiConnectError::ankiError(*ankiError);
}

// Each distinct tag is converted from UTF-8 only once, here.
QStringList DistinctNoteTags::take() {
    QStringList result;
    result.reserve(qsizetype(inOrder_.size()));
    for (const std::string& tag : inOrder_)
        result.append(QString::fromUtf8(tag.data(), qsizetype(tag.size())));
    seen_.clear();
    inOrder_.clear();
    return result;
}

QStringList decodeNoteTags(const QByteArray& body) {
    DistinctNoteTags tags;
    tags.addAnswer(body);
    return tags.take();
}

} // namespace quillon
