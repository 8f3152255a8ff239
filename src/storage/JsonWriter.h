#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <string_view>

class QJsonValue;

namespace quillon {

// Appends compact JSON text to a buffer that grows geometrically. Far faster
// than QJsonDocument for text holding many thousands of card ids: a history of
// millions, or a request naming every card a check found.
class JsonWriter {
public:
    explicit JsonWriter(qsizetype expected = 256);

    QByteArray take();

    void raw(std::string_view s);
    void ch(char c);
    // "name": with the separator before it unless it is the object's first key.
    // The name is written as it stands: only plain ASCII names belong here.
    void key(std::string_view name, bool first = false);
    void integer(qint64 n);
    void boolean(bool b) { raw(b ? "true" : "false"); }
    // A lone surrogate, which no UTF-8 text can hold, is written as Qt's
    // UTF-8 conversion writes it ("?"), not escaped as QJsonDocument does:
    // the escape makes the whole text unreadable to simdjson, which reads the
    // history back.
    void string(const QString& s);
    void ids(const QList<qint64>& list);
    // Any JSON value, written as QJsonDocument's compact form writes it (but
    // for lone surrogates, see string()): an
    // object's keys in their sorted order, whole numbers without a fraction,
    // a number that is not finite as null.
    void value(const QJsonValue& v);

private:
    // A pointer to at least n writable bytes at the end of the text.
    char* room(qsizetype n);

    QByteArray buffer_;
    qsizetype length_ = 0;
};

} // namespace quillon
