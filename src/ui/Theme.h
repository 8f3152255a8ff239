#pragma once

// The one look of the program: colours, text styles and the application
// stylesheet. Widgets pick a text style and a tone through dynamic properties
// so the stylesheet stays the single place where fonts and colours are set.

#include <QColor>
#include <QString>

class QApplication;
class QWidget;

namespace quillon::ui::theme {

QColor accent();
QColor green();
QColor orange();
QColor red();
QColor blue();
QColor primaryText();
QColor secondaryText();
QColor tertiaryText();
QColor windowBackground();
QColor controlBackground();

QColor withOpacity(QColor color, double opacity);
// "rgba(r, g, b, a)" for stylesheets.
QString css(const QColor& color);

enum class TextStyle { body, title2, title3, headline, subheadline, callout, caption, figure };
enum class Tone { primary, secondary, tertiary, accent, green, orange, red, blue };

void setTextStyle(QWidget* widget, TextStyle style);
void setTone(QWidget* widget, Tone tone);
QColor toneColor(Tone tone);

QString styleSheet();

// Fusion style, the light palette, the base font and the stylesheet.
void apply(QApplication& app);

} // namespace quillon::ui::theme
