#include "search/QueryRewriting.h"
#include "search/TrimmedOf.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

QString escapeQuotes(QString value) {
    return value.replace(u'"', QStringLiteral("\\\""));
}

QString unescapeQuotes(QString value) {
    return value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
}

bool hasLetter(const QString& s) {
    const QList<uint> codePoints = s.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::isLetter(c); });
}

// The phrase as Anki reads it: a backslash makes the next character literal,
// so the written 5\_HT is the word 5_HT.
QString literalText(const QString& phrase) {
    QString literal;
    literal.reserve(phrase.size());
    for (qsizetype i = 0; i < phrase.size(); ++i) {
        if (phrase.at(i) == u'\\' && i + 1 < phrase.size())
            ++i;
        literal.append(phrase.at(i));
    }
    return literal;
}

// Word boundaries follow Unicode letters and digits, so an accented letter
// before or after the phrase makes it part of a longer word.
QRegularExpression wholeWordExpression(const QString& phrase) {
    const bool acronym = phrase == phrase.toUpper() && hasLetter(phrase);
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!acronym)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(
        QStringLiteral("\\b") + QRegularExpression::escape(phrase) + QStringLiteral("\\b"), options);
}

std::optional<NoteId> noteIdOf(const QJsonObject& info) {
    const QJsonValue value = info.value(QStringLiteral("noteId"));
    if (!value.isDouble())
        return std::nullopt;
    // No note id is this small, so it marks a value that is not an integer.
    constexpr qint64 notIntegral = std::numeric_limits<qint64>::min();
    const qint64 id = value.toInteger(notIntegral);
    if (id == notIntegral)
        return std::nullopt;
    return id;
}

std::optional<QString> textFieldOf(const QJsonObject& info) {
    const QJsonValue fields = info.value(QStringLiteral("fields"));
    if (!fields.isObject())
        return std::nullopt;
    const QJsonValue text = fields.toObject().value(QStringLiteral("Text"));
    if (!text.isObject())
        return std::nullopt;
    const QJsonValue value = text.toObject().value(QStringLiteral("value"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString pieceLabel(const QString& rawPiece) {
    const QString piece = rawPiece.trimmed();
    const QString lower = piece.toLower();
    if (lower.startsWith(u"tag:"))
        return tagDisplayLabel(piece);
    if (lower.startsWith(u"text:re:")) {
        QString rest = trimmedOf(piece.mid(8), u"\"");
        rest.remove(QStringLiteral("(?-i)"));
        rest.remove(QStringLiteral("\\\\b"));
        return rest.trimmed();
    }
    if (lower.startsWith(u"wholeword:"))
        return trimmedOf(piece.mid(10), u"\"").trimmed();
    if (lower.startsWith(u"text:")) {
        QString rest = trimmedOf(piece.mid(5), u"\"");
        rest.remove(u'*');
        return rest.trimmed();
    }
    return piece;
}

QString tokenLabel(const QString& token) {
    if (token.startsWith(u'(') && token.endsWith(u')')) {
        const QString inside = token.size() >= 2 ? token.mid(1, token.size() - 2) : QString();
        QStringList labels;
        for (const QString& piece : inside.split(QStringLiteral(" or ")))
            labels.append(pieceLabel(piece));
        return labels.join(QStringLiteral(" / "));
    }
    return pieceLabel(token);
}

} // namespace

QString escapeClauseValue(const QString& value) {
    QString escaped = value;
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    escaped.replace(u'\n', u' ');
    escaped.replace(u'\r', u' ');
    return escapeQuotes(escaped);
}

QString prepareSearch(const QString& line) {
    if (line.contains(u':')) {
        // Anki would search only the Text field; without the prefix the quoted
        // phrase is matched in any field. ConText: and the like stay as typed.
        static const QRegularExpression textPrefix(QStringLiteral("(?i)\\bText:"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
        if (!textPrefix.isValid())
            return line;
        QString prepared = line;
        prepared.remove(textPrefix);
        return prepared;
    }
    return u'"' + escapeQuotes(line) + u'"';
}

bool isDeckOnlySearch(const QString& prepared) {
    static const QRegularExpression deckClause(QStringLiteral("deck:\"[^\"]*\""));
    if (!deckClause.isValid())
        return false;
    QString rest = prepared;
    rest.remove(deckClause);
    return rest.trimmed().isEmpty();
}

std::optional<WholeWordSearch> parseWholeWordSearch(const QString& line) {
    static const QRegularExpression form(
        QStringLiteral(R"re(^deck:"((?:[^"\\]|\\.)*)" wholeword:"((?:[^"\\]|\\.)*)"$)re"));
    if (!form.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = form.match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return WholeWordSearch{unescapeQuotes(match.captured(1)), unescapeQuotes(match.captured(2))};
}

Task<IdList> evaluateWholeWordSearch(AnkiConnectClient client, QString deck, QString phrase) {
    // The glob only gathers candidates for the word test below. Unquoted, Anki
    // would split a phrase with spaces into separate terms and tie only the
    // first to Text (so "ACE inhibitors" would need a Text field ending in
    // "ACE"); such a phrase is sent as one quoted field search instead.
    const QString clause = QStringLiteral("Text:*") + escapeQuotes(phrase) + u'*';
    const bool hasSpace = std::any_of(phrase.cbegin(), phrase.cend(), [](QChar c) { return c.isSpace(); });
    const QString query = QStringLiteral("deck:\"") + escapeQuotes(deck) + QStringLiteral("\" ") +
                          (hasSpace ? u'"' + clause + u'"' : clause);
    const IdList notes = co_await client.findNotes(query);
    if (notes.isEmpty())
        co_return IdList{};

    const QRegularExpression word = wholeWordExpression(literalText(phrase));
    if (!word.isValid())
        co_return co_await client.findCards(query);

    const QList<QJsonObject> infos = co_await client.notesInfo(notes);
    QStringList kept;
    for (const QJsonObject& info : infos) {
        const std::optional<NoteId> id = noteIdOf(info);
        const std::optional<QString> text = textFieldOf(info);
        if (id && text && word.match(*text).hasMatch())
            kept.append(QString::number(*id));
    }
    if (kept.isEmpty())
        co_return IdList{};
    co_return co_await client.findCards(QStringLiteral("nid:") + kept.join(u','));
}

std::optional<QString> narrowToDeckAndTag(const QString& prepared) {
    static const QRegularExpression tagClause(QStringLiteral(R"re(tag:"(?:[^"\\]|\\.)*")re"));
    static const QRegularExpression deckClause(QStringLiteral(R"re(deck:"(?:[^"\\]|\\.)*")re"));
    if (!tagClause.isValid() || !deckClause.isValid())
        return std::nullopt;
    const QRegularExpressionMatch tag = tagClause.match(prepared);
    if (!tag.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch deck = deckClause.match(prepared);
    const QString candidate = deck.hasMatch() ? deck.captured() + u' ' + tag.captured() : tag.captured();
    const QString whole = prepared.trimmed();
    if (candidate == whole || candidate.size() >= whole.size())
        return std::nullopt;
    return candidate;
}

QStringList splitSearchTokens(const QString& line) {
    QStringList tokens;
    QString current;
    bool quoted = false;
    int depth = 0;
    for (QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                --depth;
            } else if (c == u' ' && depth == 0) {
                if (!current.isEmpty())
                    tokens.append(current);
                current.clear();
                continue;
            }
        }
        current.append(c);
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

QString tagDisplayLabel(const QString& piece) {
    const QString value = trimmedOf(piece.mid(4), u"\" ");
    QStringList components;
    for (const QString& part : value.split(QStringLiteral("::"))) {
        const QString component = part.trimmed();
        if (!component.isEmpty())
            components.append(component);
    }
    if (components.isEmpty())
        return piece;
    if (components.size() > 1)
        components.removeFirst(); // the deck family's root, the same for every tag

    static const QRegularExpression spaceRun(QStringLiteral(" {2,}"));
    QStringList labels;
    for (QString component : components) {
        qsizetype hashes = 0;
        while (hashes < component.size() && component.at(hashes) == u'#')
            ++hashes;
        component.remove(0, hashes);
        for (QChar& c : component)
            if (c == u'*' || c == u'_' || c == u'-')
                c = u' ';
        component.replace(spaceRun, QStringLiteral(" "));
        labels.append(component.trimmed());
    }
    return labels.join(QStringLiteral(" - "));
}

QString searchDisplayLabel(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.contains(u':'))
        return trimmed;
    QStringList labels;
    for (const QString& token : splitSearchTokens(trimmed)) {
        if (token.toLower().startsWith(u"deck:"))
            continue;
        const QString label = tokenLabel(token);
        if (!label.isEmpty())
            labels.append(label);
    }
    return labels.isEmpty() ? trimmed : labels.join(QStringLiteral(" + "));
}

} // namespace quillon
