#pragma once

#include "anki/QuillonError.h"

#include <chrono>

namespace quillon {

class AnkiConnectError : public QuillonError {
public:
    enum class Kind { notReachable, ankiError, malformedResponse, notAnswering };

    static AnkiConnectError notReachable(QString reason) { return {Kind::notReachable, std::move(reason)}; }
    // The connection failed after the request went out (dropped, timed out):
    // Anki may have carried it out without anyone hearing the answer.
    static AnkiConnectError lostAnswer(QString reason) {
        AnkiConnectError e{Kind::notReachable, std::move(reason)};
        e.mayHaveApplied_ = true;
        return e;
    }
    static AnkiConnectError ankiError(QString message) { return {Kind::ankiError, std::move(message)}; }
    // Anki answered, so whatever the request asked for may have been done.
    static AnkiConnectError malformedResponse() {
        AnkiConnectError e{Kind::malformedResponse, {}};
        e.mayHaveApplied_ = true;
        return e;
    }
    // The connection was taken but no answer came in time: Anki is open but
    // busy, so "is Anki open?" would send the user looking in the wrong place.
    // The request went out, so it may have been carried out.
    static AnkiConnectError notAnswering(std::chrono::milliseconds waited) {
        AnkiConnectError e{Kind::notAnswering, waitedText(waited)};
        e.mayHaveApplied_ = true;
        return e;
    }

    Kind kind() const { return kind_; }
    const QString& payload() const { return payload_; }
    bool mayHaveApplied() const override { return mayHaveApplied_; }

    QString description() const override {
        switch (kind_) {
        case Kind::notReachable:
            return QStringLiteral("Could not reach AnkiConnect -- is Anki open? (") + payload_ +
                   QStringLiteral(")");
        case Kind::ankiError:
            return QStringLiteral("AnkiConnect error: ") + payload_;
        case Kind::notAnswering:
            return QStringLiteral("Anki did not answer within ") + payload_ +
                   QStringLiteral(
                       " -- it may be showing a dialog, syncing or busy; finish that in Anki and try again.");
        case Kind::malformedResponse:
            break;
        }
        return QStringLiteral("AnkiConnect returned a response I couldn't parse.");
    }

    static QString waitedText(std::chrono::milliseconds waited) {
        if (waited.count() % 1000 == 0)
            return QStringLiteral("%1 s").arg(waited.count() / 1000);
        return QStringLiteral("%1 ms").arg(waited.count());
    }

private:
    AnkiConnectError(Kind kind, QString payload)
        : kind_(kind)
        , payload_(std::move(payload)) {}
    Kind kind_;
    QString payload_;
    bool mayHaveApplied_ = false;
};

} // namespace quillon
