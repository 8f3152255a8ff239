#pragma once

#include "anki/QuillonError.h"

namespace quillon {

class AnkiConnectError : public QuillonError {
public:
    enum class Kind { notReachable, ankiError, malformedResponse };

    static AnkiConnectError notReachable(QString reason) { return {Kind::notReachable, std::move(reason)}; }
    static AnkiConnectError ankiError(QString message) { return {Kind::ankiError, std::move(message)}; }
    static AnkiConnectError malformedResponse() { return {Kind::malformedResponse, {}}; }

    Kind kind() const { return kind_; }
    const QString& payload() const { return payload_; }

    QString description() const override {
        switch (kind_) {
        case Kind::notReachable:
            return QStringLiteral("Could not reach AnkiConnect -- is Anki open? (") + payload_ + QStringLiteral(")");
        case Kind::ankiError:
            return QStringLiteral("AnkiConnect error: ") + payload_;
        case Kind::malformedResponse:
            break;
        }
        return QStringLiteral("AnkiConnect returned a response I couldn't parse.");
    }

private:
    AnkiConnectError(Kind kind, QString payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    QString payload_;
};

} // namespace quillon
