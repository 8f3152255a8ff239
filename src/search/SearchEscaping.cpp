/*
 * Escapes in a single pass: the four characters Anki reads as syntax get a backslash, `:` gets one
 * only in free-text mode, and each line break becomes one space; the public functions pick the
 * mode and add the quotes.
 */
#include "search/SearchEscaping.h"

namespace quillon {

namespace {

QString escaped(const QString& value, bool freeText) {
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case u'\\':
        case u'*':
        case u'_':
        case u'"':
            out.append(u'\\');
            out.append(c);
            break;
        case u':':
            if (freeText)
                out.append(u'\\');
            out.append(c);
            break;
        // A lone CR also becomes a space, so "a\rb", "a\nb" and "a\r\nb" all give "a b".
        case u'\r':
            // A CR LF pair is one break, so one space.
            if (i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            out.append(u' ');
            break;
        case u'\n':
            out.append(u' ');
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

} // namespace

QString escapeSearchValue(const QString& value) { return escaped(value, false); }

QString escapeSearchText(const QString& text) { return escaped(text, true); }

QString searchClause(const QString& keyword, const QString& value) {
    return keyword + QStringLiteral(":\"") + escapeSearchValue(value) + u'"';
}

QString quotedText(const QString& text) { return u'"' + escapeSearchText(text) + u'"'; }

} // namespace quillon
