/*
 * Serves canned HTTP answers on a loopback port for tests. Each accepted socket collects bytes in
 * its own buffer until the headers and the Content-Length body have arrived. The request is then
 * recorded and answered with the next queued Answer, or with the default one when the queue is
 * empty, and the socket is closed. A buffer lives in buffers_ until its peer disconnects.
 */
#include "support/ScriptedHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace quillon::test {

ScriptedHttpServer::ScriptedHttpServer(QObject* parent)
    : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

ScriptedHttpServer::~ScriptedHttpServer() {
    // Open sockets would report their disconnection into members already gone.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
        delete socket;
    }
}

bool ScriptedHttpServer::listen() {
    // Port 0 makes the system choose a free port, which port() reads back after a successful
    // listen.
    return server_.listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedHttpServer::port() const {
    return server_.serverPort();
}

QUrl ScriptedHttpServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void ScriptedHttpServer::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::onReadable(QTcpSocket* socket) {
    // operator[] creates an empty buffer on the first read, so a request that arrives in several
    // pieces is put back together across calls.
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qsizetype length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.insert(name, value);
        if (name == "content-length")
            length = value.toLongLong();
    }
    // Waits for the whole body. With the blank line found at 100 and a Content-Length of 20, 124
    // bytes are needed. A request without Content-Length counts as having no body.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // The whole buffer is cleared, so any bytes after this body are not kept for a later request.
    buffer.clear();
    requests_.append(request);

    const Answer answer = answers_.isEmpty() ? default_ : answers_.dequeue();
    if (answer.delayMs > 0) {
        // The socket is the timer's context, so if the socket is deleted before the delay ends,
        // the answer is never sent.
        QTimer::singleShot(answer.delayMs, socket, [this, socket, answer] { respond(socket, answer); });
    } else {
        respond(socket, answer);
    }
}

void ScriptedHttpServer::respond(QTcpSocket* socket, const Answer& answer) {
    if (!answer.dropConnection) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        head += "Content-Type: application/json\r\n";
        head += answer.extraHeaders;
        head += extraHeaders_;
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
        socket->write(head);
        socket->write(answer.body);
    }
    socket->disconnectFromHost();
}

} // namespace quillon::test
