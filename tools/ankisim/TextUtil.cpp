/*
 * Provides the text helpers: ASCII case folding, NFC and compatibility decomposition with marks
 * removed, HTML entity decoding and tag stripping, and the conversion of search text into SQL LIKE
 * patterns, regular expressions or plain text. stripHtml removes tags first and then decodes
 * entities. stripHtmlPreservingMediaFilenames first rewrites media tags into their file names and
 * then calls stripHtml. LikePattern takes patterns in the form toSql produces ('%' for any run,
 * '_' for one character, backslash escapes) and splits them once into segments between '%'. It
 * then matches UTF-8 byte strings without building a regular expression.
 */
#include "ankisim/TextUtil.h"

#include <QHash>

#include <cstring>
#include <string.h>

namespace ankisim::text {

QString asciiFold(const QString& s) {
    // Only A to Z are lowered, so "ÉA" becomes "Éa". data() detaches the copy, so the caller's
    // string stays unchanged.
    QString out = s;
    QChar* data = out.data();
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c >= u'A' && c <= u'Z')
            data[i] = QChar(char16_t(c + 32));
    }
    return out;
}

QString nfc(const QString& s) {
    // Plain ASCII is always normalised; skip the costly call for it.
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return s.normalized(QString::NormalizationForm_C);
    }
    return s;
}

namespace {

struct Entity {
    const char* name;
    char32_t code;
};

// The HTML 4 named character references plus &apos;.
constexpr Entity entities[] = {
    {"quot", 34},     {"amp", 38},      {"apos", 39},      {"lt", 60},        {"gt", 62},
    {"nbsp", 160},    {"iexcl", 161},   {"cent", 162},     {"pound", 163},    {"curren", 164},
    {"yen", 165},     {"brvbar", 166},  {"sect", 167},     {"uml", 168},      {"copy", 169},
    {"ordf", 170},    {"laquo", 171},   {"not", 172},      {"shy", 173},      {"reg", 174},
    {"macr", 175},    {"deg", 176},     {"plusmn", 177},   {"sup2", 178},     {"sup3", 179},
    {"acute", 180},   {"micro", 181},   {"para", 182},     {"middot", 183},   {"cedil", 184},
    {"sup1", 185},    {"ordm", 186},    {"raquo", 187},    {"frac14", 188},   {"frac12", 189},
    {"frac34", 190},  {"iquest", 191},  {"Agrave", 192},   {"Aacute", 193},   {"Acirc", 194},
    {"Atilde", 195},  {"Auml", 196},    {"Aring", 197},    {"AElig", 198},    {"Ccedil", 199},
    {"Egrave", 200},  {"Eacute", 201},  {"Ecirc", 202},    {"Euml", 203},     {"Igrave", 204},
    {"Iacute", 205},  {"Icirc", 206},   {"Iuml", 207},     {"ETH", 208},      {"Ntilde", 209},
    {"Ograve", 210},  {"Oacute", 211},  {"Ocirc", 212},    {"Otilde", 213},   {"Ouml", 214},
    {"times", 215},   {"Oslash", 216},  {"Ugrave", 217},   {"Uacute", 218},   {"Ucirc", 219},
    {"Uuml", 220},    {"Yacute", 221},  {"THORN", 222},    {"szlig", 223},    {"agrave", 224},
    {"aacute", 225},  {"acirc", 226},   {"atilde", 227},   {"auml", 228},     {"aring", 229},
    {"aelig", 230},   {"ccedil", 231},  {"egrave", 232},   {"eacute", 233},   {"ecirc", 234},
    {"euml", 235},    {"igrave", 236},  {"iacute", 237},   {"icirc", 238},    {"iuml", 239},
    {"eth", 240},     {"ntilde", 241},  {"ograve", 242},   {"oacute", 243},   {"ocirc", 244},
    {"otilde", 245},  {"ouml", 246},    {"divide", 247},   {"oslash", 248},   {"ugrave", 249},
    {"uacute", 250},  {"ucirc", 251},   {"uuml", 252},     {"yacute", 253},   {"thorn", 254},
    {"yuml", 255},    {"OElig", 338},   {"oelig", 339},    {"Scaron", 352},   {"scaron", 353},
    {"Yuml", 376},    {"fnof", 402},    {"circ", 710},     {"tilde", 732},    {"Alpha", 913},
    {"Beta", 914},    {"Gamma", 915},   {"Delta", 916},    {"Epsilon", 917},  {"Zeta", 918},
    {"Eta", 919},     {"Theta", 920},   {"Iota", 921},     {"Kappa", 922},    {"Lambda", 923},
    {"Mu", 924},      {"Nu", 925},      {"Xi", 926},       {"Omicron", 927},  {"Pi", 928},
    {"Rho", 929},     {"Sigma", 931},   {"Tau", 932},      {"Upsilon", 933},  {"Phi", 934},
    {"Chi", 935},     {"Psi", 936},     {"Omega", 937},    {"alpha", 945},    {"beta", 946},
    {"gamma", 947},   {"delta", 948},   {"epsilon", 949},  {"zeta", 950},     {"eta", 951},
    {"theta", 952},   {"iota", 953},    {"kappa", 954},    {"lambda", 955},   {"mu", 956},
    {"nu", 957},      {"xi", 958},      {"omicron", 959},  {"pi", 960},       {"rho", 961},
    {"sigmaf", 962},  {"sigma", 963},   {"tau", 964},      {"upsilon", 965},  {"phi", 966},
    {"chi", 967},     {"psi", 968},     {"omega", 969},    {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},
    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},
    {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},
    {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230},
    {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250},
    {"oline", 8254},  {"frasl", 8260},  {"euro", 8364},    {"image", 8465},   {"weierp", 8472},
    {"real", 8476},   {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},    {"uarr", 8593},
    {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},    {"crarr", 8629},   {"lArr", 8656},
    {"uArr", 8657},   {"rArr", 8658},   {"dArr", 8659},    {"hArr", 8660},    {"forall", 8704},
    {"part", 8706},   {"exist", 8707},  {"empty", 8709},   {"nabla", 8711},   {"isin", 8712},
    {"notin", 8713},  {"ni", 8715},     {"prod", 8719},    {"sum", 8721},     {"minus", 8722},
    {"lowast", 8727}, {"radic", 8730},  {"prop", 8733},    {"infin", 8734},   {"ang", 8736},
    {"and", 8743},    {"or", 8744},     {"cap", 8745},     {"cup", 8746},     {"int", 8747},
    {"there4", 8756}, {"sim", 8764},    {"cong", 8773},    {"asymp", 8776},   {"ne", 8800},
    {"equiv", 8801},  {"le", 8804},     {"ge", 8805},      {"sub", 8834},     {"sup", 8835},
    {"nsub", 8836},   {"sube", 8838},   {"supe", 8839},    {"oplus", 8853},   {"otimes", 8855},
    {"perp", 8869},   {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970},
    {"rfloor", 8971}, {"lang", 9001},   {"rang", 9002},    {"loz", 9674},     {"spades", 9824},
    {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830},
};

const QHash<QString, char32_t>& entityTable() {
    // Built once, on first use, from the array above. The keys are case-sensitive, so "Auml" and
    // "auml" give different characters.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        for (const Entity& e : entities)
            t.insert(QString::fromLatin1(e.name), e.code);
        return t;
    }();
    return table;
}

// Ends the scan of a reference name; a name holding '-' or a non-ASCII letter stops early and then
// fails the ';' check.
bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

void appendCodePoint(QString& out, char32_t code) {
    // Code points above U+FFFF become a surrogate pair; for example, U+1F600 is written as D83D
    // DE00.
    if (QChar::requiresSurrogates(code)) {
        out += QChar(QChar::highSurrogate(code));
        out += QChar(QChar::lowSurrogate(code));
    } else {
        out += QChar(char16_t(code));
    }
}

} // namespace

// A single failing reference makes the whole input come back unchanged, not just that reference:
// "a &amp; b &foo;" is returned as is. After a successful decode, every U+00A0 becomes a space,
// whether it came from &nbsp; or was already in the text. Input without '&' returns early and
// keeps its U+00A0.
QString decodeEntities(const QString& html) {
    if (!html.contains(u'&'))
        return html;
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html[i];
        if (c != u'&') {
            out += c;
            continue;
        }
        // A strict decoder: anything but a complete, known reference is an
        // error, and then Anki keeps the text as it was.
        qsizetype j = i + 1;
        // "&#65;" and "&#x41;" both give "A". The digits run up to the next ';' and must all parse
        // in the base, so "&#6a;" fails. Values above 0x10FFFF and surrogate values also fail.
        if (j < n && html[j] == u'#') {
            ++j;
            int base = 10;
            if (j < n && (html[j] == u'x' || html[j] == u'X')) {
                base = 16;
                ++j;
            }
            const qsizetype start = j;
            while (j < n && html[j] != u';')
                ++j;
            if (j >= n || j == start)
                return html;
            bool ok = false;
            const uint code = html.mid(start, j - start).toUInt(&ok, base);
            if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return html;
            appendCodePoint(out, char32_t(code));
            // i is left on the ';', and the loop's increment moves past it.
            i = j;
            continue;
        }
        // The ';' must follow the name directly, so "&amp" at the end or "&amp b" fails the whole
        // decode.
        const qsizetype start = j;
        while (j < n && isAsciiAlnum(html[j]))
            ++j;
        if (j >= n || html[j] != u';' || j == start)
            return html;
        const auto it = entityTable().constFind(html.mid(start, j - start));
        if (it == entityTable().constEnd())
            return html;
        appendCodePoint(out, it.value());
        i = j;
    }
    out.replace(QChar(0xa0), QChar(u' '));
    return out;
}

namespace {

// Removes what Anki's (?si)<!--.*?-->|<style.*?>.*?</style>|<script.*?>.*?</script>|<.*?>
// removes, leftmost first.
QString removeTags(const QString& html) {
    // From each '<' it tries, in turn, a comment, a style or script block, and then any tag. If
    // none of them closes, the '<' is kept and the scan resumes right after it, so "a < b"
    // survives.
    QString out;
    out.reserve(html.size());
    const QStringView h(html);
    const qsizetype n = h.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = h.indexOf(u'<', i);
        if (lt < 0) {
            out += h.mid(i);
            break;
        }
        out += h.mid(i, lt - i);
        const QStringView rest = h.mid(lt);
        // A cheap test of the first character before the longer string comparisons.
        const char16_t next = lt + 1 < n ? h[lt + 1].unicode() : 0;
        qsizetype end = -1; // index after the removed match
        if (next == u'!' && rest.startsWith(u"<!--")) {
            const qsizetype close = h.indexOf(u"-->", lt + 4);
            if (close >= 0)
                end = close + 3;
        }
        for (const auto& [open, close] :
             {std::pair{u"<style", u"</style>"}, std::pair{u"<script", u"</script>"}}) {
            if (end >= 0 || (next != u's' && next != u'S') ||
                !rest.startsWith(QStringView(open), Qt::CaseInsensitive))
                continue;
            // The closing tag is searched after the opening tag's '>', ignoring case, so
            // "<STYLE>x</Style>" is removed whole. Without a closing tag, end stays -1 and only
            // the opening tag is removed below.
            const qsizetype gt = h.indexOf(u'>', lt + QStringView(open).size());
            const qsizetype closing =
                gt < 0 ? -1 : h.indexOf(QStringView(close), gt + 1, Qt::CaseInsensitive);
            if (closing >= 0)
                end = closing + QStringView(close).size();
        }
        if (end < 0) {
            const qsizetype gt = h.indexOf(u'>', lt + 1);
            if (gt >= 0)
                end = gt + 1;
        }
        if (end < 0) {
            out += u'<';
            i = lt + 1;
        } else {
            i = end;
        }
    }
    return out;
}

char16_t asciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Qt's case-insensitive search folds all of Unicode and is slow; these needles are ASCII.
bool containsAsciiNoCase(QStringView hay, const char* needle) {
    // Only the haystack is folded, so the needle must already be lower-case ASCII.
    const qsizetype m = qsizetype(std::strlen(needle));
    for (qsizetype i = 0, n = hay.size(); i + m <= n; ++i) {
        qsizetype k = 0;
        while (k < m && asciiLower(hay[i + k].unicode()) == char16_t(needle[k]))
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

} // namespace

QString stripHtml(const QString& html) {
    // Tags are removed before entities are decoded, so "&lt;b&gt;" comes out as the text "<b>"
    // rather than being stripped.
    if (!html.contains(u'<'))
        return decodeEntities(html);
    return decodeEntities(removeTags(html));
}

QString stripHtmlPreservingMediaFilenames(const QString& html) {
    // The media pattern needs a src= or data= attribute.
    if (!html.contains(u'<') || (!containsAsciiNoCase(html, "src=") && !containsAsciiNoCase(html, "data=")))
        return stripHtml(html);
    // Each img, audio, video, object or source tag with a src or data attribute is replaced by the
    // value in spaces, so '<img src="a.jpg">' becomes " a.jpg ". The three groups are the
    // double-quoted, single-quoted and unquoted forms; only one of them matches each time.
    static const QRegularExpression media(
        QStringLiteral(
            R"x(<\b(?:img|audio|video|object|source)\b(?:[^>]|"[^"]+?"|'[^']+?')+?\b(?:src|data)\b=)x"
            R"x((?:"([^"]+?)"[^>]*>|'([^']+?)'[^>]*>|([^ >]+?)(?:\x20[^>]*>|>)))x"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
            QRegularExpression::UseUnicodePropertiesOption);
    QString replaced;
    qsizetype last = 0;
    auto it = media.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        replaced += QStringView(html).mid(last, m.capturedStart() - last);
        replaced += u' ';
        replaced += m.captured(1) + m.captured(2) + m.captured(3);
        replaced += u' ';
        last = m.capturedEnd();
    }
    // Nothing matched, so the plain strip is enough.
    if (last == 0)
        return stripHtml(html);
    replaced += QStringView(html).mid(last);
    return stripHtml(replaced);
}

// NFKD splits "é" into "e" plus U+0301, and the mark is then dropped; compatibility forms such as
// "ﬁ" become "fi". Letters that do not decompose into a base and marks, such as "ø" or "ß", are
// mapped through the table. toUcs4 joins surrogate pairs so the table and category checks see
// whole code points.
QString withoutCombining(const QString& s) {
    static const QHash<char32_t, QString> extra = {
        {U'€', "E"},  {U'Æ', "AE"}, {U'Ð', "D"},  {U'Ø', "O"}, {U'Þ', "TH"}, {U'ß', "s"}, {U'æ', "ae"},
        {U'ð', "d"},  {U'ø', "o"},  {U'þ', "th"}, {U'Đ', "D"}, {U'đ', "d"},  {U'Ħ', "H"}, {U'ħ', "h"},
        {U'ı', "i"},  {U'ĸ', "k"},  {U'Ł', "L"},  {U'ł', "l"}, {U'Ŋ', "N"},  {U'ŋ', "n"}, {U'Œ', "OE"},
        {U'œ', "oe"}, {U'Ŧ', "T"},  {U'ŧ', "t"},  {U'Ə', "E"}, {U'ǝ', "e"},  {U'ɑ', "a"},
    };
    const QString decomposed = s.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (char32_t c : decomposed.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
            cat == QChar::Mark_Enclosing)
            continue;
        const auto it = extra.constFind(c);
        if (it != extra.constEnd())
            out += it.value();
        else
            appendCodePoint(out, c);
    }
    return out;
}

// An unescaped '*' becomes '%', a literal '%' becomes "\%", "\*" becomes a literal '*', and "\\"
// stays doubled; '_' passes through as LIKE's single-character wildcard. For example, "a*b%c\*"
// gives "a%b\%c*". Any other backslash is copied, and the following character is handled in the
// next step.
QString toSql(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < n && (text[i + 1] == u'\\' || text[i + 1] == u'*')) {
            if (text[i + 1] == u'\\')
                out += QStringLiteral("\\\\");
            else
                out += u'*';
            ++i;
        } else if (c == u'*') {
            out += u'%';
        } else if (c == u'%') {
            out += QStringLiteral("\\%");
        } else {
            out += c;
        }
    }
    return out;
}

QString regexEscape(const QString& text) {
    // Every character in this list gets a backslash. In PCRE a backslash before a non-alphanumeric
    // character is always a literal, so the extra escapes do not change what matches.
    static const QString meta = QStringLiteral("\\.+*?()|[]{}^$#&-~");
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (meta.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

// With wildcard ".", "a*_b" gives "a.*.b"; "\_" gives a plain '_', and "\\" and "\*" stay as regex
// escapes. Any other escaped pair goes through regexEscape as two characters, so "\." matches a
// backslash followed by a dot. A backslash before a newline, or at the end, is escaped as an
// ordinary character.
QString toCustomRe(const QString& text, const QString& wildcard) {
    QString out;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < n && text[i + 1] != u'\n') {
            const QChar next = text[i + 1];
            if (next == u'\\' || next == u'*') {
                out += c;
                out += next;
            } else if (next == u'_') {
                out += u'_';
            } else {
                out += regexEscape(QString(c) + next);
            }
            ++i;
        } else if (c == u'*') {
            out += wildcard + u'*';
        } else if (c == u'_') {
            out += wildcard;
        } else {
            out += regexEscape(QString(c));
        }
    }
    return out;
}

QString toText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        // Drops a backslash before any character except a newline: "a\*b" gives "a*b". A trailing
        // backslash is kept.
        if (text[i] == u'\\' && i + 1 < n && text[i + 1] != u'\n')
            ++i;
        out += text[i];
    }
    return out;
}

bool isGlob(const QString& text) {
    // Escaped characters are skipped, so "a\_b" is not a glob while "a_b" is.
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (text[i] == u'\\') {
            ++i;
            continue;
        }
        if (text[i] == u'*' || text[i] == u'_')
            return true;
    }
    return false;
}

QRegularExpression unicodeRegex(const QString& pattern, bool dotAll) {
    // Matching always ignores case; '.' matches newlines only when dotAll is set.
    QRegularExpression::PatternOptions options =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    if (dotAll)
        options |= QRegularExpression::DotMatchesEverythingOption;
    return QRegularExpression(pattern, options);
}

// --- LIKE -------------------------------------------------------------------

qsizetype utf8Length(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0, size = s.size(); i < size; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && s[i + 1].isLowSurrogate()) {
            n += 4;
            ++i;
        } else {
            n += 3;
        }
    }
    return n;
}

namespace {

bool isContinuation(char c) {
    return (uchar(c) & 0xC0) == 0x80;
}

// The code point at pos of well-formed UTF-8, and its length.
char32_t decodeAt(QByteArrayView t, qsizetype pos, qsizetype* width) {
    // The lead byte gives the length. A sequence cut off at the end of the text is shortened so
    // reads stay in bounds. For example, E2 82 AC gives 0x2C | (0x02 << 12 | 0x02 << 6), which is
    // U+20AC.
    const uchar b = uchar(t[pos]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (pos + len > t.size())
        len = int(t.size() - pos);
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k)
        c = (c << 6) | (uchar(t[pos + k]) & 0x3F);
    *width = len;
    return c;
}

} // namespace

// Splits at each '%'. '_' becomes the anyOne token and makes its segment non-plain. Other
// characters, after an optional backslash escape, are stored with A to Z lowered. For "ab%C_d%",
// this gives a plain "ab", then 'c', anyOne, 'd', with trailingAny_ set. Runs of '%' make no empty
// segments, because flush skips them. Plain segments cache their UTF-8 for the byte search.
LikePattern::LikePattern(const QString& sqlPattern) {
    const QList<uint> cps = sqlPattern.toUcs4();
    Segment current;
    auto flush = [&] {
        if (!current.tokens.isEmpty()) {
            if (current.plain) {
                QString literal;
                for (char32_t t : current.tokens)
                    appendCodePoint(literal, t);
                current.literal = literal.toUtf8();
            }
            segments_.append(current);
        }
        current = Segment{};
    };
    for (qsizetype i = 0, n = cps.size(); i < n; ++i) {
        char32_t c = cps[i];
        if (c == U'%') {
            if (segments_.isEmpty() && current.tokens.isEmpty())
                leadingAny_ = true;
            flush();
            if (i == n - 1)
                trailingAny_ = true;
            continue;
        }
        if (c == U'_') {
            current.tokens.append(anyOne);
            current.plain = false;
            continue;
        }
        if (c == U'\\' && i + 1 < n)
            c = cps[++i];
        if (c >= U'A' && c <= U'Z')
            c += 32;
        current.tokens.append(c);
    }
    flush();
}

// Returns the longest run without wildcards, in UTF-8 bytes, across all segments; ties keep the
// first. For "ab%c_de" the runs are "ab", "c" and "de", and "ab" wins.
QByteArray LikePattern::longestLiteral() const {
    QByteArray best;
    for (const Segment& seg : segments_) {
        if (seg.plain) {
            if (seg.literal.size() > best.size())
                best = seg.literal;
            continue;
        }
        // A segment with `_` still has literal runs between them.
        QString run;
        const auto consider = [&] {
            const QByteArray utf8 = run.toUtf8();
            if (utf8.size() > best.size())
                best = utf8;
            run.clear();
        };
        for (char32_t t : seg.tokens) {
            if (t == anyOne)
                consider();
            else
                appendCodePoint(run, t);
        }
        consider();
    }
    return best;
}

// Each token consumes exactly one code point. Returns the byte offset after the segment, or -1 on
// a mismatch or when the text runs out.
qsizetype LikePattern::matchAt(const Segment& seg, QByteArrayView text, qsizetype pos) {
    const qsizetype n = text.size();
    for (char32_t token : seg.tokens) {
        if (pos >= n)
            return -1;
        qsizetype width = 1;
        const char32_t c = decodeAt(text, pos, &width);
        if (token != anyOne && token != c)
            return -1;
        pos += width;
    }
    return pos;
}

qsizetype LikePattern::find(const Segment& seg, QByteArrayView text, qsizetype from, qsizetype* end) {
    if (seg.plain) {
        // UTF-8 is self-synchronising: a byte match is a character match.
        const void* hit = ::memmem(text.data() + from, size_t(text.size() - from), seg.literal.constData(),
                                   size_t(seg.literal.size()));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char*>(hit) - text.data();
        *end = at + seg.literal.size();
        return at;
    }
    // Tries each character start in turn, skipping continuation bytes, and returns the leftmost
    // match.
    for (qsizetype p = from, n = text.size(); p < n; ++p) {
        if (isContinuation(text[p]))
            continue;
        const qsizetype e = matchAt(seg, text, p);
        if (e >= 0) {
            *end = e;
            return p;
        }
    }
    return -1;
}

// The first segment is anchored at 0 unless leadingAny_ is set, the middle segments are found
// leftmost in order, and the last segment is anchored at the end unless trailingAny_ is set. Each
// segment has a fixed length in characters, so taking the leftmost place for each middle segment
// leaves the most room for the rest.
bool LikePattern::matches(QByteArrayView text) const {
    const qsizetype n = text.size();
    // A pattern of only '%' matches anything; an empty pattern matches only empty text.
    if (segments_.isEmpty())
        return leadingAny_ || n == 0;
    if (segments_.size() == 1 && !leadingAny_ && !trailingAny_)
        return matchAt(segments_[0], text, 0) == n;

    qsizetype pos = 0;
    qsizetype first = 0;
    const qsizetype last = segments_.size() - 1;
    if (!leadingAny_) {
        pos = matchAt(segments_[0], text, 0);
        if (pos < 0)
            return false;
        first = 1;
    }
    const qsizetype middleEnd = trailingAny_ ? last + 1 : last;
    for (qsizetype i = first; i < middleEnd; ++i) {
        qsizetype end = 0;
        if (find(segments_[i], text, pos, &end) < 0)
            return false;
        pos = end;
    }
    if (trailingAny_)
        return true;
    if (last < first)
        return pos == n;
    // The last segment is anchored at the end: step back one character per token.
    qsizetype start = n;
    for (qsizetype k = 0; k < segments_[last].tokens.size(); ++k) {
        if (start <= 0)
            return false;
        do {
            --start;
        } while (start > 0 && isContinuation(text[start]));
    }
    return start >= pos && matchAt(segments_[last], text, start) == n;
}

bool isUnicodeWhitespace(QChar c) {
    const char16_t u = c.unicode();
    // ASCII 9 to 13, space, NEL, no-break space, ogham space, U+2000 to U+200A, the line and
    // paragraph separators, narrow no-break space, medium mathematical space and ideographic
    // space; U+200B is not included.
    return (u >= 0x09 && u <= 0x0d) || u == 0x20 || u == 0x85 || u == 0xa0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200a) || u == 0x2028 || u == 0x2029 || u == 0x202f || u == 0x205f ||
           u == 0x3000;
}

QString trimUnicode(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isUnicodeWhitespace(s[b]))
        ++b;
    while (e > b && isUnicodeWhitespace(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Each part is NFC-normalised, cleared of control characters below 0x20 and DEL, and trimmed of
// whitespace and colons at both ends. A part left empty becomes "blank". " A ::  :B: " gives ["A",
// "B"], and "A::::B" splits into "A", "", "B" and gives ["A", "blank", "B"].
QStringList deckComponents(const QString& name) {
    QStringList parts;
    for (QString comp : name.split(QStringLiteral("::"))) {
        comp = nfc(comp);
        comp.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        qsizetype b = 0, e = comp.size();
        while (b < e && (isUnicodeWhitespace(comp[b]) || comp[b] == u':'))
            ++b;
        while (e > b && (isUnicodeWhitespace(comp[e - 1]) || comp[e - 1] == u':'))
            --e;
        parts.append(b == e ? QStringLiteral("blank") : comp.mid(b, e - b));
    }
    return parts;
}

} // namespace ankisim::text
