#pragma once

// The simulator runs on a thread of its own, as Anki would in its own process,
// so that a benchmark's client and server do not share one event loop.

#include "ankisim/Collection.h"
#include "ankisim/Server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <chrono>

class SimulatorThread {
public:
    explicit SimulatorThread(ankisim::Collection collection) {
        thread_.start();
        home_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &home_,
            [&] {
                server_ = new ankisim::Server(std::move(collection));
                server_->listen();
                url_ = server_->url();
            },
            Qt::BlockingQueuedConnection);
    }
    ~SimulatorThread() {
        QMetaObject::invokeMethod(
            &home_, [&] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QUrl url() const { return url_; }
    void setTick(std::chrono::milliseconds tick) {
        QMetaObject::invokeMethod(
            &home_, [&] { server_->setTickInterval(tick); }, Qt::BlockingQueuedConnection);
    }
    // An add-on without "multi": the engine then sends one request per search.
    void refuseMulti(bool refuse) {
        QMetaObject::invokeMethod(
            &home_,
            [&] {
                server_->failAction(QStringLiteral("multi"),
                                    refuse ? QStringLiteral("unsupported action") : QString());
            },
            Qt::BlockingQueuedConnection);
    }
    QList<QByteArray> takeBodies() {
        QList<QByteArray> bodies;
        QMetaObject::invokeMethod(
            &home_,
            [&] {
                for (const auto& r : server_->requestLog())
                    bodies.append(r.body);
                server_->clearLog();
            },
            Qt::BlockingQueuedConnection);
        return bodies;
    }

private:
    QThread thread_;
    QObject home_;
    ankisim::Server* server_ = nullptr;
    QUrl url_;
};
