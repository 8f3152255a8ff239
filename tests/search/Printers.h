#pragma once

// Readable failure messages for the Qt and project types these tests compare.

#include "history/QueryCategory.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace quillon {
inline void PrintTo(QueryCategory c, std::ostream* os) {
    *os << queryCategoryName(c).toStdString();
}
} // namespace quillon
