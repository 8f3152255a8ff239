#pragma once

// Every icon of the program comes from here, by the identifier the screens
// use ("checklist", "arrow.clockwise", ...). The program draws its own
// single-colour line icons so that every identifier renders, in one style, in
// whatever colour a screen needs. Each identifier also has a freedesktop theme
// name, used instead when the icon source is set to the desktop theme and the
// theme has that icon.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace quillon::ui {

enum class IconSource { bundled, theme };
void setIconSource(IconSource source);
IconSource iconSource();

// In the primary text colour (tertiary when disabled).
QIcon icon(const QString& identifier);
// In one colour (faded when disabled).
QIcon tintedIcon(const QString& identifier, const QColor& color);
// In one colour, and another for the checked state (sidebar rows).
QIcon tintedIcon(const QString& identifier, const QColor& color, const QColor& checkedColor);
// The bundled drawing at size × size logical pixels.
QPixmap iconPixmap(const QString& identifier, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// The application icon (full colour).
QIcon appIcon();

QStringList iconIdentifiers();
bool hasIcon(const QString& identifier);
QString themeIconName(const QString& identifier);

} // namespace quillon::ui
