/*
 * Writes JSON text straight into one QByteArray: each writer asks room() for space, writes through
 * the returned pointer and moves length_ past what it wrote, so buffer_.size() is the capacity and
 * length_ the text so far. value() recurses through arrays and objects, and take() hands the
 * finished text over.
 */
#include "storage/JsonWriter.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillon {

JsonWriter::JsonWriter(qsizetype expected) {
    buffer_.resize(std::max<qsizetype>(expected, 256));
}

QByteArray JsonWriter::take() {
    // The buffer is cut to the written length and moved out; the writer can then be reused,
    // because room() regrows an emptied buffer from nothing.
    buffer_.truncate(length_);
    length_ = 0;
    return std::move(buffer_);
}

char* JsonWriter::room(qsizetype n) {
    // The buffer doubles, or jumps straight to what is needed when that is more: with 256 bytes,
    // 250 used and 20 asked for, it becomes 512. A resize invalidates any pointer an earlier call
    // returned.
    if (length_ + n > buffer_.size())
        buffer_.resize(std::max(buffer_.size() * 2, length_ + n));
    return buffer_.data() + length_;
}

void JsonWriter::raw(std::string_view s) {
    std::memcpy(room(qsizetype(s.size())), s.data(), s.size());
    length_ += qsizetype(s.size());
}

void JsonWriter::ch(char c) {
    *room(1) = c;
    ++length_;
}

void JsonWriter::key(std::string_view name, bool first) {
    // The four extra bytes hold the comma, both quotes and the colon; a first key uses only three
    // of them.
    char* p = room(qsizetype(name.size()) + 4);
    if (!first)
        *p++ = ',';
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    length_ = p - buffer_.data();
}

void JsonWriter::integer(qint64 n) {
    // 20 bytes hold the longest qint64, "-9223372036854775808", so to_chars always fits.
    char* p = room(20);
    length_ = std::to_chars(p, p + 20, n).ptr - buffer_.data();
}

void JsonWriter::string(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    // Worst case: every byte becomes \u00XX.
    char* p = room(utf8.size() * 6 + 2);
    *p++ = '"';
    // Bytes are handled one at a time. The bytes of multi-byte characters are 0x80 or above and
    // pass through unchanged, as does 0x7f; only the quote, the backslash and bytes below 0x20 are
    // escaped.
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\') {
            *p++ = c;
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *p++ = c;
            break;
        case '\b':
            *p++ = 'b';
            break;
        case '\f':
            *p++ = 'f';
            break;
        case '\n':
            *p++ = 'n';
            break;
        case '\r':
            *p++ = 'r';
            break;
        case '\t':
            *p++ = 't';
            break;
        default:
            static constexpr char hex[] = "0123456789abcdef";
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hex[u >> 4];
            *p++ = hex[u & 0xf];
        }
    }
    *p++ = '"';
    length_ = p - buffer_.data();
}

void JsonWriter::ids(const QList<qint64>& list) {
    ch('[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            ch(',');
        integer(list[i]);
    }
    ch(']');
}

void JsonWriter::value(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        raw("null");
        return;
    case QJsonValue::Bool:
        boolean(v.toBool());
        return;
    case QJsonValue::Double: {
        // Held as a whole number (a card id), every digit is written; held as
        // a double, its shortest form, which may have an exponent.
        if (QCborValue::fromJsonValue(v).isInteger()) {
            // toInteger() keeps all 64 bits, which a double loses above 2^53.
            integer(v.toInteger());
            return;
        }
        const double d = v.toDouble();
        if (std::isfinite(d))
            raw(QByteArray::number(d, 'g', QLocale::FloatingPointShortest).toStdString());
        else
            raw("null");
        return;
    }
    case QJsonValue::String:
        string(v.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray array = v.toArray();
        ch('[');
        bool first = true;
        for (const QJsonValue& item : array) {
            if (!first)
                ch(',');
            first = false;
            value(item);
        }
        ch(']');
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = v.toObject();
        ch('{');
        bool first = true;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!first)
                ch(',');
            first = false;
            // Keys go through string() and are escaped, unlike the names passed to key().
            string(it.key());
            ch(':');
            value(it.value());
        }
        ch('}');
        return;
    }
    }
}

} // namespace quillon
