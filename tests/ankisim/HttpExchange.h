#pragma once

// A raw HTTP exchange with a server running on this thread's event loop: the
// request is written by hand so the test sees exactly what the server sends
// back, and whether it closes the connection.

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QMap>
#include <QTcpSocket>
#include <QTimer>

namespace ankisim::test {

struct HttpExchange {
    bool connected = false;
    bool closedByServer = false;
    QByteArray raw;
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
};

inline void parseResponse(HttpExchange& ex) {
    const qsizetype end = ex.raw.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = ex.raw.left(end).split('\n');
    ex.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            ex.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    ex.body = ex.raw.mid(end + 4);
}

inline QByteArray postRequest(const QByteArray& body, const QByteArray& extraHeaders = {}) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// Sends the request in the given pieces (the event loop runs between them)
// and waits until the server closes the connection or the timeout passes.
inline HttpExchange exchangePieces(quint16 port, const QList<QByteArray>& pieces, int timeoutMs = 5000) {
    HttpExchange ex;
    QTcpSocket socket;
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { ex.raw += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        ex.raw += socket.readAll();
        ex.closedByServer = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            ex.closedByServer = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    watchdog.start(timeoutMs);
    if (socket.state() != QAbstractSocket::ConnectedState)
        loop.exec();
    ex.connected = socket.state() == QAbstractSocket::ConnectedState;
    if (!ex.connected)
        return ex;
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        socket.flush();
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        if (ex.closedByServer)
            break;
    }
    if (!ex.closedByServer && watchdog.isActive())
        loop.exec();
    ex.raw += socket.readAll();
    parseResponse(ex);
    return ex;
}

inline HttpExchange exchange(quint16 port, const QByteArray& rawRequest, int timeoutMs = 5000) {
    return exchangePieces(port, {rawRequest}, timeoutMs);
}

inline HttpExchange post(quint16 port, const QByteArray& body) {
    return exchange(port, postRequest(body));
}

} // namespace ankisim::test
