#pragma once

// The labels every screen builds its cards from, styled through the theme so
// that sizes and colours follow the system.

#include "ui/Theme.h"

#include <QColor>
#include <QString>

class QLabel;

namespace quillon::ui {

// A word-wrapping text label in a theme style and tone; name, when given,
// lets tests and the screenshot tool find it.
QLabel* textLabel(const QString& text, theme::TextStyle style, theme::Tone tone = theme::Tone::primary,
                  const QString& name = {});

// An icon of the given size, drawn in color, with room for its antialiasing.
QLabel* iconLabel(const QString& image, int size, const QColor& color);

} // namespace quillon::ui
