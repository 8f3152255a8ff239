#include "tags/Characters.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillon {

namespace {

// Below U+0300 every code unit is a character of its own (combining marks and
// surrogates come later); CR LF would be one character but never reaches here
// inside a trimmed tag or phrase.
bool isSimple(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

} // namespace

qsizetype characterCount(QStringView text) {
    if (isSimple(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString withoutLastCharacters(const QString& text, qsizetype n) {
    if (isSimple(text))
        return text.left(std::max<qsizetype>(0, text.size() - n));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype end = text.size();
    for (qsizetype i = 0; i < n && end > 0; ++i)
        end = finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, end));
}

} // namespace quillon
