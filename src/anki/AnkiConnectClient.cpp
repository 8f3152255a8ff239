#include "anki/AnkiConnectClient.h"

#include "anki/TypedAnswers.h"
#include "async/Awaiters.h"
#include "storage/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <simdjson.h>

#include <cmath>

namespace quillon {

namespace {

// The envelope rules, in their order. Throws for a body that is not JSON, not
// an object, or that carries an "error" string.
std::optional<QJsonValue> readEnvelope(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Qt's parser refuses a bare scalar at the top level; that is still
        // JSON, just not an object, so it must read as a malformed answer.
        QJsonParseError wrappedError;
        QJsonDocument::fromJson("[" + body + "]", &wrappedError);
        if (wrappedError.error == QJsonParseError::NoError && !body.trimmed().isEmpty())
            throw AnkiConnectError::malformedResponse();
        throw JsonParseError(parseError.errorString());
    }
    if (!doc.isObject())
        throw AnkiConnectError::malformedResponse();
    const QJsonObject object = doc.object();
    if (!object.isEmpty()) {
        const QJsonValue error = object.value(QLatin1String("error"));
        if (error.isString())
            throw AnkiConnectError::ankiError(error.toString());
    }
    if (!object.contains(QLatin1String("result")))
        return std::nullopt;
    return object.value(QLatin1String("result"));
}

bool isJsonInteger(const QJsonValue& v) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Beyond 64 bits toInteger() would give 0, an id that exists nowhere.
    return std::isfinite(d) && std::trunc(d) == d && d >= -0x1p63 && d < 0x1p63;
}

} // namespace

AnkiConnectClient::AnkiConnectClient(QNetworkAccessManager* network, QUrl endpoint,
                                     std::chrono::milliseconds timeout)
    : network_(network)
    , endpoint_(std::move(endpoint))
    , timeout_(timeout) {
    // AnkiConnect is on loopback; a proxy from the environment must never sit in between.
    if (network_)
        network_->setProxy(QNetworkProxy::NoProxy);
}

QJsonArray AnkiConnectClient::idArray(const IdList& ids) {
    QJsonArray array;
    for (qint64 id : ids)
        array.append(QJsonValue(id));
    return array;
}

IdList AnkiConnectClient::decodeIdListAnswer(const QByteArray& body) {
    namespace od = simdjson::ondemand;
    od::parser parser;
    const simdjson::padded_string padded(body.constData(), size_t(body.size()));
    od::document doc;
    od::object object;
    if (parser.iterate(padded).get(doc) != simdjson::SUCCESS ||
        doc.get_object().get(object) != simdjson::SUCCESS)
        return toIdList(readEnvelope(body)); // not an object: the general reader gives the right error
    IdList ids;
    ids.reserve(body.size() / 16); // an id and its separator take about 15 bytes
    bool valid = true;
    std::optional<QString> error;
    for (auto field : object) {
        std::string_view key;
        od::value value;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
            field.value().get(value) != simdjson::SUCCESS)
            return toIdList(readEnvelope(body));
        if (key == "error") {
            std::string_view text;
            if (value.get_string().get(text) == simdjson::SUCCESS)
                error = QString::fromUtf8(text.data(), qsizetype(text.size()));
        } else if (key == "result") {
            od::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) {
                valid = false;
                continue;
            }
            for (auto element : array) {
                int64_t id = 0;
                if (!valid || element.get_int64().get(id) != simdjson::SUCCESS) {
                    valid = false; // a fraction, a string or a huge number: not a list of ids
                    continue;
                }
                ids.append(id);
            }
        }
    }
    const char* rest = nullptr;
    if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return toIdList(readEnvelope(body)); // trailing text: the general reader judges it
    if (error)
        throw AnkiConnectError::ankiError(*error);
    return valid ? ids : IdList{};
}

Task<QByteArray> AnkiConnectClient::post(AnkiConnectClient self, QString action, QJsonObject params) {
    if (!self.network_)
        throw AnkiConnectError::notReachable(QStringLiteral("no network session"));

    QNetworkRequest request(self.endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The add-on closes the socket after every answer without saying so; a
    // reused connection would then fail as a spurious "could not reach".
    request.setRawHeader("Connection", "close");
    request.setTransferTimeout(int(self.timeout_.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The same bytes QJsonDocument writes for well-formed text, without its
    // cost of a few milliseconds for each ten thousand card ids.
    JsonWriter envelope(1024);
    envelope.ch('{');
    envelope.key("action", true);
    envelope.string(action);
    envelope.key("params");
    envelope.value(params);
    envelope.key("version");
    envelope.integer(6);
    envelope.ch('}');
    const QByteArray payload = envelope.take();

    ReplyPtr reply(self.network_->post(request, payload));
    // A bounded read buffer makes the network thread hand the body over in
    // small pieces, each drained at once, instead of in a few large bursts.
    reply->setReadBufferSize(1024 * 1024);
    QByteArray body = co_await readReply(reply.get());

    // Only a transport failure is an error here: an HTTP error status with an
    // answer still counts by its body.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // The transfer timeout aborts the reply, which reads as "canceled". The
    // request went out, so Anki may still carry it out.
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        throw AnkiConnectError::notAnswering(self.timeout_);
    // Refused or unresolved: nothing was sent. Any other transport failure
    // happened after the request may have gone out.
    const bool neverSent =
        error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError;
    if (error != QNetworkReply::NoError && !status.isValid())
        throw neverSent ? AnkiConnectError::notReachable(reply->errorString())
                        : AnkiConnectError::lostAnswer(reply->errorString());
    if (error == QNetworkReply::RemoteHostClosedError)
        throw AnkiConnectError::lostAnswer(reply->errorString());
    // Whatever answers on the loopback port with a redirect is not AnkiConnect,
    // and following it would send the request somewhere the user never chose.
    if (status.isValid() && status.toInt() >= 300 && status.toInt() < 400)
        throw AnkiConnectError::notReachable(QStringLiteral("the server answered with a redirect (HTTP ") +
                                             QString::number(status.toInt()) +
                                             QStringLiteral("), which is not followed"));

    reply.reset();
    co_return body;
}

template <typename R>
Task<R> AnkiConnectClient::exchange(AnkiConnectClient self, QString action, QJsonObject params,
                                    std::function<R(const std::optional<QJsonValue>&)> convert,
                                    R (*decodeLarge)(const QByteArray&)) {
    QByteArray answer = co_await post(self, std::move(action), std::move(params));
    if (answer.size() <= largeAnswerBytes)
        co_return convert(readEnvelope(answer));

    // A large answer (tens of MB of notes) would stall the UI thread while it
    // is parsed; parse and convert it on a worker and bring back only the result.
    auto job = [answer = std::move(answer), convert = std::move(convert), decodeLarge]() {
        return decodeLarge ? decodeLarge(answer) : convert(readEnvelope(answer));
    };
    R result = co_await onWorkerThread(std::move(job));
    co_return result;
}

template <typename R>
Task<R> AnkiConnectClient::typed(QString action, QJsonObject params,
                                 R (*convert)(const std::optional<QJsonValue>&),
                                 R (*decodeLarge)(const QByteArray&)) const {
    return exchange<R>(*this, std::move(action), std::move(params), convert, decodeLarge);
}

Task<std::optional<QJsonValue>> AnkiConnectClient::sendRequest(QString action, QJsonObject params) const {
    std::function<std::optional<QJsonValue>(const std::optional<QJsonValue>&)> identity =
        [](const std::optional<QJsonValue>& v) {
            return v;
        };
    return exchange(*this, std::move(action), std::move(params), std::move(identity));
}

Task<void> AnkiConnectClient::discardResult(AnkiConnectClient self, QString action, QJsonObject params) {
    co_await self.sendRequest(std::move(action), std::move(params));
}

Task<bool> AnkiConnectClient::probe(AnkiConnectClient self) {
    try {
        std::optional<QJsonValue> result = co_await self.sendRequest(QStringLiteral("version"));
        co_return result.has_value() && isJsonInteger(*result);
    } catch (...) {
        co_return false;
    }
}

Task<bool> AnkiConnectClient::isAnkiReachable() const {
    return probe(*this);
}

IdList AnkiConnectClient::toIdList(const std::optional<QJsonValue>& result) {
    if (!result || !result->isArray())
        return {};
    const QJsonArray array = result->toArray();
    IdList ids;
    ids.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!isJsonInteger(v))
            return {};
        ids.append(v.toInteger());
    }
    return ids;
}

QList<QJsonObject> AnkiConnectClient::toObjectList(const std::optional<QJsonValue>& result) {
    if (!result || !result->isArray())
        return {};
    const QJsonArray array = result->toArray();
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return {};
        objects.append(v.toObject());
    }
    return objects;
}

QList<NoteText> AnkiConnectClient::toNoteTexts(const std::optional<QJsonValue>& result) {
    QList<NoteText> records;
    for (const QJsonObject& record : toObjectList(result))
        records.append(noteTextOf(record));
    return records;
}

QStringList AnkiConnectClient::toStringList(const std::optional<QJsonValue>& result) {
    if (!result || !result->isArray())
        return {};
    const QJsonArray array = result->toArray();
    QStringList strings;
    strings.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isString())
            return {};
        strings.append(v.toString());
    }
    return strings;
}

QMap<QString, IdList> AnkiConnectClient::toDeckMap(const std::optional<QJsonValue>& result) {
    if (!result || !result->isObject())
        return {};
    const QJsonObject object = result->toObject();
    QMap<QString, IdList> decks;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return {};
        const IdList ids = toIdList(QJsonValue(it.value()));
        if (ids.isEmpty() && !it.value().toArray().isEmpty())
            return {};
        decks.insert(it.key(), ids);
    }
    return decks;
}

QList<bool> AnkiConnectClient::toBoolList(const std::optional<QJsonValue>& result) {
    if (!result || !result->isArray())
        return {};
    const QJsonArray array = result->toArray();
    QList<bool> flags;
    flags.reserve(array.size());
    for (const QJsonValue& v : array)
        flags.append(v.isBool() && v.toBool());
    return flags;
}

QList<MultiReply> AnkiConnectClient::toMultiReplies(const std::optional<QJsonValue>& result,
                                                    qsizetype actions) {
    if (!result || !result->isArray())
        throw AnkiConnectError::malformedResponse();
    const QJsonArray array = result->toArray();
    if (array.size() != actions)
        throw AnkiConnectError::malformedResponse();
    QList<MultiReply> replies;
    replies.reserve(array.size());
    for (const QJsonValue& v : array) {
        // Every sub-action carries its own version, so each answer is an envelope.
        if (!v.isObject())
            throw AnkiConnectError::malformedResponse();
        const QJsonObject envelope = v.toObject();
        MultiReply reply;
        if (const QJsonValue error = envelope.value(QLatin1String("error")); error.isString())
            reply.error = error.toString();
        else if (envelope.contains(QLatin1String("result")))
            reply.result = envelope.value(QLatin1String("result"));
        replies.append(std::move(reply));
    }
    return replies;
}

namespace {

// The typed members for a reply read the general way.
void typeReply(MultiReply& reply, const QString& action) {
    if (action == QLatin1String("findCards") || action == QLatin1String("findNotes")) {
        reply.ids = AnkiConnectClient::toIdList(reply.result);
        reply.result.reset();
    } else if (action == QLatin1String("notesInfo")) {
        reply.notes = AnkiConnectClient::toNoteTexts(reply.result);
        reply.result.reset();
    }
}

QList<MultiReply> decodeMulti(const QByteArray& body, const QStringList& actions) {
    if (std::optional<QList<MultiReply>> replies = decodeMultiAnswer(body, actions))
        return std::move(*replies);
    QList<MultiReply> replies = AnkiConnectClient::toMultiReplies(readEnvelope(body), actions.size());
    for (qsizetype i = 0; i < replies.size(); ++i)
        typeReply(replies[i], actions[i]);
    return replies;
}

} // namespace

Task<QList<MultiReply>> AnkiConnectClient::sendMulti(AnkiConnectClient self, QList<MultiAction> actions) {
    QJsonArray list;
    QStringList names;
    for (const MultiAction& a : actions) {
        list.append(QJsonObject{{QStringLiteral("action"), a.action},
                                {QStringLiteral("version"), 6},
                                {QStringLiteral("params"), a.params}});
        names.append(a.action);
    }
    QString action = QStringLiteral("multi");
    QJsonObject params{{QStringLiteral("actions"), list}};
    QByteArray answer = co_await post(self, std::move(action), std::move(params));
    if (answer.size() <= largeAnswerBytes)
        co_return decodeMulti(answer, names);
    // Megabytes of notesInfo records are read on a worker, straight into
    // what the caller uses.
    auto job = [answer = std::move(answer), names = std::move(names)] {
        return decodeMulti(answer, names);
    };
    QList<MultiReply> replies = co_await onWorkerThread(std::move(job));
    co_return replies;
}

Task<QList<MultiReply>> AnkiConnectClient::multi(QList<MultiAction> actions) const {
    return sendMulti(*this, std::move(actions));
}

Task<IdList> AnkiConnectClient::findCards(QString query) const {
    return typed<IdList>(QStringLiteral("findCards"), QJsonObject{{QStringLiteral("query"), query}},
                         &toIdList, &decodeIdListAnswer);
}

Task<IdList> AnkiConnectClient::findNotes(QString query) const {
    return typed<IdList>(QStringLiteral("findNotes"), QJsonObject{{QStringLiteral("query"), query}},
                         &toIdList, &decodeIdListAnswer);
}

namespace {

QList<NoteText> decodeNoteTexts(const QByteArray& body) {
    if (std::optional<QList<NoteText>> records = decodeNoteTextsAnswer(body))
        return std::move(*records);
    return AnkiConnectClient::toNoteTexts(readEnvelope(body));
}

} // namespace

Task<QList<NoteText>> AnkiConnectClient::noteTexts(IdList notes) const {
    return typed<QList<NoteText>>(QStringLiteral("notesInfo"),
                                  QJsonObject{{QStringLiteral("notes"), idArray(notes)}}, &toNoteTexts,
                                  &decodeNoteTexts);
}

Task<QByteArray> AnkiConnectClient::notesInfoAnswer(IdList notes) const {
    return post(*this, QStringLiteral("notesInfo"), QJsonObject{{QStringLiteral("notes"), idArray(notes)}});
}

Task<QStringList> AnkiConnectClient::deckNames() const {
    return typed<QStringList>(QStringLiteral("deckNames"), QJsonObject(), &toStringList);
}

Task<QMap<QString, IdList>> AnkiConnectClient::getDecks(IdList cards) const {
    return typed<QMap<QString, IdList>>(QStringLiteral("getDecks"),
                                        QJsonObject{{QStringLiteral("cards"), idArray(cards)}}, &toDeckMap);
}

Task<QList<bool>> AnkiConnectClient::checkedSuspensionStates(AnkiConnectClient self, IdList cards) {
    // g++ 12 cannot build QStringLiteral inside a coroutine.
    Task<QList<bool>> request =
        self.typed<QList<bool>>(QString::fromLatin1("areSuspended"),
                                QJsonObject{{QString::fromLatin1("cards"), idArray(cards)}}, &toBoolList);
    QList<bool> states = co_await std::move(request);
    // One answer per card, in order; a shorter or longer list cannot be
    // matched to the cards at all.
    if (states.size() != cards.size())
        throw AnkiConnectError::malformedResponse();
    co_return states;
}

Task<QList<bool>> AnkiConnectClient::areSuspended(IdList cards) const {
    return checkedSuspensionStates(*this, std::move(cards));
}

Task<void> AnkiConnectClient::unsuspend(IdList cards) const {
    return discardResult(*this, QStringLiteral("unsuspend"),
                         QJsonObject{{QStringLiteral("cards"), idArray(cards)}});
}

Task<void> AnkiConnectClient::suspend(IdList cards) const {
    return discardResult(*this, QStringLiteral("suspend"),
                         QJsonObject{{QStringLiteral("cards"), idArray(cards)}});
}

Task<void> AnkiConnectClient::changeDeck(IdList cards, QString deck) const {
    return discardResult(
        *this, QStringLiteral("changeDeck"),
        QJsonObject{{QStringLiteral("cards"), idArray(cards)}, {QStringLiteral("deck"), deck}});
}

} // namespace quillon
