/*
 * Probes an AnkiConnect endpoint with up to two bare requests and turns what comes back into an
 * AnkiDiagnosis a user can act on. diagnoseAnki sends "version" through post, which gathers the
 * transport error, timeout, HTTP status and body into an Exchange. readAnswer sorts that Exchange
 * into a Kind by checking, in order, timeout, connection failure, a 403, the envelope's shape and
 * the error text. A version below 6 ends the probe there. Otherwise a "deckNames" request tells an
 * open collection from a missing profile.
 */
#include "anki/AnkiDiagnostics.h"

#include "anki/AnkiConnectError.h"
#include "async/Awaiters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace quillon {

namespace {

using Kind = AnkiDiagnosis::Kind;

AnkiDiagnosis make(Kind kind, QString problem, QString remedy) {
    AnkiDiagnosis d;
    d.kind = kind;
    d.problem = std::move(problem);
    d.remedy = std::move(remedy);
    return d;
}

QString addressText(const QUrl& endpoint) {
    return endpoint.host() + QLatin1Char(':') + QString::number(endpoint.port(80));
}

AnkiDiagnosis nothingListening(const QUrl& endpoint) {
    return make(Kind::nothingListening, QStringLiteral("Nothing answers on %1.").arg(addressText(endpoint)),
                QStringLiteral("Open Anki, and check under Tools → Add-ons that AnkiConnect is installed and "
                               "enabled, then restart Anki."));
}

AnkiDiagnosis notAnkiConnect(const QUrl& endpoint) {
    return make(
        Kind::notAnkiConnect,
        QStringLiteral("Something answers on %1, but it is not AnkiConnect.").arg(addressText(endpoint)),
        QStringLiteral("Close the other program that uses this port, or set AnkiConnect's "
                       "webBindPort to a free one and start Quillon with that address."));
}

AnkiDiagnosis notAnswering(std::chrono::milliseconds waited) {
    return make(Kind::notAnswering,
                QStringLiteral("Anki is open but did not answer within %1.")
                    .arg(AnkiConnectError::waitedText(waited)),
                QStringLiteral("Close any dialog Anki is showing, or wait for its sync or long operation to "
                               "finish."));
}

// What one POST left behind, for readAnswer to judge; status stays 0 when no HTTP status came
// back.
struct Exchange {
    bool transportFailed = false;
    bool timedOut = false;
    int status = 0;
    QByteArray body;
};

// Sends a bare envelope (empty params, API version 6) and records the outcome instead of throwing
// on a failed reply.
Task<Exchange> post(QNetworkAccessManager* network, QUrl endpoint, std::chrono::milliseconds timeout,
                    QString action) {
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Connection", "close");
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const QJsonObject envelope{{QStringLiteral("action"), action},
                               {QStringLiteral("version"), 6},
                               {QStringLiteral("params"), QJsonObject()}};
    ReplyPtr reply(network->post(request, QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
    Exchange exchange;
    exchange.body = co_await readReply(reply.get());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    exchange.status = status.isValid() ? status.toInt() : 0;
    const auto error = reply->error();
    // A cancel counts as a timeout as well, so any reply cancelled for whatever reason reads as
    // "Anki busy".
    exchange.timedOut =
        error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
    // Failure without a status only: an HTTP error answer such as 403 or 500 still carries a
    // status, so it goes on to the status and body checks instead of reading as nothing listening.
    exchange.transportFailed = error != QNetworkReply::NoError && !status.isValid();
    co_return exchange;
}

// Classifies one answer; ok means the envelope holds a result and no error.
AnkiDiagnosis readAnswer(const Exchange& exchange, const QUrl& endpoint, std::chrono::milliseconds timeout,
                         QJsonValue* result) {
    // Timeout is tested first because a timed-out reply also has an error and no status, and would
    // otherwise match transportFailed and read as nothing listening.
    if (exchange.timedOut)
        return notAnswering(timeout);
    if (exchange.transportFailed)
        return nothingListening(endpoint);
    if (exchange.status == 403)
        return make(Kind::refused, QStringLiteral("AnkiConnect refused the request from this program."),
                    QStringLiteral("In Anki, open Tools → Add-ons → AnkiConnect → Config and add "
                                   "\"http://localhost\" to webCorsOriginList, then restart Anki."));
    // A body that is not JSON, such as an HTML page, gives a document that is no object; its
    // object() is then empty, so the test below sends it to notAnkiConnect as well.
    const QJsonDocument doc = QJsonDocument::fromJson(exchange.body);
    const QJsonObject object = doc.object();
    if (!doc.isObject() ||
        (!object.contains(QLatin1String("result")) && !object.contains(QLatin1String("error"))))
        return notAnkiConnect(endpoint);
    // Only a text error counts. A null error, AnkiConnect's success form, falls through to the
    // result: {"result":6,"error":null} gives ok with result 6.
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isString()) {
        const QString message = error.toString();
        // Both known messages are matched as case-insensitive substrings, so extra words around
        // them still match; any other text becomes otherError.
        if (message.contains(QLatin1String("valid api key must be provided"), Qt::CaseInsensitive))
            return make(
                Kind::refused, QStringLiteral("AnkiConnect refused the request: it asks for an API key."),
                QStringLiteral("In Anki, open Tools → Add-ons → AnkiConnect → Config and set apiKey back "
                               "to null, then restart Anki."));
        if (message.contains(QLatin1String("collection is not available"), Qt::CaseInsensitive))
            return make(Kind::noCollection, QStringLiteral("Anki is open but no profile is loaded."),
                        QStringLiteral("Open your profile in Anki (File → Switch Profile)."));
        return make(Kind::otherError, QStringLiteral("AnkiConnect answered with an error: %1.").arg(message),
                    QStringLiteral("Restart Anki; if it persists, reinstall AnkiConnect."));
    }
    *result = object.value(QLatin1String("result"));
    return make(Kind::ok, {}, {});
}

// QJsonValue keeps every number as a double, so 6.0 passes while 6.5 or the text "6" does not.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && std::isfinite(v.toDouble()) && std::trunc(v.toDouble()) == v.toDouble();
}

} // namespace

// otherError, and any value outside the enum, fall out of the switch to "error".
QString AnkiDiagnosis::kindName(Kind kind) {
    switch (kind) {
    case Kind::ok:
        return QStringLiteral("ok");
    case Kind::nothingListening:
        return QStringLiteral("nothing-listening");
    case Kind::notAnkiConnect:
        return QStringLiteral("not-ankiconnect");
    case Kind::refused:
        return QStringLiteral("refused");
    case Kind::tooOld:
        return QStringLiteral("too-old");
    case Kind::notAnswering:
        return QStringLiteral("not-answering");
    case Kind::noCollection:
        return QStringLiteral("no-collection");
    case Kind::otherError:
        break;
    }
    return QStringLiteral("error");
}

Task<AnkiDiagnosis> diagnoseAnki(QNetworkAccessManager* network, QUrl endpoint,
                                 std::chrono::milliseconds timeout) {
    // This changes the manager passed in, so every later request through it also bypasses any
    // proxy.
    network->setProxy(QNetworkProxy::NoProxy);

    const Exchange version = co_await post(network, endpoint, timeout, QStringLiteral("version"));
    QJsonValue result;
    AnkiDiagnosis diagnosis = readAnswer(version, endpoint, timeout, &result);
    if (!diagnosis.isOk())
        co_return diagnosis;
    // An envelope of the right shape whose version is not an integer is taken as some other
    // server.
    if (!isInteger(result))
        co_return notAnkiConnect(endpoint);
    const int apiVersion = result.toInt();
    if (apiVersion < 6) {
        AnkiDiagnosis old =
            make(Kind::tooOld,
                 QStringLiteral("AnkiConnect is too old (API version %1; Quillon needs 6).").arg(apiVersion),
                 QStringLiteral(
                     "Update AnkiConnect under Tools → Add-ons → Check for Updates, then restart Anki."));
        old.version = apiVersion;
        co_return old;
    }

    // "version" is answered even without a profile; a deck list needs the collection.
    const Exchange decks = co_await post(network, endpoint, timeout, QStringLiteral("deckNames"));
    diagnosis = readAnswer(decks, endpoint, timeout, &result);
    // The version is kept even when "deckNames" fails, so a noCollection or notAnswering diagnosis
    // still carries it; on ok the remedy stays empty, so text() shows only the problem.
    diagnosis.version = apiVersion;
    if (diagnosis.isOk())
        diagnosis.problem = QStringLiteral("AnkiConnect is responding (API version %1).").arg(apiVersion);
    co_return diagnosis;
}

} // namespace quillon
