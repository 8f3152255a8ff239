#pragma once

// A tiny HTTP server for tests: answers each request with the next queued
// status and body (then closes the connection, as AnkiConnect does) and
// records every request it received.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace quillon::test {

class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool dropConnection = false; // close without answering
        int delayMs = 0;
        QByteArray extraHeaders = {}; // whole lines, each ending in \r\n
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    bool listen(); // 127.0.0.1, an ephemeral port
    quint16 port() const;
    QUrl url() const;

    void enqueue(Answer answer) { answers_.enqueue(std::move(answer)); }
    void enqueue(int status, QByteArray body) { enqueue(Answer{status, std::move(body), false, 0, {}}); }
    // Used when the queue is empty.
    void setDefaultAnswer(Answer answer) { default_ = std::move(answer); }

    // Header lines (each ending in \r\n) added to every answer.
    void setExtraHeaders(QByteArray lines) { extraHeaders_ = std::move(lines); }

    const QList<Request>& requests() const { return requests_; }

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Answer& answer);

    QTcpServer server_;
    QQueue<Answer> answers_;
    Answer default_{200, R"({"result": null, "error": null})", false, 0, {}};
    QByteArray extraHeaders_;
    QList<Request> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
};

} // namespace quillon::test
