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
    Task<QList<QJsonObject>> notesInfo(IdList notes) const;
    // A notesInfo reduced to the distinct tags of the notes, in order of first
    // appearance; notes without a list of text tags are skipped.
    Task<QStringList> noteTags(IdList notes) const;
    Task<QStringList> deckNames() const;
    Task<QMap<QString, IdList>> getDecks(IdList cards) const;
    Task<void> unsuspend(IdList cards) const;
    Task<void> suspend(IdList cards) const;
    Task<QList<bool>> areSuspended(IdList cards) const;
    Task<void> changeDeck(IdList cards, QString deck) const;

    // Result conversions, shared by the UI-thread and worker-thread paths.
    static IdList toIdList(const std::optional<QJsonValue>& result);
    static QList<QJsonObject> toObjectList(const std::optional<QJsonValue>& result);
    static QStringList toStringList(const std::optional<QJsonValue>& result);
    static QMap<QString, IdList> toDeckMap(const std::optional<QJsonValue>& result);
    static QList<bool> toBoolList(const std::optional<QJsonValue>& result);

    static QJsonArray idArray(const IdList& ids);

private:
    // Every operation's coroutine takes the client by value: a lazy task may
    // run after the client object it was called on is gone.
    template <typename R>
    static Task<R> exchange(AnkiConnectClient self, QString action, QJsonObject params,
                            std::function<R(const std::optional<QJsonValue>&)> convert);
    template <typename R>
    Task<R> typed(QString action, QJsonObject params, R (*convert)(const std::optional<QJsonValue>&)) const;
    // One POST; the answer's body, or the transport's failure.
    static Task<QByteArray> post(AnkiConnectClient self, QString action, QJsonObject params);
    static Task<QStringList> fetchNoteTags(AnkiConnectClient self, IdList notes);
    static Task<void> discardResult(AnkiConnectClient self, QString action, QJsonObject params);
    static Task<bool> probe(AnkiConnectClient self);

    QPointer<QNetworkAccessManager> network_;
    QUrl endpoint_;
    std::chrono::milliseconds timeout_;
};

} // namespace quillon
