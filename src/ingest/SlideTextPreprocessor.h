#pragma once

#include <QString>

namespace quillon {

// Cleans marked slide text before it goes to the concept service: trims
// lines, collapses blank lines, drops page numbers and the short lines that
// repeat on many slides (running headers and footers). Linear in the text.
class SlideTextPreprocessor {
public:
    static QString preprocess(const QString& text);
};

inline QString preprocessSlideText(const QString& text) {
    return SlideTextPreprocessor::preprocess(text);
}

} // namespace quillon
