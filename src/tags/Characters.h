#pragma once

// Lengths as a reader counts them: one per user-perceived character, so an
// accented letter written with a combining mark, or a character outside the
// Basic Multilingual Plane, counts once.

#include <QString>
#include <QStringView>

namespace quillon {

qsizetype characterCount(QStringView text);

// text without its last n characters (all of it when it has n or fewer).
QString withoutLastCharacters(const QString& text, qsizetype n);

} // namespace quillon
