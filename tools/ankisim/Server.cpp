/*
 * Runs the HTTP side of the simulated AnkiConnect on the Qt event loop. Each accepted socket gets
 * a Connection that buffers bytes until the headers and Content-Length are satisfied. Each
 * complete request is then logged, announced through requestLogged, and queued as a Pending.
 * Answers leave the queue one at a time: through processNext when there is no tick timer, or
 * through onTick when there is one. latencyTimer_ can hold an answer, with busy_ set so that no
 * later answer overtakes it. respond picks the first fault that applies, or the real answer,
 * writes it, and emits requestFinished with the log index.
 */
#include "ankisim/Server.h"

#include "ankisim/AnkiConnect.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpSocket>

namespace ankisim {

namespace {

// Covers the statuses writeResponse is normally asked for; any other code, such as a raw status of
// 418, goes out as "418 Unknown".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Unknown";
    }
}

// The add-on's default CORS list is just http://localhost, which also lets
// in pages on 127.0.0.1 and browser extensions.
bool allowedOrigin(const QByteArray& origin) {
    return origin == "http://localhost" || origin.startsWith("http://127.0.0.1") ||
           origin.startsWith("https://127.0.0.1") || origin.startsWith("chrome-extension://") ||
           origin.startsWith("moz-extension://") || origin.startsWith("safari-web-extension://");
}

// Python's int() of a header value (the add-on's Content-Length handling).
std::optional<qint64> pythonInt(const QByteArray& value) {
    // Underscores are removed before parsing, so " 1_000 " gives 1000. Anything toLongLong
    // rejects, including an empty value, gives nullopt; negative numbers come back as they are and
    // the caller clamps them.
    QByteArray v = value.trimmed();
    v.replace('_', "");
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

Server::Server(Collection collection, QObject* parent)
    : QObject(parent)
    , collection_(std::move(collection))
    , anki_(std::make_unique<AnkiConnect>(collection_)) {
    // AnkiConnect gets a pointer to this hash, so later failAction calls take effect there without
    // being handed over again.
    anki_->setActionFailures(&failedActions_);
    connect(&server_, &QTcpServer::newConnection, this, &Server::onNewConnection);
    connect(&tickTimer_, &QTimer::timeout, this, &Server::onTick);
    tickTimer_.setTimerType(Qt::PreciseTimer);
    latencyTimer_.setSingleShot(true);
    // close() may have cleared delayed_ before the timer fires. The value is copied before the
    // reset so respond never works on the member. Clearing busy_ and calling processNext then lets
    // queued requests continue.
    connect(&latencyTimer_, &QTimer::timeout, this, [this] {
        if (!delayed_)
            return;
        const Pending pending = *delayed_;
        delayed_.reset();
        respond(pending);
        busy_ = false;
        processNext();
    });
}

Server::~Server() {
    // Sockets would report their disconnection into members already gone.
    close();
}

bool Server::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

QString Server::errorString() const {
    return server_.errorString();
}

// Order matters. The timer and the queue are cleared first so that nothing is answered during
// teardown. Each socket is detached from this before abort() so its disconnected handler does not
// touch connections_. The keys are copied because connections_ is emptied before the loop.
void Server::close() {
    server_.close();
    latencyTimer_.stop();
    delayed_.reset();
    queue_.clear();
    busy_ = false;
    const QList<QTcpSocket*> sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool Server::isListening() const {
    return server_.isListening();
}

quint16 Server::port() const {
    return server_.serverPort();
}

QUrl Server::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

// Lists top-level actions only, so a multi request shows up once as "multi".
QStringList Server::loggedActions() const {
    QStringList actions;
    for (const LoggedRequest& r : log_)
        actions.append(r.action);
    return actions;
}

// A multi request is replaced by its sub-objects as sent, so a multi of two actions adds two
// entries and none named multi. A request whose action is empty still adds an entry with an empty
// action.
QList<QJsonObject> Server::asked() const {
    QList<QJsonObject> asked;
    for (const LoggedRequest& r : log_) {
        if (r.action != u"multi") {
            asked.append(
                QJsonObject{{QStringLiteral("action"), r.action}, {QStringLiteral("params"), r.params}});
            continue;
        }
        for (const QJsonValue& sub : r.params.value(QLatin1String("actions")).toArray())
            asked.append(sub.toObject());
    }
    return asked;
}

QStringList Server::askedActions() const {
    QStringList actions;
    for (const QJsonObject& a : asked())
        actions.append(a.value(QLatin1String("action")).toString());
    return actions;
}

QList<QJsonObject> Server::askedParams() const {
    QList<QJsonObject> params;
    for (const QJsonObject& a : asked())
        params.append(a.value(QLatin1String("params")).toObject());
    return params;
}

void Server::clearLog() {
    log_.clear();
}

void Server::setProfileName(const QString& name) {
    anki_->setProfileName(name);
}

void Server::setApiKey(std::optional<QString> key) {
    anki_->setApiKey(std::move(key));
}

void Server::setLatency(std::chrono::milliseconds perRequest) {
    latency_ = perRequest;
}

void Server::setTickInterval(std::chrono::milliseconds interval) {
    // Stopping the timer first matters, because onNewConnection and processNext both do nothing
    // while it runs. Connections and requests that piled up during ticking are taken at once here,
    // and the backlog goes back to the default of -1.
    if (interval.count() <= 0) {
        tickTimer_.stop();
        server_.setListenBacklogSize(-1);
        onNewConnection();
        processNext();
        return;
    }
    // The add-on listens with a backlog of five.
    server_.setListenBacklogSize(5);
    tickTimer_.start(interval);
}

void Server::failAction(const QString& action, const QString& error) {
    // Only a null string clears; an empty but non-null error still makes the action fail, with an
    // empty error text.
    if (error.isNull())
        failedActions_.remove(action);
    else
        failedActions_.insert(action, error);
}

void Server::failNextRequests(int n, const QString& error) {
    failNext_ = n;
    failNextError_ = error;
}

void Server::answerNextRaw(int n, QByteArray body, int httpStatus) {
    rawNext_ = n;
    rawBody_ = std::move(body);
    rawStatus_ = httpStatus;
}

void Server::dropNextConnections(int n) {
    dropNext_ = n;
}

// Resets the counters and latency only: the tick interval, failNextError_, rawBody_ and rawStatus_
// keep their values.
void Server::clearFaults() {
    latency_ = std::chrono::milliseconds(0);
    failedActions_.clear();
    failNext_ = 0;
    rawNext_ = 0;
    dropNext_ = 0;
}

void Server::onNewConnection() {
    if (tickTimer_.isActive())
        return; // the next tick takes it
    while (QTcpSocket* socket = server_.nextPendingConnection())
        acceptOne(socket);
}

void Server::acceptOne(QTcpSocket* socket) {
    // The disconnected handler removes the entry and schedules deletion, so a Pending still queued
    // for this socket later finds its QPointer null and is only finished.
    connections_.insert(socket, Connection{});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        connections_.remove(socket);
        socket->deleteLater();
    });
    // Bytes that arrived before the socket was taken raise no readyRead.
    if (socket->bytesAvailable() > 0)
        onReadyRead(socket);
}

// A tick accepts at most one connection, then answers at most one queued request. waitForReadyRead
// emits readyRead synchronously, so onReadyRead can queue the new request inside this wait. Its
// processNext call returns at once while ticking, and the dequeue below can then answer it in the
// same tick.
void Server::onTick() {
    if (QTcpSocket* socket = server_.nextPendingConnection()) {
        acceptOne(socket);
        // The add-on reads a new connection's request in the tick that
        // accepts it, blocking until it is complete (5 s at most).
        QElapsedTimer reading;
        reading.start();
        // The loop ends when the request is complete, or the entry is gone (disconnected, or
        // dropped for a bad Content-Length), or 5000 ms have passed, or the socket is no longer
        // connected. Each wait gets the remaining time: after 1800 ms it waits at most 3200 ms.
        while (connections_.contains(socket) && !connections_.value(socket).complete &&
               reading.elapsed() < 5000 && socket->state() == QAbstractSocket::ConnectedState)
            socket->waitForReadyRead(int(5000 - reading.elapsed()));
    }
    if (busy_ || queue_.isEmpty())
        return;
    const Pending pending = queue_.dequeue();
    // While ticking, busy_ makes later ticks skip answering until the latency timer fires. The
    // processNext in that timer's handler returns at once, so the next tick answers the next
    // request.
    if (latency_.count() > 0) {
        busy_ = true;
        delayed_ = pending;
        latencyTimer_.start(latency_);
        return;
    }
    respond(pending);
}

void Server::onReadyRead(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    // Once a request is complete, later bytes are read and discarded so that the buffer does not
    // grow.
    if (it->complete) {
        socket->readAll(); // a second request on the same connection is never answered
        return;
    }
    it->buffer += socket->readAll();
    const qsizetype headerEnd = it->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    LoggedRequest request;
    // Splitting on '\n' and chopping a trailing '\r' accepts header lines ending in either form;
    // the method is the first word of the request line.
    const QList<QByteArray> lines = it->buffer.left(headerEnd).split('\n');
    request.method = lines.value(0).trimmed().split(' ').value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype sep = line.indexOf(": ");
        // A line without ": " is stored under its whole lower-cased text with an empty value. A
        // repeated header name keeps the last value, since QMap::insert replaces.
        const QByteArray name = (sep < 0 ? line : line.left(sep)).toLower();
        QByteArray value = sep < 0 ? QByteArray() : line.mid(sep + 2);
        if (const qsizetype more = value.indexOf(": "); more >= 0)
            value.truncate(more); // the add-on keeps only the part before a second ": "
        request.headers.insert(name, value);
    }
    qint64 length = 0;
    if (request.headers.contains("content-length")) {
        const auto parsed = pythonInt(request.headers.value("content-length"));
        if (!parsed) {
            // The add-on's request parser raises here and the client never gets an answer.
            connections_.erase(it);
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return;
        }
        // A negative length such as "-5" becomes 0, so the request is complete with an empty body.
        length = std::max<qint64>(*parsed, 0);
    }
    // The 4 skips the "\r\n\r\n". With the separator at byte 100 and a length of 20, at least 124
    // bytes are needed; any bytes after the body are dropped by the clear below.
    if (it->buffer.size() < headerEnd + 4 + length)
        return;
    request.body = it->buffer.mid(headerEnd + 4, length);
    it->complete = true;
    it->buffer.clear();

    const AnkiConnect::RequestSummary summary = AnkiConnect::summarize(request.body);
    request.action = summary.action;
    request.params = summary.params;
    request.version = summary.version;
    request.time = QDateTime::currentDateTimeUtc();
    log_.append(request);
    // requestLogged is emitted before the request is queued, so listeners always see a request
    // logged before it is finished.
    const int index = int(log_.size()) - 1;
    emit requestLogged(index);

    queue_.enqueue(Pending{socket, index, request});
    processNext();
}

void Server::processNext() {
    if (tickTimer_.isActive())
        return; // answered one per tick
    // Stops at the first request given latency: that one is held in delayed_, and the latency
    // timer's handler resumes the loop.
    while (!busy_ && !queue_.isEmpty()) {
        const Pending pending = queue_.dequeue();
        if (latency_.count() > 0) {
            busy_ = true;
            delayed_ = pending;
            latencyTimer_.start(latency_);
            return;
        }
        respond(pending);
    }
}

void Server::respond(const Pending& pending) {
    QTcpSocket* socket = pending.socket;
    // The client went away or close() ran; requestFinished is still emitted so every logged index
    // gets its finish signal.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        finish(pending);
        return;
    }
    const LoggedRequest& request = pending.request;
    const QByteArray origin = request.headers.value("origin");
    // The origin check comes before every injected fault, so a refused origin gets 403 without
    // using up a drop, raw or failure counter.
    if (!origin.isEmpty() && !allowedOrigin(origin)) {
        socket->write("HTTP/1.1 403 Forbidden\r\nAccess-Control-Allow-Origin: http://localhost\r\n"
                      "Access-Control-Allow-Headers: *\r\n\r\n");
        socket->disconnectFromHost();
    } else if (dropNext_ > 0) {
        --dropNext_;
        // The socket is removed and detached before abort() so its disconnected handler does not
        // run; the client gets no bytes at all.
        connections_.remove(socket);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    } else if (rawNext_ > 0) {
        --rawNext_;
        writeResponse(socket, rawStatus_, rawBody_, origin);
    } else if (failNext_ > 0) {
        --failNext_;
        writeResponse(socket, 200, AnkiConnect::errorReply(failNextError_), origin);
    } else if (failedActions_.contains(request.action)) {
        writeResponse(socket, 200, AnkiConnect::errorReply(failedActions_.value(request.action)), origin);
    } else if (request.method == "OPTIONS") {
        writeResponse(socket, 200, QByteArray(), origin);
    } else {
        writeResponse(socket, 200, anki_->answer(request.body), origin);
    }
    finish(pending);
}

void Server::finish(const Pending& pending) {
    emit requestFinished(pending.logIndex);
}

void Server::writeResponse(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& origin) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Access-Control-Allow-Origin: " + (origin.isEmpty() ? QByteArray("http://localhost") : origin) +
            "\r\n";
    head += "Access-Control-Allow-Headers: *\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

} // namespace ankisim
