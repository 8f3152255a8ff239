#include "search/QueryRewriting.h"

#include "async/Awaiters.h"
#include "search/SearchEscaping.h"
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
    // Anki reads keywords in any letter case, deck values quoted or not, a
    // whole clause in quotes, and groups in parentheses; the test reads the
    // line the same way, so no spelling of "the whole deck" gets through.
    QStringList clauses;
    QString current;
    bool quoted = false;
    const auto endClause = [&] {
        if (!current.isEmpty())
            clauses.append(current);
        current.clear();
    };
    for (qsizetype i = 0; i < prepared.size(); ++i) {
        const QChar c = prepared.at(i);
        if (c == u'\\' && i + 1 < prepared.size()) {
            current.append(c);
            current.append(prepared.at(++i));
        } else if (c == u'"') {
            quoted = !quoted;
            current.append(c);
        } else if (!quoted && (c.isSpace() || c == u'(' || c == u')')) {
            endClause();
        } else {
            current.append(c);
        }
    }
    endClause();
    for (QString clause : clauses) {
        const QString lower = clause.toLower();
        if (lower == u"and" || lower == u"or")
            continue;
        // A negated deck clause reaches every other deck: broader still.
        if (clause.startsWith(u'-'))
            clause.remove(0, 1);
        if (clause.size() >= 2 && clause.startsWith(u'"') && clause.endsWith(u'"'))
            clause = clause.mid(1, clause.size() - 2);
        const QString keyword = clause.section(u':', 0, 0).toLower();
        if (!clause.contains(u':') || (keyword != u"deck" && keyword != u"did"))
            return false;
    }
    return true;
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

QString wholeWordCandidateSearch(const WholeWordSearch& search) {
    // The glob only gathers candidates for the word test. Unquoted, Anki
    // would split a phrase with spaces into separate terms and tie only the
    // first to Text (so "ACE inhibitors" would need a Text field ending in
    // "ACE"); such a phrase is sent as one quoted field search instead.
    // The phrase stands in the line in search syntax, like the deck: the glob
    // takes it as written (only the quotes the parse turned back are escaped
    // again), and the word test below reads its escapes the way Anki does.
    const QString clause = QStringLiteral("Text:*") + escapeQuotes(search.phrase) + u'*';
    const bool hasSpace =
        std::any_of(search.phrase.cbegin(), search.phrase.cend(), [](QChar c) { return c.isSpace(); });
    return QStringLiteral("deck:\"") + escapeQuotes(search.deck) + QStringLiteral("\" ") +
           (hasSpace ? u'"' + clause + u'"' : clause);
}

bool canTestWholeWord(const QString& phrase) {
    return wholeWordExpression(literalText(phrase)).isValid();
}

IdList wholeWordNotes(const QString& phrase, const QList<NoteText>& infos) {
    const QRegularExpression word = wholeWordExpression(literalText(phrase));
    IdList kept;
    for (const NoteText& info : infos)
        if (info.noteId && info.text && word.match(*info.text).hasMatch())
            kept.append(*info.noteId);
    return kept;
}

QString wholeWordCardSearch(const WholeWordSearch& search, const IdList& notes) {
    QStringList ids;
    ids.reserve(notes.size());
    for (NoteId id : notes)
        ids.append(QString::number(id));
    // A note may have cards in other decks; only those in the line's deck are its answer.
    return QStringLiteral("deck:\"") + escapeQuotes(search.deck) + QStringLiteral("\" nid:") + ids.join(u',');
}

Task<IdList> evaluateWholeWordSearch(AnkiConnectClient client, QString deck, QString phrase) {
    const WholeWordSearch search{deck, phrase};
    const QString query = wholeWordCandidateSearch(search);
    const IdList notes = co_await client.findNotes(query);
    if (notes.isEmpty())
        co_return IdList{};
    if (!canTestWholeWord(phrase))
        co_return co_await client.findCards(query);
    QList<NoteText> infos = co_await client.noteTexts(notes);
    // A broad phrase has thousands of candidates: their test runs on a worker.
    // Named first: g++ 12 mishandles a capturing lambda made inside co_await.
    auto test = [phrase, infos = std::move(infos)] { return wholeWordNotes(phrase, infos); };
    const IdList kept = co_await onWorkerThread(std::move(test));
    if (kept.isEmpty())
        co_return IdList{};
    co_return co_await client.findCards(wholeWordCardSearch(search, kept));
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
