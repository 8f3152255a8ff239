#pragma once

// The one way into the user's Anki collection: AnkiConnect's JSON-over-HTTP
// interface. Each call is one POST on a connection of its own; every failure
// surfaces as an AnkiConnectError (or a JsonParseError for a body that is not
// JSON at all). The client keeps no state between calls.

#include "anki/AnkiConnectError.h"
#include "async/Task.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace quillon {

using CardId = qint64;
using NoteId = qint64;
using IdList = QList<qint64>;

// What a notesInfo record holds for the whole-word test: the note's id and
// its "Text" field, each absent when the record has none of that kind.
struct NoteText {
    std::optional<NoteId> noteId;
    std::optional<QString> text;
};

// One action inside a "multi" request, and what the add-on answered for it:
// a sub-action's error fails that action only, never the whole request.
struct MultiAction {
    QString action;
    QJsonObject params;
};
struct MultiReply {
    std::optional<QJsonValue> result; // any action but the three read into the typed members
    IdList ids;                       // findCards, findNotes: empty unless a list of ids
    QList<NoteText> notes;            // notesInfo: empty unless a list of records
    std::optional<QString> error;
};

class AnkiConnectClient {
public:
    static QUrl defaultEndpoint() { return QUrl(QStringLiteral("http://127.0.0.1:8765")); }
    static constexpr std::chrono::milliseconds defaultTimeout{60000};
    // Answers larger than this are parsed on a worker thread.
    static constexpr qsizetype largeAnswerBytes = 1024 * 1024;

    explicit AnkiConnectClient(QNetworkAccessManager* network, QUrl endpoint = defaultEndpoint(),
                               std::chrono::milliseconds timeout = defaultTimeout);

    QUrl endpoint() const { return endpoint_; }

    // The generic exchange: the "result" member, or nothing when it is absent.
    Task<std::optional<QJsonValue>> sendRequest(QString action, QJsonObject params = {}) const;

    // A "version" request reduced to yes/no; never throws.
    Task<bool> isAnkiReachable() const;

    Task<IdList> findCards(QString query) const;
    Task<IdList> findNotes(QString query) const;
    // notesInfo read straight into each record's id and "Text" field; an
    // unknown note answers a record with neither.
    Task<QList<NoteText>> noteTexts(IdList notes) const;
    // A notesInfo answer as it came, for a caller that decodes it on a worker
    // (see DistinctNoteTags) while it sends its next request.
    Task<QByteArray> notesInfoAnswer(IdList notes) const;
    Task<QStringList> deckNames() const;
    Task<QMap<QString, IdList>> getDecks(IdList cards) const;
    Task<void> unsuspend(IdList cards) const;
    Task<void> suspend(IdList cards) const;
    Task<QList<bool>> areSuspended(IdList cards) const;
    Task<void> changeDeck(IdList cards, QString deck) const;
    // Several actions in one request, answered in order. An add-on without
    // "multi" refuses the whole request with an AnkiConnectError.
    Task<QList<MultiReply>> multi(QList<MultiAction> actions) const;

    // Result conversions, shared by the UI-thread and worker-thread paths.
    static IdList toIdList(const std::optional<QJsonValue>& result);
    static QList<QJsonObject> toObjectList(const std::optional<QJsonValue>& result);
    static QList<NoteText> toNoteTexts(const std::optional<QJsonValue>& result);
    static QStringList toStringList(const std::optional<QJsonValue>& result);
    static QMap<QString, IdList> toDeckMap(const std::optional<QJsonValue>& result);
    static QList<bool> toBoolList(const std::optional<QJsonValue>& result);
    // A whole answer whose result is a list of ids, decoded in one pass
    // without a document tree (for large answers, on a worker thread); the
    // same outcome as readEnvelope followed by toIdList.
    static IdList decodeIdListAnswer(const QByteArray& body);
    // Throws malformedResponse unless there is one reply per action.
    static QList<MultiReply> toMultiReplies(const std::optional<QJsonValue>& result, qsizetype actions);

    static QJsonArray idArray(const IdList& ids);

private:
    // Every operation's coroutine takes the client by value: a lazy task may
    // run after the client object it was called on is gone.
    // decodeLarge, when given, reads a large answer straight into the result.
    template <typename R>
    static Task<R> exchange(AnkiConnectClient self, QString action, QJsonObject params,
                            std::function<R(const std::optional<QJsonValue>&)> convert,
                            R (*decodeLarge)(const QByteArray&) = nullptr);
    template <typename R>
    Task<R> typed(QString action, QJsonObject params, R (*convert)(const std::optional<QJsonValue>&),
                  R (*decodeLarge)(const QByteArray&) = nullptr) const;
    // One POST; the answer's body, or the transport's failure.
    static Task<QByteArray> post(AnkiConnectClient self, QString action, QJsonObject params);
    static Task<void> discardResult(AnkiConnectClient self, QString action, QJsonObject params);
    static Task<QList<MultiReply>> sendMulti(AnkiConnectClient self, QList<MultiAction> actions);
    static Task<bool> probe(AnkiConnectClient self);
    static Task<QList<bool>> checkedSuspensionStates(AnkiConnectClient self, IdList cards);

    QPointer<QNetworkAccessManager> network_;
    QUrl endpoint_;
    std::chrono::milliseconds timeout_;
};

} // namespace quillon
