/*
 * Parses and writes JSON so that results and error texts match Python's json module. loads first
 * decodes the bytes as strict UTF-8 into code points, then a recursive-descent Decoder builds a
 * QJsonValue. Every failure along the way is thrown as a DecodeError and caught only in loads,
 * which turns it into Parsed::error. repr prints a decoded value the way Python shows the decoded
 * object (None, True, quoted strings, shortest floats). Value is an ordered tree built with append
 * and insert, which dumps writes with ", " and ": " separators and with non-ASCII text escaped.
 */
#include "ankisim/PyJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <cmath>
#include <string>

namespace ankisim::pyjson {

namespace {

// Thrown by every decoding failure, UTF-8 and JSON alike, carrying the finished message; nothing
// outside loads catches it.
struct DecodeError {
    QString message;
};

// Two lowercase hex digits after a 0x prefix, padded with zero, e.g. 0x0a for 10 and 0xc3 for 195.
QString hexByte(unsigned char b) {
    return QStringLiteral("0x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
}

// bytes.decode('utf-8'), with CPython's error texts.
std::u32string decodeUtf8(const QByteArray& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    std::u32string out;
    out.reserve(size_t(n));
    // A one-byte range names the byte, e.g. "byte 0xff in position 3". A longer one names the
    // span, inclusive: a truncated three-byte sequence starting at 5 in a 7-byte input gives
    // "bytes in position 5-6".
    auto error = [&](qsizetype start, qsizetype end, const char* reason) {
        QString where = end - start <= 1
                            ? QStringLiteral("byte %1 in position %2").arg(hexByte(s[start])).arg(start)
                            : QStringLiteral("bytes in position %1-%2").arg(start).arg(end - 1);
        throw DecodeError{QStringLiteral("'utf-8' codec can't decode ") + where + QStringLiteral(": ") +
                          QLatin1String(reason)};
    };
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // need counts continuation bytes. lo and hi narrow only the first continuation byte. This
        // rejects overlong forms (E0 then 80..9F, F0 then 80..8F), surrogates (ED then A0..BF) and
        // code points above U+10FFFF (F4 then 90..BF). Start bytes C0, C1 and F5..FF fall through
        // to "invalid start byte".
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            error(i, i + 1, "invalid start byte");
        }
        // Each continuation byte adds six bits. For E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC.
        for (int k = 1; k <= need; ++k) {
            // A sequence cut off by the end of input reports everything from its start byte to the
            // end.
            if (i + k >= n)
                error(i, n, "unexpected end of data");
            const unsigned char c = s[i + k];
            const unsigned char l = k == 1 ? lo : 0x80;
            const unsigned char h = k == 1 ? hi : 0xBF;
            // The reported range stops before the bad byte, so a bad first continuation names only
            // the start byte.
            if (c < l || c > h)
                error(i, i + k, "invalid continuation byte");
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(cp);
        i += need + 1;
    }
    return out;
}

// Builds a QString from the code points in the half-open range [from, to).
QString toQString(const std::u32string& s, size_t from, size_t to) {
    return QString::fromUcs4(s.data() + from, qsizetype(to - from));
}

// CPython's json decoder (the C scanner), producing QJsonValues.
class Decoder {
public:
    // The text is held as code points, so every position in an error message counts characters
    // rather than bytes or UTF-16 units.
    explicit Decoder(std::u32string s)
        : s_(std::move(s))
        , n_(s_.size()) {}

    QJsonValue decode() {
        // A leading U+FEFF is an error rather than being skipped.
        if (n_ > 0 && s_[0] == 0xFEFF)
            fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
        size_t end = 0;
        // Whitespace is allowed around the single top-level value. Anything else after it is
        // "Extra data" at its first character, e.g. "1 2" fails at char 2.
        const QJsonValue v = scanOnce(skip(0), &end);
        end = skip(end);
        if (end != n_)
            fail("Extra data", end);
        return v;
    }

private:
    // Means no value starts at `at`. Nested values are read with scan rather than scanOnce, so
    // this unwinds to the top-level scanOnce. The resulting "Expecting value" message still
    // carries the inner position.
    struct StopIteration {
        size_t at;
    };

    [[noreturn]] void fail(const char* msg, size_t pos) const {
        size_t line = 1;
        size_t lastNewline = std::u32string::npos;
        for (size_t i = 0; i < pos && i < n_; ++i) {
            if (s_[i] == U'\n') {
                ++line;
                lastNewline = i;
            }
        }
        const size_t column = lastNewline == std::u32string::npos ? pos + 1 : pos - lastNewline;
        throw DecodeError{QStringLiteral("%1: line %2 column %3 (char %4)")
                              .arg(QLatin1String(msg))
                              .arg(line)
                              .arg(column)
                              .arg(pos)};
    }

    // Only these four characters are skipped; other Unicode spaces are errors.
    static bool isWs(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }
    static bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

    size_t skip(size_t i) const {
        while (i < n_ && isWs(s_[i]))
            ++i;
        return i;
    }

    // Compares word character by character at i and gives false rather than reading past the end.
    bool at(size_t i, const char* word) const {
        for (size_t k = 0; word[k]; ++k) {
            if (i + k >= n_ || s_[i + k] != char32_t(word[k]))
                return false;
        }
        return true;
    }

    QJsonValue scanOnce(size_t idx, size_t* next) {
        try {
            return scan(idx, next);
        } catch (const StopIteration& stop) {
            fail("Expecting value", stop.at);
        }
    }

    // Literals match by prefix only, so "nulls" reads null and leaves "s" for the caller to
    // reject. NaN, Infinity and -Infinity are accepted. Everything else, including a '-' not
    // followed by Infinity, is tried as a number.
    QJsonValue scan(size_t idx, size_t* next) {
        if (idx >= n_)
            throw StopIteration{idx};
        switch (s_[idx]) {
        case U'"':
            return scanString(idx + 1, next);
        case U'{':
            return parseObject(idx + 1, next);
        case U'[':
            return parseArray(idx + 1, next);
        case U'n':
            if (at(idx, "null")) {
                *next = idx + 4;
                return QJsonValue(QJsonValue::Null);
            }
            break;
        case U't':
            if (at(idx, "true")) {
                *next = idx + 4;
                return true;
            }
            break;
        case U'f':
            if (at(idx, "false")) {
                *next = idx + 5;
                return false;
            }
            break;
        case U'N':
            if (at(idx, "NaN")) {
                *next = idx + 3;
                return std::nan("");
            }
            break;
        case U'I':
            if (at(idx, "Infinity")) {
                *next = idx + 8;
                return HUGE_VAL;
            }
            break;
        case U'-':
            if (at(idx, "-Infinity")) {
                *next = idx + 9;
                return -HUGE_VAL;
            }
            break;
        default:
            break;
        }
        return number(idx, next);
    }

    // Grammar: an optional minus, then a lone 0 or a digit run starting with 1..9, so "01" stops
    // after the 0. A '.' counts only when a digit follows it, otherwise it is left for the caller.
    QJsonValue number(size_t start, size_t* next) {
        size_t idx = start;
        if (idx < n_ && s_[idx] == U'-') {
            ++idx;
            // A minus at the very end fails at the minus itself.
            if (idx >= n_)
                throw StopIteration{start};
        }
        if (idx < n_ && s_[idx] >= U'1' && s_[idx] <= U'9') {
            ++idx;
            while (idx < n_ && isDigit(s_[idx]))
                ++idx;
        } else if (idx < n_ && s_[idx] == U'0') {
            ++idx;
        } else {
            throw StopIteration{start};
        }
        bool isFloat = false;
        if (idx + 1 < n_ && s_[idx] == U'.' && isDigit(s_[idx + 1])) {
            isFloat = true;
            idx += 2;
            while (idx < n_ && isDigit(s_[idx]))
                ++idx;
        }
        if (idx < n_ && (s_[idx] == U'e' || s_[idx] == U'E')) {
            const size_t eStart = idx;
            ++idx;
            if (idx < n_ && (s_[idx] == U'-' || s_[idx] == U'+'))
                ++idx;
            while (idx < n_ && isDigit(s_[idx]))
                ++idx;
            // An exponent without digits is backed out, so "1e+" reads 1 and stops before the 'e'.
            if (isDigit(s_[idx - 1]))
                isFloat = true;
            else
                idx = eStart;
        }
        *next = idx;
        const QString text = toQString(s_, start, idx);
        // Integer text that fits in qint64 becomes an integer. Larger text, e.g.
        // 9223372036854775808, makes toLongLong fail and falls back to a double.
        if (!isFloat) {
            bool ok = false;
            const qint64 i = text.toLongLong(&ok);
            if (ok)
                return QJsonValue(i);
        }
        return QJsonValue(text.toDouble());
    }

    // end is the index just after the opening quote. Plain runs are copied in chunks and escapes
    // are decoded one at a time. A raw character U+0000..U+001F fails at its own position.
    QJsonValue scanString(size_t end, size_t* next) {
        const size_t begin = end - 1;
        std::u32string chunk;
        for (;;) {
            size_t i = end;
            char32_t c = 0;
            for (; i < n_; ++i) {
                c = s_[i];
                if (c == U'"' || c == U'\\')
                    break;
                if (c <= 0x1f)
                    fail("Invalid control character at", i);
            }
            // Both unterminated cases point at the opening quote, not at the end of input.
            if (i >= n_)
                fail("Unterminated string starting at", begin);
            chunk.append(s_, end, i - end);
            ++i;
            if (c == U'"') {
                *next = i;
                break;
            }
            if (i == n_)
                fail("Unterminated string starting at", begin);
            c = s_[i];
            // Only the JSON single-letter escapes are accepted; any other character fails at the
            // backslash.
            if (c != U'u') {
                end = i + 1;
                switch (c) {
                case U'"':
                case U'\\':
                case U'/':
                    break;
                case U'b':
                    c = U'\b';
                    break;
                case U'f':
                    c = U'\f';
                    break;
                case U'n':
                    c = U'\n';
                    break;
                case U'r':
                    c = U'\r';
                    break;
                case U't':
                    c = U'\t';
                    break;
                default:
                    fail("Invalid \\escape", end - 2);
                }
                chunk.push_back(c);
                continue;
            }
            ++i;
            // end is one past the four hex digits. At least one more character must follow them,
            // since the closing quote is still needed.
            end = i + 4;
            if (end >= n_)
                fail("Invalid \\uXXXX escape", i - 1);
            char32_t code = hex4(i, end);
            if (code >= 0xD800 && code <= 0xDBFF && end + 6 <= n_ && s_[end] == U'\\' &&
                s_[end + 1] == U'u') {
                const char32_t low = hex4(end + 2, end + 6);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + (((code - 0xD800) << 10) | (low - 0xDC00));
                    end += 6;
                }
            }
            chunk.push_back(code);
        }
        return QString::fromUcs4(chunk.data(), qsizetype(chunk.size()));
    }

    // Reads the four digits in [from, to) as one value, either case. A bad digit fails at to - 5,
    // which is the 'u' before them.
    char32_t hex4(size_t from, size_t to) const {
        char32_t code = 0;
        for (size_t k = from; k < to; ++k) {
            const char32_t c = s_[k];
            code <<= 4;
            if (c >= U'0' && c <= U'9')
                code |= c - U'0';
            else if (c >= U'a' && c <= U'f')
                code |= c - U'a' + 10;
            else if (c >= U'A' && c <= U'F')
                code |= c - U'A' + 10;
            else
                fail("Invalid \\uXXXX escape", to - 5);
        }
        return code;
    }

    // CPython's C decoder recurses too, and stops at its recursion limit.
    struct Depth {
        // Counts open objects and arrays in depth_ for as long as each parse call runs. Reaching
        // level 991 fails with a message naming the container kind.
        explicit Depth(Decoder& d, const char* what)
            : decoder(d) {
            if (++decoder.depth_ > 990) {
                throw DecodeError{
                    QStringLiteral("maximum recursion depth exceeded while decoding a JSON %1 from a "
                                   "unicode string")
                        .arg(QLatin1String(what))};
            }
        }
        // Runs during exception unwinding too, so the count stays balanced.
        ~Depth() { --decoder.depth_; }
        Decoder& decoder;
    };

    // idx is just after '{'. Keys must be double-quoted strings. A repeated key overwrites the
    // earlier value in the QJsonObject. An input that ends right after '{' skips the loop and
    // fails on the closing check below.
    QJsonValue parseObject(size_t idx, size_t* next) {
        const Depth depth(*this, "object");
        QJsonObject obj;
        idx = skip(idx);
        if (idx >= n_ || s_[idx] != U'}') {
            while (idx < n_) {
                if (s_[idx] != U'"')
                    fail("Expecting property name enclosed in double quotes", idx);
                size_t after = 0;
                const QString key = scanString(idx + 1, &after).toString();
                idx = skip(after);
                if (idx >= n_ || s_[idx] != U':')
                    fail("Expecting ':' delimiter", idx);
                idx = skip(idx + 1);
                // Uses scan, so a missing value unwinds as StopIteration and is reported by the
                // top-level scanOnce.
                obj.insert(key, scan(idx, &after));
                idx = skip(after);
                if (idx < n_ && s_[idx] == U'}')
                    break;
                if (idx >= n_ || s_[idx] != U',')
                    fail("Expecting ',' delimiter", idx);
                const size_t comma = idx;
                idx = skip(idx + 1);
                // A trailing comma is reported at the comma, not at the brace.
                if (idx < n_ && s_[idx] == U'}')
                    fail("Illegal trailing comma before end of object", comma);
            }
        }
        if (idx >= n_ || s_[idx] != U'}')
            fail("Expecting property name enclosed in double quotes", idx);
        *next = idx + 1;
        return obj;
    }

    // idx is just after '['. An input ending after '[' skips the loop and fails with "Expecting
    // value" below; "[]" returns an empty array.
    QJsonValue parseArray(size_t idx, size_t* next) {
        const Depth depth(*this, "array");
        QJsonArray arr;
        idx = skip(idx);
        if (idx < n_ && s_[idx] != U']') {
            while (idx < n_) {
                size_t after = 0;
                arr.append(scan(idx, &after));
                idx = skip(after);
                if (idx < n_ && s_[idx] == U']')
                    break;
                if (idx >= n_ || s_[idx] != U',')
                    fail("Expecting ',' delimiter", idx);
                const size_t comma = idx;
                idx = skip(idx + 1);
                // As with objects, a trailing comma is reported at the comma's position.
                if (idx < n_ && s_[idx] == U']')
                    fail("Illegal trailing comma before end of array", comma);
            }
        }
        if (idx >= n_ || s_[idx] != U']')
            fail("Expecting value", idx);
        *next = idx + 1;
        return arr;
    }

    std::u32string s_;
    size_t n_;
    int depth_ = 0;
};

// Both kinds of number report type Double. The variant's LongLong type marks values built from a
// qint64, which number() produces for integer text.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

QString stringRepr(const QString& s) {
    const bool useDouble = s.contains(u'\'') && !s.contains(u'"');
    const QChar quote = useDouble ? u'"' : u'\'';
    QString out(quote);
    for (char32_t c : s.toUcs4()) {
        if (c == quote.unicode() || c == U'\\') {
            out += u'\\';
            out += QChar(char16_t(c));
        } else if (c == U'\n') {
            out += QStringLiteral("\\n");
        } else if (c == U'\r') {
            out += QStringLiteral("\\r");
        } else if (c == U'\t') {
            out += QStringLiteral("\\t");
        } else if (c < 0x20 || c == 0x7f) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else if (c >= 0x80 && !QChar::isPrint(c)) {
            if (c <= 0xff)
                out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
            else if (c <= 0xffff)
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            else
                out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    out += quote;
    return out;
}

void writeString(QByteArray& out, const QString& s) {
    out += '"';
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20 || c > 0x7e)
                out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += char(c);
        }
    }
    out += '"';
}

} // namespace

// ok is set only after both stages succeed. Any UTF-8 or JSON failure leaves its message in error
// instead of throwing.
Parsed loads(const QByteArray& body) {
    Parsed result;
    try {
        result.value = Decoder(decodeUtf8(body)).decode();
        result.ok = true;
    } catch (const DecodeError& e) {
        result.error = e.message;
    }
    return result;
}

// Examples: 100.0 gives "100.0", 123.45 gives "123.45", 0.0001 gives "0.0001", 1e16 gives "1e+16"
// and -0.0 gives "-0.0". The sign is taken from signbit, so negative zero keeps its minus.
QString floatRepr(double d) {
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Shortest round-trip digits, laid out the way Python's repr does.
    const QString e = QString::number(d, 'e', QLocale::FloatingPointShortest);
    const qsizetype ePos = e.indexOf(u'e');
    QString mantissa = e.left(ePos);
    const int exponent = e.mid(ePos + 1).toInt();
    const bool negative = std::signbit(d);
    if (mantissa.startsWith(u'-'))
        mantissa.remove(0, 1);
    const QString digits = QString(mantissa).remove(u'.');
    QString out;
    // Fixed notation for decimal exponents -4..15, scientific otherwise. For 1e-5 the else branch
    // yields "1e-05", because the exponent is padded to two digits.
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
        } else if (digits.size() <= exponent + 1) {
            // All significant digits lie before the point, so zeros are padded and ".0" is
            // appended, e.g. digits "1" with exponent 2 gives "100.0".
            out = digits + QString(exponent + 1 - digits.size(), u'0') + QStringLiteral(".0");
        } else {
            out = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1)
            out += u'.' + digits.mid(1);
        out += (exponent < 0 ? QStringLiteral("e-") : QStringLiteral("e+")) +
               QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    return negative ? u'-' + out : out;
}

// Integers print without a decimal point and other doubles through floatRepr. Null and Undefined
// both print as None. Object keys are quoted with stringRepr, as in a Python dict.
QString repr(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("None");
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double:
        return isInteger(v) ? QString::number(v.toInteger()) : floatRepr(v.toDouble());
    case QJsonValue::String:
        return stringRepr(v.toString());
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& item : v.toArray())
            parts.append(repr(item));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            parts.append(stringRepr(it.key()) + QStringLiteral(": ") + repr(it.value()));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    }
    return QString();
}

// Each factory sets the type tag and its single payload; array() and object() start with no items.
Value Value::boolean(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}

Value Value::integer(qint64 i) {
    Value v;
    v.type_ = Type::Int;
    v.int_ = i;
    return v;
}

Value Value::number(double d) {
    Value v;
    v.type_ = Type::Double;
    v.double_ = d;
    return v;
}

Value Value::string(const QString& s) {
    Value v;
    v.type_ = Type::String;
    v.string_ = s;
    return v;
}

Value Value::array() {
    Value v;
    v.type_ = Type::Array;
    return v;
}

Value Value::object() {
    Value v;
    v.type_ = Type::Object;
    return v;
}

// Null, Undefined and anything unlisted become null(). Integer-valued numbers stay integers, so
// they are written back without a decimal point.
Value Value::fromJson(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Bool:
        return boolean(j.toBool());
    case QJsonValue::Double:
        return isInteger(j) ? integer(j.toInteger()) : number(j.toDouble());
    case QJsonValue::String:
        return string(j.toString());
    case QJsonValue::Array: {
        Value a = array();
        for (const QJsonValue& item : j.toArray())
            a.append(fromJson(item));
        return a;
    }
    case QJsonValue::Object: {
        Value o = object();
        const QJsonObject obj = j.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            o.insert(it.key(), fromJson(it.value()));
        return o;
    }
    default:
        return null();
    }
}

// Arrays and objects share items_ as key/value pairs; array items carry an empty key that write
// never prints.
Value& Value::append(Value v) {
    items_.emplace_back(QString(), std::move(v));
    return *this;
}

// Linear search on the key. A repeated key replaces the value in place and keeps its first
// position, so output order is first-insertion order with no duplicate keys.
Value& Value::insert(const QString& key, Value v) {
    for (auto& item : items_) {
        if (item.first == key) {
            item.second = std::move(v);
            return *this;
        }
    }
    items_.emplace_back(key, std::move(v));
    return *this;
}

QByteArray Value::dumps() const {
    QByteArray out;
    write(out);
    return out;
}

// NaN and the infinities are written as bare words and other doubles through floatRepr, so 1.0 is
// written as "1.0" rather than "1".
void Value::write(QByteArray& out) const {
    switch (type_) {
    case Type::Null:
        out += "null";
        return;
    case Type::Bool:
        out += bool_ ? "true" : "false";
        return;
    case Type::Int:
        out += QByteArray::number(int_);
        return;
    case Type::Double:
        if (std::isnan(double_))
            out += "NaN";
        else if (std::isinf(double_))
            out += double_ < 0 ? "-Infinity" : "Infinity";
        else
            out += floatRepr(double_).toLatin1();
        return;
    case Type::String:
        writeString(out, string_);
        return;
    case Type::Array: {
        out += '[';
        bool first = true;
        // Items are separated by ", " on one line, with no indentation.
        for (const auto& item : items_) {
            if (!first)
                out += ", ";
            first = false;
            item.second.write(out);
        }
        out += ']';
        return;
    }
    case Type::Object: {
        out += '{';
        bool first = true;
        for (const auto& item : items_) {
            if (!first)
                out += ", ";
            first = false;
            // Keys are escaped exactly like string values.
            writeString(out, item.first);
            out += ": ";
            item.second.write(out);
        }
        out += '}';
        return;
    }
    }
}

} // namespace ankisim::pyjson
