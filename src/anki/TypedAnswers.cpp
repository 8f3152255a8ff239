/*
 * Fast paths that read common AnkiConnect answers with simdjson's on-demand parser, without
 * building a QJsonDocument. readEnvelope walks the top-level object and hands "result" to a
 * reader. idsOf, recordsOf and textFieldOf read id lists and notesInfo records. Anything outside
 * the plain case (an error, a missing result, trailing text, an unexpected shape at the envelope
 * level) throws the file-local NotPlain, which the public decoders turn into nullopt. noteTextOf
 * reads one record from a QJsonObject to the same rules as recordsOf.
 */
#include "anki/TypedAnswers.h"

#include <QJsonValue>

#include <simdjson.h>

#include <cmath>
#include <string_view>

namespace quillon {

namespace {

namespace od = simdjson::ondemand;

// Thrown inside this file only: the answer is not the plain kind read here.
struct NotPlain {};

// Every simdjson failure here means "not plain", never a parse error of its own.
void need(simdjson::error_code e) {
    if (e != simdjson::SUCCESS)
        throw NotPlain{};
}

QString textOf(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// An integer, or a number with no fraction that fits (as the generic reader
// accepts 5.0 for 5); nothing for anything else.
std::optional<qint64> integerOf(od::value& value) {
    od::json_type type;
    need(value.type().get(type));
    // A value that is not a number gives nothing rather than throwing, so one bad element empties
    // its list instead of failing the whole answer.
    if (type != od::json_type::number)
        return std::nullopt;
    od::number number;
    if (value.get_number().get(number) != simdjson::SUCCESS)
        return std::nullopt; // beyond 64 bits
    switch (number.get_number_type()) {
    case od::number_type::signed_integer:
        return qint64(number.get_int64());
    case od::number_type::unsigned_integer:
        return std::nullopt; // above the largest signed value
    case od::number_type::floating_point_number: {
        const double d = number.get_double();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -0x1p63 || d >= 0x1p63)
            return std::nullopt;
        return qint64(d);
    }
    default:
        return std::nullopt;
    }
}

// The value as an array, or nothing when it is some other JSON value.
std::optional<od::array> arrayOf(od::value& value) {
    od::json_type type;
    need(value.type().get(type));
    if (type != od::json_type::array)
        return std::nullopt;
    od::array array;
    need(value.get_array().get(array));
    return array;
}

// A list of ids, empty unless every element is one (as toIdList reads it).
IdList idsOf(od::value& value) {
    std::optional<od::array> array = arrayOf(value);
    if (!array)
        return {};
    IdList ids;
    bool valid = true;
    for (auto element : *array) {
        od::value v;
        need(element.get(v));
        const std::optional<qint64> id = valid ? integerOf(v) : std::nullopt;
        if (!id)
            valid = false;
        else
            ids.append(*id);
    }
    return valid ? ids : IdList{};
}

// Gives the text at fields.Text.value, as in {"Text":{"value":"abc","order":0}} giving "abc". If
// several match, the last text wins, and a non-text value leaves any earlier one in place.
std::optional<QString> textFieldOf(od::value& fields) {
    od::object object;
    if (fields.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<QString> text;
    for (auto field : object) {
        std::string_view key;
        need(field.unescaped_key().get(key));
        if (key != "Text")
            continue;
        od::value textField;
        need(field.value().get(textField));
        od::object inner;
        if (textField.get_object().get(inner) != simdjson::SUCCESS)
            continue;
        for (auto member : inner) {
            std::string_view name;
            need(member.unescaped_key().get(name));
            if (name != "value")
                continue;
            std::string_view s;
            od::value v;
            need(member.value().get(v));
            if (v.get_string().get(s) == simdjson::SUCCESS)
                text = textOf(s);
        }
    }
    return text;
}

// The records, empty unless every element is an object (as toObjectList reads them).
QList<NoteText> recordsOf(od::value& value) {
    std::optional<od::array> array = arrayOf(value);
    if (!array)
        return {};
    QList<NoteText> records;
    bool valid = true;
    for (auto element : *array) {
        od::value v;
        need(element.get(v));
        od::object record;
        // One element that is not an object empties the whole list; later elements are skipped
        // unread.
        if (!valid || v.get_object().get(record) != simdjson::SUCCESS) {
            valid = false;
            continue;
        }
        NoteText note;
        for (auto field : record) {
            std::string_view key;
            need(field.unescaped_key().get(key));
            od::value member;
            need(field.value().get(member));
            if (key == "noteId")
                note.noteId = integerOf(member);
            else if (key == "fields")
                note.text = textFieldOf(member);
        }
        records.append(std::move(note));
    }
    return valid ? records : QList<NoteText>{};
}

// Walks the envelope: the "result" member goes to readResult, an "error"
// text makes the answer not plain, and so does any text after the object.
template <typename ReadResult> void readEnvelope(const QByteArray& body, ReadResult&& readResult) {
    const simdjson::padded_string json(body.constData(), size_t(body.size()));
    od::parser parser;
    od::document doc;
    need(parser.iterate(json).get(doc));
    od::object root;
    // A root that is not an object is not plain either.
    need(doc.get_object().get(root));
    bool sawResult = false;
    for (auto field : root) {
        std::string_view key;
        need(field.unescaped_key().get(key));
        od::value value;
        need(field.value().get(value));
        if (key == "result") {
            readResult(value);
            sawResult = true;
        } else if (key == "error") {
            // A null error is the success form; any other value goes to the general reader.
            bool isNull = false;
            need(value.is_null().get(isNull));
            if (!isNull)
                throw NotPlain{}; // an error, or something that is not one: the general reader decides
        }
    }
    const char* rest = nullptr;
    // A missing result is not plain either, so {"error":null} on its own gives nullopt.
    if (!sawResult || doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        throw NotPlain{};
}

} // namespace

NoteText noteTextOf(const QJsonObject& record) {
    NoteText note;
    const QJsonValue id = record.value(QLatin1String("noteId"));
    if (id.isDouble()) {
        const double d = id.toDouble();
        // Same range rule as integerOf's fractional case, so the QJsonValue and simdjson paths
        // agree on which ids they take.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63)
            note.noteId = id.toInteger();
    }
    // Each missing level yields an empty object or undefined value, so the text is simply absent.
    const QJsonValue value = record.value(QLatin1String("fields"))
                                 .toObject()
                                 .value(QLatin1String("Text"))
                                 .toObject()
                                 .value(QLatin1String("value"));
    if (value.isString())
        note.text = value.toString();
    return note;
}

// Gives nullopt only when the answer is not plain; a list holding a non-object gives an empty
// list, not nullopt.
std::optional<QList<NoteText>> decodeNoteTextsAnswer(const QByteArray& body) {
    try {
        QList<NoteText> records;
        readEnvelope(body, [&records](od::value& result) { records = recordsOf(result); });
        return records;
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

std::optional<QList<MultiReply>> decodeMultiAnswer(const QByteArray& body, const QStringList& actions) {
    // Any other action means nullopt before parsing, so the result member of MultiReply is never
    // filled on this path.
    for (const QString& action : actions)
        if (action != QLatin1String("findCards") && action != QLatin1String("findNotes") &&
            action != QLatin1String("notesInfo"))
            return std::nullopt;
    try {
        QList<MultiReply> replies;
        readEnvelope(body, [&](od::value& result) {
            od::array array;
            need(result.get_array().get(array));
            for (auto element : array) {
                // Checked before each append: with 2 actions, a third element throws.
                if (replies.size() == actions.size())
                    throw NotPlain{}; // more replies than actions
                // The action at the same position picks records or ids.
                const bool records = actions[replies.size()] == QLatin1String("notesInfo");
                od::value v;
                need(element.get(v));
                od::object envelope;
                // A reply that is not an object fails the whole answer, unlike a bad element
                // inside a reply's list.
                need(v.get_object().get(envelope));
                MultiReply reply;
                for (auto field : envelope) {
                    std::string_view key;
                    need(field.unescaped_key().get(key));
                    od::value member;
                    need(field.value().get(member));
                    // A non-text error leaves error absent, and a result beside an error is read
                    // all the same.
                    if (key == "error") {
                        std::string_view text;
                        if (member.get_string().get(text) == simdjson::SUCCESS)
                            reply.error = textOf(text);
                    } else if (key == "result") {
                        if (records)
                            reply.notes = recordsOf(member);
                        else
                            reply.ids = idsOf(member);
                    }
                }
                replies.append(std::move(reply));
            }
        });
        // Fewer replies than actions also gives nullopt; with no actions an empty array is the
        // only plain answer.
        if (replies.size() != actions.size())
            return std::nullopt;
        return replies;
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

} // namespace quillon
