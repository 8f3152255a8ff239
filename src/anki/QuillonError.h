#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quillon {

// Base of the program's error types. description() is the text a user sees
// wherever the error is reported (the status line, mostly).
class QuillonError : public std::exception {
public:
    virtual QString description() const = 0;
    // True when the request that failed may still have changed the
    // collection: it reached Anki, but no usable answer came back.
    virtual bool mayHaveApplied() const { return false; }
    const char* what() const noexcept override {
        if (what_.isEmpty())
            what_ = description().toUtf8();
        return what_.constData();
    }

private:
    mutable QByteArray what_;
};

// A body that is not JSON at all; the description is the parser's own message.
class JsonParseError : public QuillonError {
public:
    explicit JsonParseError(QString message)
        : message_(std::move(message)) {}
    QString description() const override { return message_; }
    // Something answered, so the request arrived.
    bool mayHaveApplied() const override { return true; }

private:
    QString message_;
};

} // namespace quillon
