#pragma once

// JSON as the AnkiConnect add-on reads and writes it: Python's json module.
// Parsing failures carry Python's exception texts; output is json.dumps'
// (ASCII only, ", " and ": " separators, keys in insertion order).

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace ankisim::pyjson {

struct Parsed {
    bool ok = false;
    QJsonValue value;
    QString error; // e.g. "Expecting value: line 1 column 1 (char 0)"
};

// json.loads(body.decode('utf-8')).
Parsed loads(const QByteArray& body);

// Python's repr() of a decoded value (integers and floats kept apart).
QString repr(const QJsonValue& value);

// A JSON value whose objects keep their keys in insertion order.
class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Array, Object };

    Value() = default;
    static Value null() { return Value(); }
    static Value boolean(bool b);
    static Value integer(qint64 i);
    static Value number(double d);
    static Value string(const QString& s);
    static Value array();
    static Value object();
    // Python's view of a decoded request value.
    static Value fromJson(const QJsonValue& v);

    Value& append(Value v);
    Value& insert(const QString& key, Value v);
    Type type() const { return type_; }
    qsizetype size() const { return qsizetype(items_.size()); }

    QByteArray dumps() const;

private:
    void write(QByteArray& out) const;

    Type type_ = Type::Null;
    bool bool_ = false;
    qint64 int_ = 0;
    double double_ = 0;
    QString string_;
    std::vector<std::pair<QString, Value>> items_; // array items have empty keys
};

// float.__repr__
QString floatRepr(double d);

} // namespace ankisim::pyjson
