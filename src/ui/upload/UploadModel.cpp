/*
 * Pure helpers for the upload screen: trimming titles, proposing a title from a file name,
 * recognising slide decks by extension, picking decks out of dropped data, and wording the derive
 * button.
 */
#include "ui/upload/UploadModel.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace quillon::ui {

// A string made only of spaces and tabs trims to an empty string, which `canDerive` treats as a
// missing title.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString defaultLectureTitle(const QString& path) {
    // `completeBaseName` drops only the last suffix, so "Week.1_intro.pdf" becomes "Week.1 intro".
    QString name = QFileInfo(path).completeBaseName();
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    return trimSpacesAndTabs(name);
}

bool isSlideDeck(const QString& path) {
    // `suffix` is the text after the last dot, compared without case. "deck.PDF" passes, while
    // "deck.ppt" and "deck" do not.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QStringLiteral("pptx"), Qt::CaseInsensitive) == 0;
}

QStringList slideDecksIn(const QMimeData* mime) {
    QStringList paths;
    // A null pointer, or data without URLs, gives an empty list. Non-local URLs are skipped.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && isSlideDeck(url.toLocalFile()))
            paths.append(url.toLocalFile());
    return paths;
}

// Counts of 0 and 1 give the plain label. Only two or more decks name the count.
QString deriveLabel(qsizetype fileCount) {
    if (fileCount >= 2)
        return QStringLiteral("Derive Searches for %1 Lectures").arg(fileCount);
    return QStringLiteral("Derive Searches");
}

} // namespace quillon::ui
