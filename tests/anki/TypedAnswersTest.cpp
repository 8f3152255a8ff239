#include "anki/TypedAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

QString describe(const NoteText& n) {
    return (n.noteId ? QString::number(*n.noteId) : QStringLiteral("-")) + u'/' +
           n.text.value_or(QStringLiteral("-"));
}

QStringList describe(const QList<NoteText>& notes) {
    QStringList out;
    for (const NoteText& n : notes)
        out.append(describe(n));
    return out;
}

} // namespace

// Each record read straight from the bytes must be what the generic reader
// makes of the same record, including the odd ones.
TEST(TypedAnswers, NotesInfoRecordsReadAsTheGenericReaderReadsThem) {
    const QByteArray records = R"([
        {"noteId": 11, "fields": {"Front": {"value": "x", "order": 0}, "Text": {"value": "Caf\u00e9 \"BNP\"", "order": 1}}},
        {},
        {"noteId": 12.0, "fields": {"Text": {"value": 5}}},
        {"noteId": 13.5, "fields": {"Text": "flat"}},
        {"noteId": "14", "fields": []},
        {"noteId": 99999999999999999999, "fields": {"Text": {"order": 0}}},
        {"fields": {"Text": {"value": ""}}, "noteId": -3}
    ])";
    const std::optional<QList<NoteText>> typed =
        decodeNoteTextsAnswer(R"({"result": )" + records + R"(, "error": null})");
    ASSERT_TRUE(typed);
    QList<NoteText> generic;
    for (const QJsonValue& v : QJsonDocument::fromJson(records).array())
        generic.append(noteTextOf(v.toObject()));
    EXPECT_EQ(describe(*typed), describe(generic));
    EXPECT_EQ(describe(*typed), (QStringList{"11/Café \"BNP\"", "-/-", "12/-", "-/-", "-/-", "-/-", "-3/"}));
}

TEST(TypedAnswers, AnythingButAPlainSuccessIsLeftToTheGeneralReader) {
    const QByteArray bodies[] = {
        R"({"result": null, "error": "collection is not available"})",
        R"({"result": [], "error": 5})",
        R"({"error": null})",
        R"([{"noteId": 1}])",
        R"({"result": [{"noteId": 1}]})"
        " trailing",
        "<html>busy</html>",
        R"({"result": [{"noteId": 1})",
    };
    for (const QByteArray& body : bodies) {
        EXPECT_FALSE(decodeNoteTextsAnswer(body)) << body.toStdString();
        EXPECT_FALSE(decodeMultiAnswer(body, {"notesInfo"})) << body.toStdString();
    }
    // A list of records with one that is no object reads as no records, as
    // the generic reader has it.
    EXPECT_EQ(decodeNoteTextsAnswer(R"({"result": [{"noteId": 1}, null], "error": null})")->size(), 0);
}

TEST(TypedAnswers, MultiRepliesAreTypedByTheirAction) {
    const QByteArray body = R"({"result": [
        {"result": [1, 2.0, 3], "error": null},
        {"result": [1, 2.5], "error": null},
        {"result": null, "error": "Search error"},
        {"result": [{"noteId": 7, "fields": {"Text": {"value": "renin", "order": 0}}}], "error": null},
        {"result": [9223372036854775807], "error": null},
        {"result": [9223372036854775808], "error": null}
    ], "error": null})";
    const QStringList actions = {"findCards", "findNotes", "findCards",
                                 "notesInfo", "findCards", "findNotes"};
    const std::optional<QList<MultiReply>> replies = decodeMultiAnswer(body, actions);
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 6);
    EXPECT_EQ((*replies)[0].ids, (IdList{1, 2, 3}));
    EXPECT_TRUE((*replies)[1].ids.isEmpty()); // a fraction is no id, so the list is none
    EXPECT_EQ((*replies)[2].error, "Search error");
    EXPECT_EQ(describe((*replies)[3].notes), (QStringList{"7/renin"}));
    EXPECT_EQ((*replies)[4].ids, (IdList{9223372036854775807LL}));
    EXPECT_TRUE((*replies)[5].ids.isEmpty());

    // One reply too many or too few, or an action read another way: the
    // general reader takes over.
    EXPECT_FALSE(decodeMultiAnswer(body, actions.mid(0, 5)));
    EXPECT_FALSE(decodeMultiAnswer(body, actions + QStringList{"findCards"}));
    EXPECT_FALSE(decodeMultiAnswer(
        body, {"findCards", "findNotes", "findCards", "notesInfo", "findCards", "deckNames"}));
}
