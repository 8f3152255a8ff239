#pragma once

#include "anki/QuillonError.h"

namespace quillon {

class AnkiConnectError : public QuillonError {
public:
    enum class Kind { notReachable, ankiError, malformedResponse };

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
        case Kind::malformedResponse:
            break;
        }
        return QStringLiteral("AnkiConnect returned a response I couldn't parse.");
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
