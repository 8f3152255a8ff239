#pragma once

// Text helpers that reproduce how Anki stores and compares note text:
// HTML stripping for the sort field, entity decoding, SQLite LIKE with ASCII-only
// case folding, and the conversions of Anki's search wildcards.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ankisim::text {

inline constexpr QChar fieldSeparator{0x1f};

// Lower-cases A-Z only, like SQLite's LIKE.
QString asciiFold(const QString& s);
// The number of bytes of s in UTF-8.
qsizetype utf8Length(QStringView s);
QString nfc(const QString& s);

// HTML tags and comments removed, media file names kept, entities decoded.
QString stripHtmlPreservingMediaFilenames(const QString& html);
QString stripHtml(const QString& html);
// &amp; &lt; &#233; …; the text is returned unchanged when an entity is malformed.
QString decodeEntities(const QString& html);

// NFKD without combining marks (the "nc:" searches).
QString withoutCombining(const QString& s);

// Anki search text to a LIKE pattern: * -> %, \* -> *, % -> \%, \\ kept, \_ kept.
QString toSql(const QString& text);
// Anki search text to a regular expression; `wildcard` stands for one character.
QString toCustomRe(const QString& text, const QString& wildcard);
inline QString toRe(const QString& text) {
    return toCustomRe(text, QStringLiteral("."));
}
// Removes every backslash escape (\x -> x).
QString toText(const QString& text);
// True when the text has an unescaped * or _.
bool isGlob(const QString& text);
// Escapes the characters that are special in a regular expression.
QString regexEscape(const QString& text);

QRegularExpression unicodeRegex(const QString& pattern, bool dotAll = false);

// A SQLite LIKE pattern (escape character '\'), matched against ASCII-folded
// UTF-8 text; `_` stands for one character, not one byte.
class LikePattern {
public:
    LikePattern() = default;
    explicit LikePattern(const QString& sqlPattern);
    bool matches(QByteArrayView foldedUtf8) const;
    bool matchesText(const QString& folded) const { return matches(QByteArrayView(folded.toUtf8())); }
    // The longest run of the pattern without wildcards, as folded UTF-8: every
    // matching text contains it. Empty when there is none.
    QByteArray longestLiteral() const;

private:
    static constexpr char32_t anyOne = 0xFFFFFFFF;
    struct Segment {
        QList<char32_t> tokens;
        QByteArray literal; // UTF-8 of the whole segment when it has no `_`
        bool plain = true;
    };
    static qsizetype matchAt(const Segment& seg, QByteArrayView text, qsizetype pos);
    static qsizetype find(const Segment& seg, QByteArrayView text, qsizetype from, qsizetype* end);

    QList<Segment> segments_;
    bool leadingAny_ = false;
    bool trailingAny_ = false;
};

// Whitespace as Rust's str::trim sees it.
bool isUnicodeWhitespace(QChar c);
QString trimUnicode(const QString& s);

// Anki's normalisation of a deck name: components NFC, control characters
// removed, trimmed of whitespace and colons, empty ones named "blank".
QStringList deckComponents(const QString& name);

} // namespace ankisim::text
