#pragma once

// The simulated AnkiConnect server: HTTP/1.1 on 127.0.0.1, one request per
// connection and then the connection is closed (without a "Connection: close"
// header, like the add-on), requests answered one at a time. Every request
// is logged; faults can be injected.

#include "ankisim/Collection.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;

namespace ankisim {

class AnkiConnect;

struct LoggedRequest {
    QString action; // empty when the body is not a JSON object with an action
    QJsonObject params;
    QDateTime time;
    QByteArray body;
    QJsonValue version; // undefined when absent
    QByteArray method;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
};

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(Collection collection, QObject* parent = nullptr);
    ~Server() override;

    // 127.0.0.1 only; 0 picks a free port.
    bool listen(quint16 port = 0);
    QString errorString() const;
    // Stops listening and drops every open connection, like Anki quitting;
    // listen() on the same port brings it back.
    void close();
    bool isListening() const;
    quint16 port() const;
    QUrl url() const; // http://127.0.0.1:PORT

    Collection& collection() { return collection_; }
    const Collection& collection() const { return collection_; }

    const QList<LoggedRequest>& requestLog() const { return log_; }
    QStringList loggedActions() const;
    // The actions asked, with each "multi" request's actions in its place,
    // and their parameters.
    QStringList askedActions() const;
    QList<QJsonObject> askedParams() const;
    void clearLog();

    void setProfileName(const QString& name);
    void setApiKey(std::optional<QString> key);

    // Fault injection. For one request the first fault that applies wins, in
    // this order: dropped connection, raw answer, failed request, failed action.
    // Latency delays every answer (faulty ones too); requests still queue.
    void setLatency(std::chrono::milliseconds perRequest);
    // Paces the server like the add-on, which runs on Anki's main thread
    // polled by a timer: each tick accepts at most one waiting connection and
    // answers at most one request. Zero (the default) answers at once.
    void setTickInterval(std::chrono::milliseconds interval);
    // The action answers {"result": null, "error": error} until cleared, also
    // inside "multi" (where only that action fails); a null error clears it.
    void failAction(const QString& action, const QString& error);
    void failNextRequests(int n, const QString& error);
    // The next n requests get this body with this HTTP status instead of an answer.
    void answerNextRaw(int n, QByteArray body, int httpStatus = 200);
    // The next n requests are read, logged, and their connection closed without an answer.
    void dropNextConnections(int n);
    void clearFaults();

signals:
    void requestLogged(int index);
    // A request was dealt with: answered, or its connection dropped. The
    // index is the one it was logged under.
    void requestFinished(int index);

private:
    struct Connection {
        QByteArray buffer;
        bool complete = false;
    };
    struct Pending {
        QPointer<QTcpSocket> socket;
        int logIndex = 0;
        LoggedRequest request;
    };

    QList<QJsonObject> asked() const; // {"action": …, "params": …} each
    void onNewConnection();
    void acceptOne(QTcpSocket* socket);
    void onTick();
    void onReadyRead(QTcpSocket* socket);
    void processNext();
    void respond(const Pending& pending);
    void finish(const Pending& pending);
    void writeResponse(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& origin);

    Collection collection_;
    std::unique_ptr<AnkiConnect> anki_;
    QTcpServer server_;
    QHash<QTcpSocket*, Connection> connections_;
    QQueue<Pending> queue_;
    bool busy_ = false;
    QTimer latencyTimer_;
    std::optional<Pending> delayed_;
    QList<LoggedRequest> log_;

    std::chrono::milliseconds latency_{0};
    QTimer tickTimer_;
    QHash<QString, QString> failedActions_;
    int failNext_ = 0;
    QString failNextError_;
    int rawNext_ = 0;
    QByteArray rawBody_;
    int rawStatus_ = 200;
    int dropNext_ = 0;
};

} // namespace ankisim
