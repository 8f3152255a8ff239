#pragma once

// The one way a user's string (deck, subdeck, lecture title, tag, term,
// synonym) enters an Anki search. Anki reads `\`, `"`, `*` and `_` inside a
// value as syntax, and `:` in free text as a field name; a name that carries
// one of them must find itself and nothing more.

#include <QString>

namespace quillon {

// A literal value for a keyword clause such as deck:"…" or tag:"…": `\` → `\\`,
// `*` → `\*`, `_` → `\_`, `"` → `\"`. Line breaks become spaces, since a search
// is one line of the searches text.
QString escapeSearchValue(const QString& value);

// Free text searched as a quoted phrase ("…"): as escapeSearchValue, and `:`
// → `\:` so that no part of it reads as a field search.
QString escapeSearchText(const QString& text);

// keyword:"value" with the value escaped, e.g. deckClause("Step_1") gives
// deck:"Step\_1". The keyword is the program's own and is not escaped.
QString searchClause(const QString& keyword, const QString& value);
inline QString deckClause(const QString& deck) { return searchClause(QStringLiteral("deck"), deck); }
inline QString tagClause(const QString& tag) { return searchClause(QStringLiteral("tag"), tag); }

// A quoted free-text phrase: "text" with the text escaped.
QString quotedText(const QString& text);

} // namespace quillon
