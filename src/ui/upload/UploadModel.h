#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

class QMimeData;

namespace quillon::ui {

struct SelectedFile {
    QUuid id;
    QString path;
    QString title;
};

// "Cardio_Block-2 Lecture.pdf" proposes "Cardio Block 2 Lecture".
QString defaultLectureTitle(const QString& path);

// Only PDF and PowerPoint (.pptx) decks can be read.
bool isSlideDeck(const QString& path);

// The local PDF and .pptx files among dragged items.
QStringList slideDecksIn(const QMimeData* mime);

// Spaces and tabs at both ends removed (not other white space, which a title may keep).
QString trimSpacesAndTabs(const QString& text);

// The derive button's text for the number of chosen decks.
QString deriveLabel(qsizetype fileCount);

} // namespace quillon::ui
