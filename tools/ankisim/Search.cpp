/*
 * Parses a card search query into a tree of terms and compiles it into predicates that are tested
 * against the simulated collection's cards and notes. parse trims the query and runs a
 * recursive-descent parser (groupInner, node, negatedNode, group, textTerm) that yields flat
 * sequences of terms with And/Or separators, inserts an implicit And between adjacent terms, and
 * throws SearchError with user-facing texts at the first syntax error. Compiler resolves decks,
 * tags, fields and note types against CollectionData once and builds an Or-of-And Expr tree.
 * matchingCards gathers candidate card ids from index-backed predicates when their estimate is
 * small, or otherwise walks the whole scan list, and evaluates the expression on each card
 * together with its note.
 */
#include "ankisim/Search.h"

#include "ankisim/Collection.h"
#include "ankisim/CollectionData.h"
#include "ankisim/TextUtil.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string.h>
#include <vector>

namespace ankisim::detail {

namespace {

using text::fieldSeparator;

// --- error texts ------------------------------------------------------------

[[noreturn]] void fail(const QString& reason) {
    // Every parse and compile error ends up here as a thrown SearchError, so parsing stops at the
    // first problem; all error texts share this prefix.
    throw SearchError(QStringLiteral("Invalid search: ") + reason);
}

// Backticks delimit code spans in the messages, so user text placed inside one has its backticks
// turned into apostrophes to keep the span from closing early; for example "a`b" is shown as
// "a'b".
QString noBackticks(QString s) {
    return s.replace(u'`', u'\'');
}

// Raised by groupInner when an `and` stands where a term is expected: at the start, right after
// another operator, or as the last item of a sequence.
[[noreturn]] void failMisplacedAnd() {
    fail(QStringLiteral(
        R"x(an `and` was found but it is not connecting two search terms. If you want to search )x"
        R"x(for the word itself, wrap it in double quotes: `"and"`.)x"));
}
[[noreturn]] void failMisplacedOr() {
    fail(QStringLiteral(
        R"x(an `or` was found but it is not connecting two search terms. If you want to search )x"
        R"x(for the word itself, wrap it in double quotes: `"or"`.)x"));
}
// Raised by group when the brackets hold no term at all, as in "()" or "(  )".
[[noreturn]] void failEmptyGroup() {
    fail(QStringLiteral(
        R"x(a group `(...)` was found, but there was nothing between the brackets to search )x"
        R"x(for. If you want to search for literal brackets, wrap them in double quotes: `"( )"`.)x"));
}
// Raised by parse when text is left over after the top level, which happens when a ')' has no
// matching '('.
[[noreturn]] void failUnopenedGroup() {
    fail(QStringLiteral(
        R"x(a closing bracket `)` was found, but there was no opening bracket `(` preceding )x"
        R"x(it. If you want to search for a literal `)`, wrap it in double quotes or prepend a )x"
        R"x(backslash: `")"` or `\)`.)x"));
}
// Raised by group when the sequence inside the brackets ends without a ')', as in "(a b".
[[noreturn]] void failUnclosedGroup() {
    fail(QStringLiteral(
        R"x(an opening bracket `(` was found, but there was no closing bracket `)` following )x"
        R"x(it. If you want to search for a literal `(`, wrap it in double quotes or prepend a )x"
        R"x(backslash: `"("` or `\(` .)x"));
}
// Raised by quotedTermStr when a closing quote follows the opening one directly.
[[noreturn]] void failEmptyQuote() {
    fail(QStringLiteral(
        R"x(a pair of double quotes `""` was found, but there was nothing between them to )x"
        R"x(search for. If you want to search for literal double quotes, prepend backslashes: )x"
        R"x(`\"\"`.)x"));
}
[[noreturn]] void failUnclosedQuote() {
    fail(
        QStringLiteral(R"x(an opening double quote `"` was found, but there was no second one to close it. )x"
                       R"x(If you want to search for a literal `"`, prepend a backslash: `\"`.)x"));
}
[[noreturn]] void failMissingKey() {
    fail(QStringLiteral(R"x(a colon `:` was found, but there was no keyword preceding it. If you want to )x"
                        R"x(search for a literal `:`, prepend a backslash: `\:`.)x"));
}
// seq is the backslash followed by the text it was placed before, as built by
// invalidEscapeSequence or unquotedTerm.
[[noreturn]] void failUnknownEscape(const QString& seq) {
    fail(QStringLiteral("the escape sequence `") + noBackticks(seq) +
         QStringLiteral(R"x(` is not defined. If you want to search for a literal backslash `\`, prepend )x"
                        R"x(another one: `\\`.)x"));
}
// term is the keyword with its colon, such as "is:" or "prop:", and argument is the value as the
// user typed it.
[[noreturn]] void failInvalidArgument(const QString& term, const QString& argument) {
    fail(QStringLiteral("`") + term + QStringLiteral("` was given an invalid argument '`") +
         noBackticks(argument) + QStringLiteral("`'."));
}
[[noreturn]] void failInvalidFlag() {
    fail(QStringLiteral(
        "`flag:` must be followed by a valid flag number: `1` (red), `2` (orange), `3` (green), "
        "`4` (blue), `5` (pink), `6` (turquoise), `7` (purple) or `0` (no flag)."));
}
[[noreturn]] void failInvalidPropOperator(const QString& prop) {
    fail(QStringLiteral("`prop:") + prop +
         QStringLiteral(
             "` must be followed by one of the following comparison operators: `=`, `!=`, `<`, `>`, "
             "`<=` or `>=`."));
}
// Used by the number parsers: what describes the expected form, context is the clause or keyword
// the number came from, and provided is the text that failed to parse.
[[noreturn]] void failExpected(const char* what, const QString& context, const QString& provided) {
    fail(QStringLiteral("expected ") + QLatin1String(what) + QStringLiteral(" in \"`") +
         noBackticks(context) + QStringLiteral("`\", but found \"`") + noBackticks(provided) +
         QStringLiteral("`\"."));
}

// --- parse tree -------------------------------------------------------------

enum class FieldMode { Normal, Regex, NoCombining };

// One leaf term of the query. Only the members its type needs are set: text holds names, patterns,
// id lists or a state word; field and mode describe field searches; number holds ordinals, flags,
// day counts and note type ids; prop, op and value hold a prop: clause.
struct SearchNode {
    enum class Type {
        UnqualifiedText,
        SingleField,
        AddedInDays,
        EditedInDays,
        IntroducedInDays,
        TemplateOrdinal,
        TemplateName,
        Deck,
        DeckIdsWithoutChildren,
        NotetypeId,
        Notetype,
        Rated,
        Tag,
        Duplicates,
        State,
        Flag,
        NoteIds,
        CardIds,
        Property,
        WholeCollection,
        Regex,
        NoCombining,
        StripClozes,
        WordBoundary,
        CustomData,
        Preset,
    };
    // The default type is what parse uses for an empty query, so a default-constructed node
    // matches the whole collection.
    Type type = Type::WholeCollection;
    QString text;
    QString field;
    FieldMode mode = FieldMode::Normal;
    qint64 number = 0;
    QString prop;
    QString op;
    double value = 0;
};

// A parse tree node. And and Or are bare separators inside a flat sequence, Not has exactly one
// child, Group holds the sequence found between brackets, and Search carries a leaf in search.
struct ParsedNode {
    enum class Kind { And, Or, Not, Group, Search };
    Kind kind = Kind::Search;
    std::vector<ParsedNode> children;
    SearchNode search;

    static ParsedNode of(SearchNode node) {
        ParsedNode p;
        p.search = std::move(node);
        return p;
    }
    static ParsedNode op(Kind kind) {
        ParsedNode p;
        p.kind = kind;
        return p;
    }
};

using Parsed = std::optional<std::pair<QStringView, ParsedNode>>;

// --- parser -----------------------------------------------------------------

bool isSpace(QChar c) {
    // Only ASCII space and U+3000 separate terms; tabs and other whitespace are not treated as
    // separators and stay inside terms.
    return c == u' ' || c.unicode() == 0x3000;
}

// Returns the view after any leading separators; an all-space input yields an empty view.
QStringView skipSpace(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return s.mid(i);
}

// Returns 2 when position i starts a well-formed surrogate pair, so an escape never splits a code
// point; a lone surrogate counts as one unit.
qsizetype charWidth(QStringView s, qsizetype i) {
    return (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
}

// nom's `escaped(is_not(stop), '\\', escapable)`.
struct Escaped {
    // Ok means length units were consumed; Error means nothing could be consumed at position 0 or
    // the input ends with a lone backslash; EscapableFailed means the character after a backslash
    // was rejected by the escapable test.
    enum Status { Ok, Error, EscapableFailed } status = Ok;
    qsizetype length = 0;   // Ok
    qsizetype failedAt = 0; // EscapableFailed: the character after the backslash
};

// Consumes runs of characters not in stop, interleaved with backslash escapes, and stops at the
// first unescaped stop character. stop has to contain the backslash for escapes to be seen. Trace
// with stop ":\": "deck:x" stops at the colon and returns Ok with length 4; "ab\:c" skips the
// escaped colon and returns Ok with length 5; ":x" consumes nothing and returns Error.
Escaped escaped(QStringView input, QStringView stop, const std::function<bool(QChar)>& escapable) {
    const qsizetype n = input.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && !stop.contains(input[j]))
            ++j;
        // A run of plain characters ends either at the end of the input, which finishes the scan,
        // or at a stop character, which the next pass inspects.
        if (j > i) {
            if (j == n)
                return {Escaped::Ok, n, 0};
            i = j;
            continue;
        }
        if (input[i] == u'\\') {
            // A backslash as the very last character has nothing to escape, so the whole scan
            // fails rather than stopping before it.
            if (i + 1 >= n)
                return {Escaped::Error, 0, 0};
            if (!escapable(input[i + 1]))
                return {Escaped::EscapableFailed, 0, i + 1};
            // Skips the backslash and the whole escaped code point, two units for a surrogate
            // pair.
            i += 1 + charWidth(input, i + 1);
            if (i >= n)
                return {Escaped::Ok, n, 0};
            continue;
        }
        // A stop character at position 0 means nothing was consumed, which callers treat as "no
        // term here"; anywhere else it simply ends the consumed prefix.
        if (i == 0)
            return {Escaped::Error, 0, 0};
        return {Escaped::Ok, i, 0};
    }
    return {Escaped::Ok, n, 0};
}

// Escape test that accepts any character after a backslash; used for quoted text and for finding
// the key in a term.
bool anyChar(QChar) {
    return true;
}
bool notSpace(QChar c) {
    return !isSpace(c);
}

// Accepts only ASCII digits, with no sign and no empty input, and rejects a value above max before
// multiplying, so no step can overflow. With max 255: "255" passes because 25 > (255-5)/10 = 25 is
// false; "256" fails because 25 > (255-6)/10 = 24.
std::optional<qulonglong> parseDigits(QStringView v, qulonglong max) {
    if (v.isEmpty())
        return std::nullopt;
    qulonglong n = 0;
    for (QChar c : v) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const qulonglong digit = c.unicode() - u'0';
        if (n > (max - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// Rust's str::parse for unsigned integers: an optional '+', then digits.
std::optional<qulonglong> parseUnsigned(const QString& s, qulonglong max) {
    QStringView v(s);
    // A single leading '+' is dropped, so "+7" gives 7 while "++7" and "-7" fail in parseDigits.
    if (v.startsWith(u'+'))
        v = v.mid(1);
    return parseDigits(v, max);
}

// Accepts one optional sign before the digits. A negative number's magnitude limit is computed as
// -(min+1)+1 so that negating min cannot overflow; for qint32 that limit is 2147483648.
std::optional<qint64> parseSigned(const QString& s, qint64 min, qint64 max) {
    QStringView v(s);
    const bool negative = v.startsWith(u'-');
    if (negative || v.startsWith(u'+'))
        v = v.mid(1);
    const auto n = parseDigits(v, negative ? qulonglong(-(min + 1)) + 1 : qulonglong(max));
    if (!n)
        return std::nullopt;
    // Subtracting from zero in unsigned arithmetic wraps to the two's-complement value, so the
    // magnitude of qint64's minimum converts back to that minimum without signed overflow; "-0"
    // gives 0.
    return negative ? qint64(0ULL - *n) : qint64(*n);
}

// Accepts an optional sign followed by digits with an optional fraction and exponent, a fraction
// that starts with a dot, or inf, infinity or nan in any letter case; whitespace, hex and an empty
// string are rejected.
std::optional<double> parseFloat(const QString& s) {
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(?:inf|infinity|nan|\d+\.?\d*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!number.match(s).hasMatch())
        return std::nullopt;
    const QString lower = s.toLower();
    if (lower.contains(QLatin1String("nan")))
        return std::numeric_limits<double>::quiet_NaN();
    if (lower.contains(QLatin1String("inf")))
        return lower.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::infinity();
    return s.toDouble();
}

// Returns the first backslash sequence that is not allowed: a trailing backslash gives "\", and
// "\x" gives "\x" with a whole code point after the backslash. A pair such as "\\" is stepped over
// as a unit, so "\\x" counts as valid.
std::optional<QString> invalidEscapeSequence(const QString& txt) {
    static const QString escapable = QStringLiteral("\\\":*_()-");
    for (qsizetype i = 0, n = txt.size(); i < n; ++i) {
        if (txt[i] != u'\\')
            continue;
        if (i + 1 >= n)
            return QStringLiteral("\\");
        if (!escapable.contains(txt[i + 1]))
            return QStringLiteral("\\") + txt.mid(i + 1, charWidth(txt, i + 1));
        ++i;
    }
    return std::nullopt;
}

// Unescapes \" \: \( \) \- and keeps \\ \* \_ for the matcher.
QString unescape(const QString& txt) {
    // Validation runs first, so an invalid sequence throws before any output is built; this also
    // means no trailing backslash can reach the loop below. Example: "a\(b\*" becomes "a(b\*".
    if (const auto seq = invalidEscapeSequence(txt))
        failUnknownEscape(*seq);
    QString out;
    out.reserve(txt.size());
    for (qsizetype i = 0, n = txt.size(); i < n; ++i) {
        if (txt[i] == u'\\' && i + 1 < n) {
            const QChar next = txt[i + 1];
            // These five escapes only exist to hide syntax from the parser, so only the character
            // is kept; the other escapes stay doubled so the matcher still sees them.
            if (next == u'"' || next == u':' || next == u'(' || next == u')' || next == u'-') {
                out += next;
            } else {
                out += txt[i];
                out += next;
            }
            ++i;
            continue;
        }
        out += txt[i];
    }
    return out;
}

// Used for regex values: only \" is unescaped, so regex escapes such as \d or \( reach the regex
// engine unchanged.
QString unescapeQuotes(const QString& s) {
    QString out = s;
    return out.replace(QStringLiteral("\\\""), QStringLiteral("\""));
}

// The argument of is: has to be exactly one of these words; the comparison is case-sensitive, so
// "is:New" is rejected.
SearchNode parseState(const QString& s) {
    static const QStringList states = {QStringLiteral("new"),
                                       QStringLiteral("review"),
                                       QStringLiteral("learn"),
                                       QStringLiteral("due"),
                                       QStringLiteral("buried"),
                                       QStringLiteral("buried-manually"),
                                       QStringLiteral("buried-sibling"),
                                       QStringLiteral("suspended")};
    if (!states.contains(s))
        failInvalidArgument(QStringLiteral("is:"), s);
    SearchNode node;
    node.type = SearchNode::Type::State;
    node.text = s;
    return node;
}

// Requires comma-separated runs of digits with no spaces and no empty entries: "1,2,3" passes,
// while "1,,2", "1, 2" and "1," fail. The text is returned as it is; idSet splits it later.
QString checkIdList(const QString& s, const QString& key) {
    static const QRegularExpression ids(QStringLiteral("^(?:[0-9]+,)*[0-9]+$"));
    if (!ids.match(s).hasMatch())
        fail(QStringLiteral("expected only digits and commas in ") + key + u':');
    return s;
}

// Accepts 0 through 4294967295 with an optional '+', widened to qint64 for the caller.
qint64 parseU32(const QString& num, const QString& context) {
    const auto n = parseUnsigned(num, 0xFFFFFFFFull);
    if (!n)
        failExpected("a positive whole number", context, num);
    return qint64(*n);
}

// Accepts a signed value that fits in qint32.
qint64 parseI32(const QString& num, const QString& context) {
    const auto n = parseSigned(num, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!n)
        failExpected("a whole number", context, num);
    return *n;
}

qint64 parseI64(const QString& num, const QString& context) {
    const auto n = parseSigned(num, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!n)
        failExpected("a whole number", context, num);
    return *n;
}

// Accepts a value that fits in qint32 and is not above zero: "-3" and "0" pass, while "1" fails
// with its own message.
qint64 parseNonPositiveI32(const QString& num, const QString& context) {
    const auto n = parseSigned(num, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!n || *n > 0)
        failExpected("a whole number less than or equal to 0", context, num);
    return *n;
}

// Returns parseFloat's double as it is, adding only the error message.
double parseF32(const QString& num, const QString& context) {
    const auto n = parseFloat(num);
    if (!n)
        failExpected("a number", context, num);
    return *n;
}

// An absent button is allowed; a present one must be 1 to 4, so "rated:1:5" and "rated:1:" fail.
// Only validation is done here and the number is thrown away.
void parseAnswerButton(const std::optional<QString>& num, const QString& context) {
    if (!num)
        return;
    const auto n = parseUnsigned(*num, 255);
    if (!n || *n < 1 || *n > 4)
        failExpected("an answer button between 1-4", context, *num);
}

// Finds the property by the first listed name that prefixes the clause, so the order matters:
// "resched" is tested before "r" and "due" before "d". Example: "resched<=-1" gives prop
// "resched", op "<=" and number "-1".
SearchNode parseProp(const QString& clause) {
    static const QStringList props = {
        QStringLiteral("ivl"),  QStringLiteral("due"), QStringLiteral("reps"),  QStringLiteral("lapses"),
        QStringLiteral("ease"), QStringLiteral("pos"), QStringLiteral("rated"), QStringLiteral("resched"),
        QStringLiteral("s"),    QStringLiteral("d"),   QStringLiteral("r")};
    QString prop;
    for (const QString& p : props) {
        if (clause.startsWith(p)) {
            prop = p;
            break;
        }
    }
    // Custom data keys are "cdn:" or "cds:" followed by ASCII letters and digits; "cdn:" with
    // nothing after it leaves prop empty and is rejected as an invalid argument.
    if (prop.isEmpty()) {
        for (const QString& prefix : {QStringLiteral("cdn:"), QStringLiteral("cds:")}) {
            if (!clause.startsWith(prefix))
                continue;
            qsizetype i = prefix.size();
            while (i < clause.size() && clause[i].unicode() < 0x80 && clause[i].isLetterOrNumber())
                ++i;
            if (i > prefix.size())
                prop = clause.left(i);
            break;
        }
    }
    if (prop.isEmpty())
        failInvalidArgument(QStringLiteral("prop:"), clause);

    const QString tail = clause.mid(prop.size());
    QString op;
    // Two-character operators are tried before their one-character prefixes, so "<=5" is not read
    // as "<" followed by the number "=5".
    for (const char* candidate : {"<=", ">=", "!=", "=", "<", ">"}) {
        if (tail.startsWith(QLatin1String(candidate))) {
            op = QLatin1String(candidate);
            break;
        }
    }
    if (op.isEmpty())
        failInvalidPropOperator(prop);
    const QString num = tail.mid(op.size());

    SearchNode node;
    node.type = SearchNode::Type::Property;
    node.prop = prop;
    node.op = op;
    // The number format depends on the property: ease, s, d, r and cdn: keys take floats; due
    // takes a signed value; rated and resched take values not above zero; cds: keeps its text as
    // it is; all the rest take unsigned 32-bit values.
    if (prop == u"ease" || prop == u"s" || prop == u"d" || prop == u"r" || prop.startsWith(u"cdn:")) {
        node.value = parseF32(num, clause);
    } else if (prop == u"due") {
        node.value = double(parseI32(num, clause));
    } else if (prop == u"rated") {
        // prop:rated can carry an answer button after a colon: "rated<-2:3" stores -2 as the value
        // and checks that 3 is between 1 and 4.
        const qsizetype colon = num.indexOf(u':');
        node.value = double(parseNonPositiveI32(colon < 0 ? num : num.left(colon), clause));
        parseAnswerButton(colon < 0 ? std::nullopt : std::optional<QString>(num.mid(colon + 1)), clause);
    } else if (prop == u"resched") {
        node.value = double(parseNonPositiveI32(num, clause));
    } else if (prop.startsWith(u"cds:")) {
        node.text = num;
    } else {
        node.value = double(parseU32(num, clause));
    }
    return node;
}

// The key is unescaped so an escaped colon can be part of a field name. A value starting with re:
// or nc: selects that mode, and for those only \" is unescaped. Example: "front:re:^a" gives field
// "front" with the regex "^a".
SearchNode parseSingleField(const QString& key, const QString& val) {
    SearchNode node;
    node.type = SearchNode::Type::SingleField;
    node.field = unescape(key);
    if (val.startsWith(QLatin1String("re:"))) {
        node.mode = FieldMode::Regex;
        node.text = unescapeQuotes(val.mid(3));
    } else if (val.startsWith(QLatin1String("nc:"))) {
        node.mode = FieldMode::NoCombining;
        node.text = unescapeQuotes(val.mid(3));
    } else {
        node.text = unescape(val);
    }
    return node;
}

// Keywords are compared after text::asciiFold, while the original key is kept for the field-search
// fallback and for the id-list error message. Any key that is not a keyword becomes a field
// search.
SearchNode withArgument(const QString& key, const QString& val) {
    using T = SearchNode::Type;
    const QString k = text::asciiFold(key);
    SearchNode node;
    // make sets only type and text on the shared node, so a number or mode set beforehand is kept
    // in the copy it returns.
    auto make = [&](T type, QString text = {}) {
        node.type = type;
        node.text = std::move(text);
        return node;
    };
    if (k == u"deck")
        return make(T::Deck, unescape(val));
    if (k == u"note")
        return make(T::Notetype, unescape(val));
    if (k == u"tag") {
        if (val.startsWith(QLatin1String("re:"))) {
            node.mode = FieldMode::Regex;
            return make(T::Tag, unescapeQuotes(val.mid(3)));
        }
        return make(T::Tag, unescape(val));
    }
    if (k == u"card") {
        // A number up to 65535 selects a template by ordinal, made zero-based: "card:2" gives 1,
        // and "card:0" also gives 0 because of the max. Any other value, such as "card:Front" or
        // "card:70000", is a template name.
        if (const auto n = parseUnsigned(val, 0xFFFF)) {
            node.number = std::max<qint64>(qint64(*n), 1) - 1;
            return make(T::TemplateOrdinal);
        }
        return make(T::TemplateName, unescape(val));
    }
    if (k == u"flag") {
        // Only 0 to 7 are accepted; a larger number or non-digits give the flag message.
        const auto n = parseUnsigned(val, 255);
        if (!n || *n > 7)
            failInvalidFlag();
        node.number = qint64(*n);
        return make(T::Flag);
    }
    if (k == u"resched") {
        // The day count is checked for its format only; since no reviews are simulated, the term
        // compiles to no match anyway.
        parseU32(val, QStringLiteral("resched:"));
        return make(T::Rated);
    }
    if (k == u"prop")
        return parseProp(val);
    if (k == u"added") {
        // A day count of 0 is treated as 1, so "added:0" means the same as "added:1".
        node.number = std::max<qint64>(parseU32(val, QStringLiteral("added:")), 1);
        return make(T::AddedInDays);
    }
    if (k == u"edited") {
        node.number = std::max<qint64>(parseU32(val, QStringLiteral("edited:")), 1);
        return make(T::EditedInDays);
    }
    if (k == u"introduced") {
        node.number = std::max<qint64>(parseU32(val, QStringLiteral("introduced:")), 1);
        return make(T::IntroducedInDays);
    }
    if (k == u"rated") {
        // The day count before any colon is validated as unsigned, and the optional answer button
        // after it as 1 to 4.
        const qsizetype colon = val.indexOf(u':');
        parseU32(colon < 0 ? val : val.left(colon), QStringLiteral("rated:"));
        parseAnswerButton(colon < 0 ? std::nullopt : std::optional<QString>(val.mid(colon + 1)), val);
        return make(T::Rated);
    }
    if (k == u"is")
        return parseState(val);
    if (k == u"did")
        return make(T::DeckIdsWithoutChildren, checkIdList(val, key));
    if (k == u"mid") {
        node.number = parseI64(val, QStringLiteral("mid:"));
        return make(T::NotetypeId);
    }
    if (k == u"nid")
        return make(T::NoteIds, checkIdList(val, key));
    if (k == u"cid")
        return make(T::CardIds, checkIdList(val, key));
    if (k == u"re")
        return make(T::Regex, unescapeQuotes(val));
    if (k == u"nc")
        return make(T::NoCombining, unescape(val));
    if (k == u"sc")
        return make(T::StripClozes, unescape(val));
    if (k == u"w")
        return make(T::WordBoundary, unescape(val));
    if (k == u"dupe") {
        const qsizetype comma = val.indexOf(u',');
        node.number = parseI64(comma < 0 ? val : val.left(comma), val);
        if (comma < 0)
            fail(QStringLiteral("invalid 'dupe:' search"));
        QString t = val.mid(comma + 1);
        t.replace(QStringLiteral("\\\""), QStringLiteral("\""))
            .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return make(T::Duplicates, t);
    }
    if (k == u"has-cd")
        return make(T::CustomData, unescape(val));
    // The preset name is kept exactly as typed, with no unescaping.
    if (k == u"preset")
        return make(T::Preset, val);
    return parseSingleField(key, val);
}

// Splits a term at its first unescaped colon. A term that starts with a colon (Error status) or
// has an empty key reports a missing key; a term with no colon is plain text; otherwise "deck:a:b"
// gives key "deck" and value "a:b", since only the first colon splits.
SearchNode searchNodeForText(QStringView s) {
    const Escaped head = escaped(s, u":\\", anyChar);
    if (head.status != Escaped::Ok || head.length == 0)
        failMissingKey();
    if (head.length == s.size()) {
        SearchNode node;
        node.type = SearchNode::Type::UnqualifiedText;
        node.text = unescape(s.toString());
        return node;
    }
    return withArgument(s.left(head.length).toString(), s.mid(head.length + 1).toString());
}

// The text between two unescaped double quotes, and what follows the closing one.
std::optional<std::pair<QStringView, QStringView>> quotedTermStr(QStringView s) {
    if (!s.startsWith(u'"'))
        return std::nullopt;
    const QStringView opened = s.mid(1);
    const Escaped inner = escaped(opened, u"\"\\", anyChar);
    // Consumed text must be followed by a quote; if the input ran out first, as in "\"abc", the
    // quote is unclosed.
    if (inner.status == Escaped::Ok) {
        const QStringView tail = opened.mid(inner.length);
        if (tail.startsWith(u'"'))
            return std::make_pair(tail.mid(1), opened.left(inner.length));
        failUnclosedQuote();
    }
    // Error status means nothing was consumed: either the next character is a quote, as in "\"\"",
    // or a lone backslash ends the input.
    if (opened.startsWith(u'"'))
        failEmptyQuote();
    failUnclosedQuote();
}

// The quotes only group the text; the inner text is still parsed as a term, so "\"deck:a b\"" is a
// deck search for "a b", with escapes handled by searchNodeForText.
Parsed quotedTerm(QStringView s) {
    const auto quoted = quotedTermStr(s);
    if (!quoted)
        return std::nullopt;
    return std::make_pair(quoted->first, ParsedNode::of(searchNodeForText(quoted->second)));
}

// key:"quoted value"
Parsed partiallyQuotedTerm(QStringView s) {
    // The key stops at a quote, bracket, colon, space or U+3000. Returning nullopt when there is
    // no colon or no quote lets textTerm go on to the unquoted form; an unclosed quote after the
    // colon still throws in quotedTermStr.
    const Escaped key = escaped(s, u"\"(): \u3000\\", notSpace);
    if (key.status != Escaped::Ok)
        return std::nullopt;
    const QStringView rest = s.mid(key.length);
    if (!rest.startsWith(u':'))
        return std::nullopt;
    const auto quoted = quotedTermStr(rest.mid(1));
    if (!quoted)
        return std::nullopt;
    return std::make_pair(quoted->first, ParsedNode::of(withArgument(s.left(key.length).toString(),
                                                                     quoted->second.toString())));
}

Parsed unquotedTerm(QStringView s) {
    // A word stops at a quote, bracket or separator but may contain colons, so "deck:x" is one
    // word and searchNodeForText splits it later.
    const Escaped term = escaped(s, u"\"() \u3000\\", notSpace);
    if (term.status == Escaped::Ok) {
        // Empty input reaches this as Ok with length 0 and means there are no more terms.
        if (term.length == 0)
            return std::nullopt;
        const QStringView word = s.left(term.length);
        const QStringView tail = s.mid(term.length);
        const QString folded = text::asciiFold(word.toString());
        // A bare "and" or "or" word becomes an operator; written in quotes it reaches quotedTerm
        // first and is searched as text.
        if (folded == u"and")
            return std::make_pair(tail, ParsedNode::op(ParsedNode::Kind::And));
        if (folded == u"or")
            return std::make_pair(tail, ParsedNode::op(ParsedNode::Kind::Or));
        return std::make_pair(tail, ParsedNode::of(searchNodeForText(word)));
    }
    // The message shows the backslash followed by all the input from the rejected character
    // onward.
    if (term.status == Escaped::EscapableFailed)
        failUnknownEscape(QStringLiteral("\\") + s.mid(term.failedAt).toString());
    // A quote, bracket or separator at the start means there is no word here: returning nullopt
    // lets groupInner stop at a ')' so group or parse can handle it. Any other Error came from a
    // lone trailing backslash.
    if (!s.isEmpty() && QStringView(u"\"() \u3000").contains(s[0]))
        return std::nullopt;
    failUnknownEscape(QStringLiteral("\\"));
}

// Tried in this order so "\"…\"" is read as a quoted term and key:"value" keeps its quoted value
// together, before the bare-word rule, which would stop at the quote.
Parsed textTerm(QStringView s) {
    if (auto r = quotedTerm(s))
        return r;
    if (auto r = partiallyQuotedTerm(s))
        return r;
    return unquotedTerm(s);
}

std::pair<QStringView, std::vector<ParsedNode>> groupInner(QStringView input);

// Nesting deeper than this would exhaust the stack; no real query comes close.
constexpr int maxGroupDepth = 1000;
// thread_local keeps a separate count for each thread; the guard below undoes its increment on
// every exit, thrown errors included.
thread_local int groupDepth = 0;

// Parses "(" sequence ")" and returns the text after the ')'. Example: "(a or b) c" gives a Group
// with children [a, Or, b] and leaves " c".
Parsed group(QStringView s) {
    if (!s.startsWith(u'('))
        return std::nullopt;
    struct DepthGuard {
        DepthGuard() {
            if (++groupDepth > maxGroupDepth) {
                --groupDepth;
                fail(QStringLiteral("please check for typing mistakes."));
            }
        }
        ~DepthGuard() { --groupDepth; }
    } guard;
    auto [tail, inner] = groupInner(s.mid(1));
    if (!tail.startsWith(u')'))
        failUnclosedGroup();
    if (inner.empty())
        failEmptyGroup();
    ParsedNode node = ParsedNode::op(ParsedNode::Kind::Group);
    node.children = std::move(inner);
    return std::make_pair(tail.mid(1), std::move(node));
}

// The '-' must be followed directly by a group or term. "- a" fails both attempts because a space
// follows, so node falls back to textTerm, which reads "-" as a plain text search and then "a" as
// a separate term.
Parsed negatedNode(QStringView s) {
    if (!s.startsWith(u'-'))
        return std::nullopt;
    Parsed inner = group(s.mid(1));
    if (!inner)
        inner = textTerm(s.mid(1));
    if (!inner)
        return std::nullopt;
    ParsedNode node = ParsedNode::op(ParsedNode::Kind::Not);
    node.children.push_back(std::move(inner->second));
    return std::make_pair(inner->first, std::move(node));
}

// Negation is tried first so "-x" negates x instead of searching for the word "-x".
Parsed node(QStringView s) {
    s = skipSpace(s);
    if (auto r = negatedNode(s))
        return r;
    if (auto r = group(s))
        return r;
    return textTerm(s);
}

// Builds a flat sequence that alternates term, operator, term and stops when node finds nothing
// more. Example: "a b or c" gives [a, And, b, Or, c].
std::pair<QStringView, std::vector<ParsedNode>> groupInner(QStringView input) {
    QStringView remaining = input;
    std::vector<ParsedNode> nodes;
    for (;;) {
        Parsed next = node(remaining);
        if (!next)
            break;
        remaining = next->first;
        const ParsedNode::Kind kind = next->second.kind;
        const bool isBool = kind == ParsedNode::Kind::And || kind == ParsedNode::Kind::Or;
        // An even count means the next item must be a term, so an operator here is misplaced; at
        // an odd count a term right after a term gets an implicit And in front of it.
        if (nodes.size() % 2 == 0) {
            if (kind == ParsedNode::Kind::And)
                failMisplacedAnd();
            if (kind == ParsedNode::Kind::Or)
                failMisplacedOr();
        } else if (!isBool) {
            nodes.push_back(ParsedNode::op(ParsedNode::Kind::And));
        }
        nodes.push_back(std::move(next->second));
    }
    if (!nodes.empty()) {
        // A sequence may not end with an operator, as in "a and" or "(a or)".
        if (nodes.back().kind == ParsedNode::Kind::And)
            failMisplacedAnd();
        if (nodes.back().kind == ParsedNode::Kind::Or)
            failMisplacedOr();
    }
    // Trailing spaces are skipped so the caller sees either the end of the input or the closing
    // ')'.
    return {skipSpace(remaining), std::move(nodes)};
}

std::vector<ParsedNode> parse(const QString& query) {
    const QString input = text::trimUnicode(query);
    // An empty or whitespace-only query yields a single default node, which matches every card.
    if (input.isEmpty()) {
        std::vector<ParsedNode> all;
        all.push_back(ParsedNode::of(SearchNode{}));
        return all;
    }
    auto [remaining, nodes] = groupInner(input);
    // Leftover text, such as a stray ')', means the top-level sequence ended early.
    if (!remaining.isEmpty())
        failUnopenedGroup();
    return std::move(nodes);
}

// --- evaluation -------------------------------------------------------------

struct Pred {
    // Interface for leaf predicates. matches gives the answer for a card; estimate and collect let
    // an index offer candidate card ids, which may include duplicates and non-matching cards
    // because matchingCards removes duplicates and evaluates the expression again. The defaults
    // mean only a scan can answer.
    virtual ~Pred() = default;
    virtual bool matches(const CardRec& card, const NoteRec& note) const = 0;
    // The number of cards an index yields for this term (a superset of the
    // matches is fine), or nothing when only a scan can answer.
    virtual std::optional<qsizetype> estimate() const { return std::nullopt; }
    virtual void collect(QList<qint64>&) const {}
    // True while the estimate would cost a pass over the collection.
    virtual bool costly() const { return false; }
};

// Compiled expression. True and False are constants, And and Or take any number of kids, Not takes
// one, and Pred holds a shared predicate, so copies of an Expr share any state the predicate
// caches.
struct Expr {
    enum class Kind { True, False, And, Or, Not, Pred };
    Kind kind = Kind::True;
    std::vector<Expr> kids;
    std::shared_ptr<const Pred> pred;

    static Expr constant(bool value) {
        Expr e;
        e.kind = value ? Kind::True : Kind::False;
        return e;
    }
    static Expr of(std::shared_ptr<const Pred> pred) {
        Expr e;
        e.kind = Kind::Pred;
        e.pred = std::move(pred);
        return e;
    }
};

// Wraps a lambda over a card and its note; it offers no index, so any term built from it is
// answered by scanning.
template <typename F> struct FnPred : Pred {
    explicit FnPred(F f)
        : fn(std::move(f)) {}
    bool matches(const CardRec& card, const NoteRec& note) const override { return fn(card, note); }
    F fn;
};

template <typename F> Expr predicate(F f) {
    return Expr::of(std::make_shared<FnPred<F>>(std::move(f)));
}

// A term about the note only: a note's cards are usually visited one after
// the other, so the last answer is kept.
template <typename F> struct NoteFnPred : Pred {
    explicit NoteFnPred(F f)
        : fn(std::move(f)) {}
    bool matches(const CardRec&, const NoteRec& note) const override {
        if (note.id != lastNote) {
            lastNote = note.id;
            lastResult = fn(note);
        }
        return lastResult;
    }
    F fn;
    mutable qint64 lastNote = std::numeric_limits<qint64>::min();
    mutable bool lastResult = false;
};

template <typename F> Expr notePredicate(F f) {
    return Expr::of(std::make_shared<NoteFnPred<F>>(std::move(f)));
}

// A card matches by its current deck or by its home deck; a nonzero homeDeckId is what
// deck:filtered tests for. A card with both decks in the set is counted and collected twice, which
// the caller's duplicate removal absorbs.
struct DeckPred : Pred {
    const CollectionData* data = nullptr;
    QSet<qint64> decks;
    bool matches(const CardRec& card, const NoteRec&) const override {
        return decks.contains(card.deckId) || (card.homeDeckId != 0 && decks.contains(card.homeDeckId));
    }
    std::optional<qsizetype> estimate() const override {
        qsizetype n = 0;
        for (qint64 d : decks)
            n += data->cardsByDeck.value(d).size() + data->cardsByHome.value(d).size();
        return n;
    }
    void collect(QList<qint64>& out) const override {
        for (qint64 d : decks) {
            for (qint64 c : data->cardsByDeck.value(d))
                out.append(c);
            for (qint64 c : data->cardsByHome.value(d))
                out.append(c);
        }
    }
};

// Tag ids are the positions in data->tagNames; member is sized to that list on the first add, and
// add ignores a tag that is already present.
struct TagPred : Pred {
    const CollectionData* data = nullptr;
    QList<int> tags;
    // Membership by tag id: a broad parent tag brings thousands of tags, and
    // every candidate card tests its note's tags against them.
    std::vector<char> member;
    void add(int t) {
        if (member.empty())
            member.assign(std::size_t(data->tagNames.size()), 0);
        if (!member[std::size_t(t)]) {
            member[std::size_t(t)] = 1;
            tags.append(t);
        }
    }
    bool matches(const CardRec&, const NoteRec& note) const override {
        // An empty tag list also means member was never allocated, so this return keeps the loop
        // below from indexing it.
        if (tags.isEmpty())
            return false;
        for (int t : note.tagIds) {
            if (member[std::size_t(t)])
                return true;
        }
        return false;
    }
    std::optional<qsizetype> estimate() const override {
        qsizetype n = 0;
        for (int t : tags)
            n += data->notesByTag[t].size();
        return n;
    }
    void collect(QList<qint64>& out) const override {
        for (int t : tags) {
            for (qint64 nid : data->notesByTag[t]) {
                if (const NoteRec* note = data->note(nid))
                    out.append(note->cards);
            }
        }
    }
};

// Note ids expand to every card of each note in the collection; ids of notes that are not there
// are skipped.
struct NoteIdPred : Pred {
    const CollectionData* data = nullptr;
    QSet<qint64> ids;
    bool matches(const CardRec& card, const NoteRec&) const override { return ids.contains(card.noteId); }
    std::optional<qsizetype> estimate() const override { return ids.size(); }
    void collect(QList<qint64>& out) const override {
        for (qint64 nid : ids) {
            if (const NoteRec* note = data->note(nid))
                out.append(note->cards);
        }
    }
};

// Ids are collected as they are; ids of missing cards are dropped later when matchingCards looks
// them up.
struct CardIdPred : Pred {
    QSet<qint64> ids;
    bool matches(const CardRec& card, const NoteRec&) const override { return ids.contains(card.id); }
    std::optional<qsizetype> estimate() const override { return ids.size(); }
    void collect(QList<qint64>& out) const override {
        for (qint64 id : ids)
            out.append(id);
    }
};

// The notes whose folded text holds a literal every match must contain,
// found in one pass over the collection's corpus, and only when asked for;
// whether a card matches is still decided by the exact predicate.
struct TextHitsPred : Pred {
    const CollectionData* data = nullptr;
    QByteArray needle;
    std::shared_ptr<const Pred> exact;
    bool matches(const CardRec& card, const NoteRec& note) const override {
        return exact->matches(card, note);
    }
    std::optional<qsizetype> estimate() const override {
        find();
        return cardCount;
    }
    void collect(QList<qint64>& out) const override {
        find();
        for (const NoteRec* n : hits)
            out.append(n->cards);
    }
    bool costly() const override { return !found; }

private:
    // Searches the shared corpus for needle once and caches the result. For each hit, upper_bound
    // over the note start offsets finds the note containing it, and the search jumps to the next
    // note's start so each note is recorded once. Example: starts {0, 10, 25} and a hit at offset
    // 12 give note 1, and the search resumes at 25.
    void find() const {
        if (found)
            return;
        found = true;
        data->scanList();
        const QByteArray& corpus = data->scan.corpus;
        const std::vector<qsizetype>& starts = data->scan.corpusStarts;
        const char* const begin = corpus.constData();
        const char* const end = begin + corpus.size();
        for (const char* at = begin; at < end;) {
            const void* hit =
                ::memmem(at, std::size_t(end - at), needle.constData(), std::size_t(needle.size()));
            if (!hit)
                break;
            const auto next = std::upper_bound(starts.begin(), starts.end(),
                                               qsizetype(static_cast<const char*>(hit) - begin));
            const NoteRec* note = data->scan.corpusNotes[std::size_t(next - starts.begin()) - 1];
            hits.push_back(note);
            cardCount += note->cards.size();
            at = next == starts.end() ? end : begin + *next;
        }
    }
    mutable bool found = false;
    mutable std::vector<const NoteRec*> hits;
    mutable qsizetype cardCount = 0;
};

Expr withTextIndex(const CollectionData& data, const text::LikePattern& like, Expr exact) {
    QByteArray needle = like.longestLiteral();
    if (needle.size() < 3)
        return exact; // found in nearly every note: a scan is as quick
    auto pred = std::make_shared<TextHitsPred>();
    pred->data = &data;
    pred->needle = std::move(needle);
    // exact must be a Pred expression; the callers pass the result of notePredicate.
    pred->exact = exact.pred;
    return Expr::of(pred);
}

QSet<qint64> idSet(const QString& list) {
    QSet<qint64> ids;
    for (const QString& part : list.split(u','))
        ids.insert(part.toLongLong()); // too large for 64 bits -> 0, which no card has
    return ids;
}

// Half-open range of field indices in a note: [first, last).
struct FieldRange {
    int first = 0;
    int last = 0; // exclusive
};

// Compiles parsed nodes against one CollectionData. The predicates it builds keep pointers to that
// data, so the data must outlive the expression.
class Compiler {
public:
    explicit Compiler(const CollectionData& data)
        : d_(data) {}

    // And binds tighter than Or: each Or closes the current And group and starts a new one, so "a
    // b or c" compiles to Or(And(a, b), c). A group with one kid is replaced by the kid. An empty
    // sequence leaves one And with no kids, which eval treats as true.
    Expr group(const std::vector<ParsedNode>& nodes) const {
        Expr any;
        any.kind = Expr::Kind::Or;
        Expr all;
        all.kind = Expr::Kind::And;
        for (const ParsedNode& n : nodes) {
            if (n.kind == ParsedNode::Kind::And)
                continue;
            if (n.kind == ParsedNode::Kind::Or) {
                any.kids.push_back(std::move(all));
                all = Expr{};
                all.kind = Expr::Kind::And;
                continue;
            }
            all.kids.push_back(node(n));
        }
        any.kids.push_back(std::move(all));
        for (Expr& e : any.kids) {
            if (e.kids.size() == 1) {
                Expr only = std::move(e.kids.front());
                e = std::move(only);
            }
        }
        if (any.kids.size() == 1) {
            Expr only = std::move(any.kids.front());
            return only;
        }
        return any;
    }

private:
    // And and Or separators never reach this switch because group skips them; the default is only
    // there to keep the switch complete.
    Expr node(const ParsedNode& n) const {
        switch (n.kind) {
        case ParsedNode::Kind::Not: {
            Expr e;
            e.kind = Expr::Kind::Not;
            e.kids.push_back(node(n.children.front()));
            return e;
        }
        case ParsedNode::Kind::Group:
            return group(n.children);
        case ParsedNode::Kind::Search:
            return search(n.search);
        default:
            return Expr::constant(true);
        }
    }

    // An invalid pattern becomes a SearchError whose text shows the pattern and the engine's error
    // inside a <pre> block.
    static QRegularExpression regex(const QString& pattern, bool dotAll = false) {
        QRegularExpression re = text::unicodeRegex(pattern, dotAll);
        if (!re.isValid()) {
            throw SearchError(QStringLiteral("<pre>regex parse error:\n    ") + pattern +
                              QStringLiteral("\nerror: ") + re.errorString() + QStringLiteral("</pre>"));
        }
        re.optimize();
        return re;
    }

    // Returns the next 04:00 local rollover in seconds: at 02:00 that is today at 04:00, and at
    // 10:00 it is tomorrow at 04:00.
    static qint64 nextDayAt() {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime rollover(now.date(), QTime(4, 0));
        return (now < rollover ? rollover : rollover.addDays(1)).toSecsSinceEpoch();
    }

    // Anki's glob_matcher for field, note type and template names.
    static std::function<bool(const QString&)> nameMatcher(const QString& pattern) {
        if (text::isGlob(pattern)) {
            const QRegularExpression re =
                regex(QStringLiteral("^") + text::toRe(pattern) + QStringLiteral("$"));
            return [re](const QString& name) {
                return re.match(name).hasMatch();
            };
        }
        const QString plain = text::toText(pattern);
        return [plain](const QString& name) {
            return name.compare(plain, Qt::CaseInsensitive) == 0;
        };
    }

    // Per note type, the ranges of fields whose names match; adjacent ones
    // joined unless asked not to (that is how Anki builds its LIKE clause).
    QHash<int, QList<FieldRange>> fieldRanges(const QString& fieldName, bool join) const {
        const auto matcher = nameMatcher(fieldName);
        QHash<int, QList<FieldRange>> out;
        for (int m = 0; m < d_.models.size(); ++m) {
            QList<FieldRange> ranges;
            const QStringList& fields = d_.models[m].fields;
            for (int f = 0; f < fields.size(); ++f) {
                if (!matcher(fields[f]))
                    continue;
                if (join && !ranges.isEmpty() && ranges.back().last == f)
                    ranges.back().last = f + 1;
                else
                    ranges.append({f, f + 1});
            }
            if (!ranges.isEmpty())
                out.insert(m, ranges);
        }
        return out;
    }

    Expr unqualified(const QString& searchText) const {
        // The text is wrapped in % so it may occur anywhere in the note; withTextIndex may add a
        // corpus search for its longest literal.
        const text::LikePattern like(QStringLiteral("%") + text::toSql(text::nfc(searchText)) + u'%');
        return withTextIndex(d_, like, notePredicate([like](const NoteRec& n) {
                                 // A match in a sort field that is part of flds is a match in flds.
                                 return (!n.sfldInFlds && like.matches(n.sfldFold)) ||
                                        like.matches(n.fldsFold);
                             }));
    }

    Expr field(const SearchNode& s) const {
        const QString name = text::nfc(s.field);
        const QString value = text::nfc(s.text);
        // For any-field names fieldRanges is skipped and each field is tested on its own; a
        // non-regex value becomes an anchored regex with dotAll, so a '*' also spans line breaks.
        const bool anyField = name == u"*" || name == u"_*" || name == u"*_";
        if (anyField) {
            const QRegularExpression re =
                s.mode == FieldMode::Regex
                    ? regex(value)
                    : regex(QStringLiteral("^") + text::toRe(value) + QStringLiteral("$"), true);
            return notePredicate([re](const NoteRec& n) {
                for (const QString& f : n.fields) {
                    if (re.match(f).hasMatch())
                        return true;
                }
                return false;
            });
        }
        if (s.mode == FieldMode::Regex) {
            const auto ranges = fieldRanges(name, false);
            // When no note type has a matching field, the term matches nothing and no predicate is
            // built.
            if (ranges.isEmpty())
                return Expr::constant(false);
            const QRegularExpression re = regex(value);
            return notePredicate([re, ranges](const NoteRec& n) {
                // Ranges here are not joined, so each holds one field and only its first index is
                // tested.
                for (const FieldRange& r : ranges.value(n.model)) {
                    if (re.match(n.fields.value(r.first)).hasMatch())
                        return true;
                }
                return false;
            });
        }
        // For "*", "_*" and "*_" values the matching fields are kept separate instead of joined
        // into spans.
        const bool nonEmptyTest = value == u"*" || value == u"_*" || value == u"*_";
        const auto ranges = fieldRanges(name, !nonEmptyTest);
        if (ranges.isEmpty())
            return Expr::constant(false);
        if (s.mode == FieldMode::NoCombining) {
            // In nc mode both the pattern and the note text lose their combining marks; the text
            // is also folded, split on the field separator, and each range is joined back before
            // being matched as a whole.
            const text::LikePattern like(text::withoutCombining(text::toSql(value)));
            return notePredicate([like, ranges](const NoteRec& n) {
                const QString flds = text::asciiFold(text::withoutCombining(n.flds));
                const QStringList parts = flds.split(fieldSeparator);
                for (const FieldRange& r : ranges.value(n.model)) {
                    if (like.matchesText(parts.mid(r.first, r.last - r.first).join(fieldSeparator)))
                        return true;
                }
                return false;
            });
        }
        // No % is added, so the value must match the whole span of matching fields; ranges whose
        // end is not below fieldStart's size are skipped.
        const text::LikePattern like(text::toSql(value));
        return withTextIndex(d_, like, notePredicate([like, ranges](const NoteRec& n) {
                                 const auto of = ranges.constFind(n.model);
                                 if (of == ranges.constEnd())
                                     return false;
                                 for (const FieldRange& r : *of) {
                                     if (r.last < n.fieldStart.size() &&
                                         like.matches(n.foldedSpan(r.first, r.last)))
                                         return true;
                                 }
                                 return false;
                             }));
    }

    // A deck name pattern as Anki stores names: components trimmed and
    // joined by U+001F.
    static QString nativeDeckPattern(const QString& re) {
        return text::deckComponents(re).join(fieldSeparator);
    }

    Expr deck(const QString& value) const {
        const QString name = text::nfc(value);
        // "*" matches every card; "filtered" matches cards that have a home deck.
        if (name == u"*")
            return Expr::constant(true);
        if (name == u"filtered")
            return predicate([](const CardRec& c, const NoteRec&) { return c.homeDeckId != 0; });
        QString native;
        if (name == u"current") {
            // "current" uses the deck with defaultDeckId, or the name "Default" if there is none,
            // escaped so it is matched literally.
            const DeckRec* current = d_.deck(defaultDeckId);
            native = text::regexEscape(current ? current->native : QStringLiteral("Default"));
        } else {
            native = nativeDeckPattern(text::toRe(name));
        }
        // The match must end at the end of the name or at a component separator, so "deck:A"
        // selects A and its children but not a deck named "AB". Matching decks are collected once
        // here, so evaluation only tests ids.
        const QRegularExpression re = regex(QStringLiteral("^") + native + QStringLiteral("(?:$|\\x{1f})"));
        auto pred = std::make_shared<DeckPred>();
        pred->data = &d_;
        for (const auto& [id, deck] : d_.decks) {
            if (re.match(deck.native).hasMatch())
                pred->decks.insert(id);
        }
        return Expr::of(pred);
    }

    Expr tag(const SearchNode& s) const {
        const QString value = text::nfc(s.text);
        auto pred = std::make_shared<TagPred>();
        pred->data = &d_;
        if (s.mode == FieldMode::Regex) {
            // In regex mode every tag name is tested against the regex once, here at compile time.
            const QRegularExpression re = regex(value);
            for (int t = 0; t < d_.tagNames.size(); ++t) {
                if (re.match(d_.tagNames[t]).hasMatch())
                    pred->add(t);
            }
            return Expr::of(pred);
        }
        // "none" selects notes with no tags; "*" matches every card; a value with a space matches
        // no card.
        if (value == u"none")
            return predicate([](const CardRec&, const NoteRec& n) { return n.tagIds.isEmpty(); });
        if (value == u"*")
            return Expr::constant(true);
        if (value.contains(u' '))
            return Expr::constant(false);

        // The sorted index is walked along the value: literal characters
        // narrow the range, each `_` branches once per distinct character
        // found at that position (usually one or two), and only the range
        // left at the first `*` or at the end is tested one tag at a time.
        // Without this, a value such as "#VM_Step1_v12::…" would test
        // nearly every tag of the collection.
        std::vector<TagToken> tokens;
        bool wildcard = false;
        // One code point, folded on its own as the index keys were folded as a whole.
        const auto codePointAt = [&value](qsizetype& i) {
            // Folds one code point, two units for a surrogate pair, and moves i onto its last unit
            // so the loop's ++i steps past it.
            const qsizetype width =
                value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate() ? 2 : 1;
            const QString folded = value.mid(i, width).toCaseFolded();
            i += width - 1;
            return folded;
        };
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value[i];
            // A backslash makes the next code point literal, so "\_" searches for an underscore; a
            // backslash as the last character is kept as a literal "\".
            if (c == u'\\' && i + 1 < value.size()) {
                ++i;
                tokens.push_back({TagToken::Literal, codePointAt(i)});
            } else if (c == u'*') {
                tokens.push_back({TagToken::AnyRun, {}});
                wildcard = true;
            } else if (c == u'_') {
                tokens.push_back({TagToken::AnyOne, {}});
                wildcard = true;
            } else {
                tokens.push_back({TagToken::Literal, codePointAt(i)});
            }
        }
        // The regex is built only when a wildcard is present; it matches the tag itself or any
        // child after "::", with each wildcard limited to non-space characters.
        const QRegularExpression re =
            wildcard ? regex(QStringLiteral("^") + text::toCustomRe(value, QStringLiteral("\\S")) +
                             QStringLiteral("(?:::|$)"))
                     : QRegularExpression();
        // A walk that used up the value has matched every `_` to the tag's
        // own character, so only the tag or its children are left to take;
        // the pattern is needed only after a `*`.
        const QString childSeparator = QStringLiteral("::");
        // Example: value "a_c" with tags "abc", "abc::x" and "abcd": the walk ends with prefix
        // "abc" at the end of the value, so "abc" and "abc::x" are added and "abcd" is not.
        const auto accept = [&](const QString& folded, int id, const QString& walked, bool atEnd) {
            const bool match = atEnd
                                   ? folded.size() == walked.size() ||
                                         QStringView(folded).sliced(walked.size()).startsWith(childSeparator)
                                   : re.match(d_.tagNames[id]).hasMatch();
            if (match)
                pred->add(id);
        };
        walkTags(tokens, 0, QString(), accept);
        return Expr::of(pred);
    }

    // One step of a tag value: a folded literal code point, '_' for one character, or '*' for any
    // run.
    struct TagToken {
        enum Kind { Literal, AnyOne, AnyRun } kind;
        QString folded;
    };

    // Keys of the index that start with prefix, in order.
    template <typename Visit> void forEachTagWithPrefix(const QString& prefix, Visit visit) const {
        for (auto it = d_.tagsInOrder.lower_bound(prefix);
             it != d_.tagsInOrder.end() && it->first.startsWith(prefix); ++it)
            visit(it->first, it->second);
    }

    // Appends literal tokens to prefix; at the end of the tokens or at a '*' it hands every key
    // with that prefix to accept. At a '_' it branches once for each distinct next code point
    // among the keys and recurses with that code point added. Example: prefix "a" with keys "ab",
    // "abc" and "ac" recurses for "ab", then seeks to "ac" and recurses for it.
    template <typename Accept>
    void walkTags(const std::vector<TagToken>& tokens, std::size_t k, QString prefix,
                  const Accept& accept) const {
        while (k < tokens.size() && tokens[k].kind == TagToken::Literal)
            prefix += tokens[k++].folded;
        if (k == tokens.size() || tokens[k].kind == TagToken::AnyRun) {
            const bool atEnd = k == tokens.size();
            forEachTagWithPrefix(prefix,
                                 [&](const QString& folded, int id) { accept(folded, id, prefix, atEnd); });
            return;
        }
        auto it = d_.tagsInOrder.lower_bound(prefix);
        while (it != d_.tagsInOrder.end() && it->first.startsWith(prefix)) {
            const QString& key = it->first;
            // A key equal to prefix has no character left for the '_' to take.
            if (key.size() == prefix.size()) {
                ++it;
                continue;
            }
            // The branch takes a whole surrogate pair when the next unit starts one, so a '_'
            // matches a code point, not half of it.
            const qsizetype width =
                key[prefix.size()].isHighSurrogate() && key.size() > prefix.size() + 1 ? 2 : 1;
            const QString branch = key.left(prefix.size() + width);
            walkTags(tokens, k + 1, branch, accept);
            // Jump past every key that starts with this branch.
            QString after = branch;
            // A last unit of 0xFFFF cannot be raised by one, so the keys of this branch are
            // skipped one at a time instead of by a seek.
            if (after.back().unicode() == 0xFFFF) {
                while (it != d_.tagsInOrder.end() && it->first.startsWith(branch))
                    ++it;
                continue;
            }
            // Raising the branch's last unit by one gives the lowest key that sorts after every
            // key starting with the branch.
            after.back() = QChar(char16_t(after.back().unicode() + 1));
            it = d_.tagsInOrder.lower_bound(after);
        }
    }

    // The regex is tested against the note's joined field text, flds.
    Expr regexOverFields(const QString& pattern) const {
        const QRegularExpression re = regex(pattern);
        return notePredicate([re](const NoteRec& n) { return re.match(n.flds).hasMatch(); });
    }

    Expr property(const SearchNode& s) const {
        // Every simulated card is new: no interval, reviews, lapses or ease.
        if (s.prop != u"ivl" && s.prop != u"reps" && s.prop != u"lapses" && s.prop != u"ease")
            return Expr::constant(false);
        const double lhs = 0;
        // Every compared property reads as 0. An ease is scaled by 1000 and truncated, so
        // "prop:ease<2.5" compares 0 < 2500 and matches every card.
        const double rhs = s.prop == u"ease" ? double(quint32(s.value * 1000)) : s.value;
        bool holds = false;
        if (s.op == u"<=")
            holds = lhs <= rhs;
        else if (s.op == u">=")
            holds = lhs >= rhs;
        else if (s.op == u"!=")
            holds = lhs != rhs;
        else if (s.op == u"=")
            holds = lhs == rhs;
        else if (s.op == u"<")
            holds = lhs < rhs;
        else
            holds = lhs > rhs;
        return Expr::constant(holds);
    }

    Expr search(const SearchNode& s) const {
        using T = SearchNode::Type;
        switch (s.type) {
        case T::WholeCollection:
            return Expr::constant(true);
        case T::UnqualifiedText:
            return unqualified(s.text);
        case T::SingleField:
            return field(s);
        case T::Deck:
            return deck(s.text);
        case T::Tag:
            return tag(s);
        case T::NoteIds: {
            auto pred = std::make_shared<NoteIdPred>();
            pred->data = &d_;
            // The id list was already checked by checkIdList, so every part is a run of digits.
            pred->ids = idSet(s.text);
            return Expr::of(pred);
        }
        case T::CardIds: {
            auto pred = std::make_shared<CardIdPred>();
            pred->ids = idSet(s.text);
            return Expr::of(pred);
        }
        case T::DeckIdsWithoutChildren: {
            auto pred = std::make_shared<DeckPred>();
            pred->data = &d_;
            pred->decks = idSet(s.text);
            return Expr::of(pred);
        }
        case T::State:
            // Simulated cards are new cards; only suspension is modelled.
            if (s.text == u"suspended")
                return predicate([](const CardRec& c, const NoteRec&) { return c.suspended; });
            return Expr::constant(s.text == u"new");
        case T::Flag:
            // Only flag:0 matches, and then it matches every card; any other flag matches no card.
            return Expr::constant(s.number == 0);
        // Names are matched once here, giving the set of model indices that evaluation tests.
        case T::Notetype: {
            const auto matcher = nameMatcher(text::nfc(s.text));
            QSet<int> models;
            for (int m = 0; m < d_.models.size(); ++m) {
                if (matcher(d_.models[m].name))
                    models.insert(m);
            }
            return predicate([models](const CardRec&, const NoteRec& n) { return models.contains(n.model); });
        }
        case T::NotetypeId: {
            // Compares the model's id, not its index in d_.models.
            const qint64 id = s.number;
            const CollectionData* data = &d_;
            return predicate(
                [data, id](const CardRec&, const NoteRec& n) { return data->models[n.model].id == id; });
        }
        case T::TemplateOrdinal: {
            const qint64 ord = s.number;
            // number is the zero-based ordinal that withArgument derived from card:N.
            return predicate([ord](const CardRec& c, const NoteRec&) { return c.ord == ord; });
        }
        case T::TemplateName: {
            // Templates are named the way Anki names new ones: "Card 1", "Card 2", …
            const auto matcher = nameMatcher(text::nfc(s.text));
            return predicate([matcher](const CardRec& c, const NoteRec&) {
                return matcher(QStringLiteral("Card %1").arg(c.ord + 1));
            });
        }
        case T::AddedInDays: {
            // Card ids are read as creation times in milliseconds. Example: added:1 at 10:00 gives
            // tomorrow's 04:00 minus one day, which is today's 04:00, in milliseconds.
            const qint64 cutoffMs = (nextDayAt() - 86400 * s.number) * 1000;
            return predicate([cutoffMs](const CardRec& c, const NoteRec&) { return c.id > cutoffMs; });
        }
        case T::EditedInDays: {
            // Note mod is compared in seconds, with the same cutoff as added:.
            const qint64 cutoff = nextDayAt() - 86400 * s.number;
            return predicate([cutoff](const CardRec&, const NoteRec& n) { return n.mod > cutoff; });
        }
        case T::IntroducedInDays:
        case T::Rated:
        case T::CustomData:
            return Expr::constant(false); // no review history is simulated
        case T::Property:
            return property(s);
        case T::Duplicates: {
            const qint64 modelId = s.number;
            // Matches notes of the given note type id whose first field, with HTML stripped,
            // equals the wanted text, which has been stripped the same way.
            const QString wanted = text::stripHtmlPreservingMediaFilenames(text::nfc(s.text));
            const CollectionData* data = &d_;
            return notePredicate([data, modelId, wanted](const NoteRec& n) {
                return data->models[n.model].id == modelId &&
                       text::stripHtmlPreservingMediaFilenames(n.fields.value(0)) == wanted;
            });
        }
        case T::Regex:
            // The prefixed (?i) makes the user's regex case-insensitive.
            return regexOverFields(QStringLiteral("(?i)") + text::nfc(s.text));
        case T::WordBoundary:
            // The glob becomes a regex framed by word boundaries, so "w:cat" does not match
            // "cats".
            return regexOverFields(QStringLiteral("\\b") + text::toRe(text::nfc(s.text)) +
                                   QStringLiteral("\\b"));
        case T::NoCombining: {
            const text::LikePattern like(QStringLiteral("%") +
                                         text::withoutCombining(text::toSql(text::nfc(s.text))) + u'%');
            return notePredicate([like](const NoteRec& n) {
                return like.matchesText(text::asciiFold(text::withoutCombining(n.sfld))) ||
                       like.matchesText(text::asciiFold(text::withoutCombining(n.flds)));
            });
        }
        case T::StripClozes: {
            // Replaces each cloze with its text and drops the hint: "{{c1::Paris::capital}}"
            // becomes "Paris"; DotMatchesEverything lets a cloze span line breaks.
            static const QRegularExpression cloze(QStringLiteral(R"(\{\{c\d+::(.*?)(?:::.*?)?\}\})"),
                                                  QRegularExpression::DotMatchesEverythingOption);
            const text::LikePattern like(QStringLiteral("%") + text::toSql(text::nfc(s.text)) + u'%');
            const CollectionData* data = &d_;
            return notePredicate([data, like](const NoteRec& n) {
                // Only note types whose name contains "cloze", in any case, can match.
                if (!data->models[n.model].name.contains(QLatin1String("cloze"), Qt::CaseInsensitive))
                    return false;
                QString flds = n.flds;
                QString sfld = n.sfld;
                flds.replace(cloze, QStringLiteral("\\1"));
                sfld.replace(cloze, QStringLiteral("\\1"));
                return like.matchesText(text::asciiFold(sfld)) || like.matchesText(text::asciiFold(flds));
            });
        }
        case T::Preset:
            // Only the preset name "Default" matches; it then matches every card.
            return Expr::constant(s.text == u"Default");
        }
        return Expr::constant(false);
    }

    const CollectionData& d_;
};

// And stops at the first false kid and Or at the first true one, so a cheap kid placed early saves
// calls to later ones.
bool eval(const Expr& e, const CardRec& card, const NoteRec& note) {
    switch (e.kind) {
    case Expr::Kind::True:
        return true;
    case Expr::Kind::False:
        return false;
    case Expr::Kind::Pred:
        return e.pred->matches(card, note);
    case Expr::Kind::Not:
        return !eval(e.kids.front(), card, note);
    case Expr::Kind::And:
        for (const Expr& k : e.kids) {
            if (!eval(k, card, note))
                return false;
        }
        return true;
    case Expr::Kind::Or:
        for (const Expr& k : e.kids) {
            if (eval(k, card, note))
                return true;
        }
        return false;
    }
    return false;
}

std::optional<qsizetype> estimate(const Expr& e);

// The part of a conjunction with the fewest candidate cards. A part whose
// estimate needs a pass over the collection is only asked when the cheap
// ones leave many cards.
const Expr* narrowestKid(const Expr& e, qsizetype* size) {
    constexpr qsizetype fewEnough = 2000;
    const Expr* best = nullptr;
    for (const bool includeCostly : {false, true}) {
        for (const Expr& k : e.kids) {
            const bool costly = k.kind == Expr::Kind::Pred && k.pred->costly();
            if (costly != includeCostly)
                continue;
            const auto n = estimate(k);
            if (n && (!best || *n < *size)) {
                best = &k;
                *size = *n;
            }
        }
        if (best && *size <= fewEnough)
            break;
    }
    return best;
}

// True, Not and any other kind give no estimate because they cannot be listed from an index. An
// And takes its narrowest kid, since every match must pass that kid; an Or adds its kids'
// estimates and gives none if any kid has none.
std::optional<qsizetype> estimate(const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::False:
        return 0;
    case Expr::Kind::Pred:
        return e.pred->estimate();
    case Expr::Kind::And: {
        qsizetype size = 0;
        if (!narrowestKid(e, &size))
            return std::nullopt;
        return size;
    }
    case Expr::Kind::Or: {
        qsizetype sum = 0;
        for (const Expr& k : e.kids) {
            const auto n = estimate(k);
            if (!n)
                return std::nullopt;
            sum += *n;
        }
        return sum;
    }
    default:
        return std::nullopt;
    }
}

// Follows the same choices as estimate, so the candidates always cover every match: an And
// collects only its narrowest kid and an Or collects every kid.
void collect(const Expr& e, QList<qint64>& out) {
    switch (e.kind) {
    case Expr::Kind::Pred:
        e.pred->collect(out);
        return;
    case Expr::Kind::And: {
        qsizetype size = 0;
        if (const Expr* best = narrowestKid(e, &size))
            collect(*best, out);
        return;
    }
    case Expr::Kind::Or:
        for (const Expr& k : e.kids)
            collect(k, out);
        return;
    default:
        return;
    }
}

// Example: with 10000 cards, an estimate of 1500 is under 2500, so only the candidates are tested.
// Candidate ids are sorted and deduplicated so each card is tested once, in ascending id order;
// ids with no card or no note are skipped. Otherwise every card is tested in scan-list order.
template <typename Visit> void matchingCards(const CollectionData& data, const QString& query, Visit visit) {
    const Expr expr = Compiler(data).group(parse(query));
    // Gathering, sorting and looking up candidates costs more per card than
    // walking the scan list, so an index pays only when it leaves few cards.
    const std::optional<qsizetype> estimated = estimate(expr);
    if (estimated && *estimated < qsizetype(data.cards.size() / 4)) {
        QList<qint64> candidates;
        collect(expr, candidates);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (qint64 id : candidates) {
            const CardRec* card = data.card(id);
            if (!card)
                continue;
            const NoteRec* note = data.note(card->noteId);
            if (note && eval(expr, *card, *note))
                visit(*card);
        }
        return;
    }
    for (const auto& [card, note] : data.scanList()) {
        if (eval(expr, *card, *note))
            visit(*card);
    }
}

} // namespace

// Card ids come in the order matchingCards visits them.
QList<qint64> searchCards(const CollectionData& data, const QString& query) {
    QList<qint64> out;
    matchingCards(data, query, [&out](const CardRec& c) { out.append(c.id); });
    return out;
}

// Collects one note id per matching card, then sorts them and removes duplicates, so each note
// appears once, in ascending id order.
QList<qint64> searchNotes(const CollectionData& data, const QString& query) {
    QList<qint64> out;
    matchingCards(data, query, [&out](const CardRec& c) { out.append(c.noteId); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Only parses the query, so syntax errors are reported while errors found during compilation, such
// as an invalid regex, are not.
void checkSearchSyntax(const QString& query) {
    parse(query);
}

} // namespace ankisim::detail
