#pragma once

// The one look of the program: colours, text styles and the application
// stylesheet. Widgets pick a text style and a tone through dynamic properties
// so the stylesheet stays the single place where fonts and colours are set.
//
// Colours follow the desktop: its light or dark scheme, its accent, its font
// and size. Every text colour is nudged until it reads at 4.5:1 or better on
// the backgrounds it is drawn on.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace quillon::ui::theme {

enum class Scheme { light, dark };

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
// Text and icons on an accent-filled control.
QColor onAccent();
// The keyboard focus ring on ordinary controls.
QColor focusRing();

QColor withOpacity(QColor color, double opacity);
// "rgba(r, g, b, a)" for stylesheets.
QString css(const QColor& color);

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// color made darker (on a light background) or lighter (on a dark one) until
// it reaches ratio against background.
QColor withContrast(QColor color, const QColor& background, double ratio);
// over blended onto under by over's alpha.
QColor composite(const QColor& over, const QColor& under);

enum class TextStyle { body, title2, title3, headline, subheadline, callout, caption, figure };
enum class Tone { primary, secondary, tertiary, accent, green, orange, red, blue };

void setTextStyle(QWidget* widget, TextStyle style);
void setTone(QWidget* widget, Tone tone);
QColor toneColor(Tone tone);
// The style's font, sized relative to the desktop's font.
QFont font(TextStyle style);
// Digits of one width, so counts line up in a column.
QFont tabularFigures(QFont font);

// The keyboard focus ring of a custom-painted control: 2 px in the focus colour.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

QString styleSheet();

// The desktop's scheme: its own colour-scheme hint where the toolkit has one,
// else the lightness of its palette.
Scheme systemScheme();
Scheme scheme();

// Fusion style, the palette of the scheme (the desktop's unless given), the
// stylesheet, and the keyboard manners of every control.
void apply(QApplication& app);
void apply(QApplication& app, Scheme scheme);

} // namespace quillon::ui::theme
