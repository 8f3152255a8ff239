#pragma once

#include <QString>
#include <QStringView>

namespace quillon {

// Trims only the given characters; QString::trimmed would also take tabs and
// other white space that the searches-text rules keep.
inline QString trimmedOf(const QString& s, QStringView chars) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && chars.contains(s.at(begin)))
        ++begin;
    while (end > begin && chars.contains(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace quillon
