#pragma once

// The AnkiConnect add-on's request handling, without the transport: a request
// body in, the reply body out, with the add-on's envelope, error texts and
// quirks (unsuspend answering null, suspend's list skipping, unknown ids filed
// under "Default", …).

#include "ankisim/Collection.h"
#include "ankisim/PyJson.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace ankisim {

class AnkiConnect {
public:
    static constexpr int apiVersion = 6;

    explicit AnkiConnect(Collection& collection)
        : collection_(collection) {}

    // The parts of a request the log keeps; empty when the body does not parse.
    struct RequestSummary {
        QString action;
        QJsonObject params;
        QJsonValue version;
    };
    static RequestSummary summarize(const QByteArray& body);

    // The reply body for a request body, executing the action.
    QByteArray answer(const QByteArray& body);
    // {"result": null, "error": message} as json.dumps writes it.
    static QByteArray errorReply(const QString& message);

    void setProfileName(const QString& name) { profile_ = name; }
    // Requests must then carry this "key"; without one any key is refused.
    void setApiKey(std::optional<QString> key) { apiKey_ = std::move(key); }
    // Actions that fail with the given error, inside "multi" too; not owned.
    void setActionFailures(const QHash<QString, QString>* failures) { failures_ = failures; }

private:
    pyjson::Value dispatch(const QJsonObject& request);

    Collection& collection_;
    QString profile_ = QStringLiteral("User 1");
    std::optional<QString> apiKey_;
    const QHash<QString, QString>* failures_ = nullptr;
};

} // namespace ankisim
