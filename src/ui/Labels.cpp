/*
 * Two label factories: a word-wrapping, theme-styled text label with an optional object name, and
 * a fixed-size icon label. Both are returned without a parent.
 */
#include "ui/Labels.h"

#include "ui/Icons.h"

#include <QLabel>

namespace quillon::ui {

QLabel* textLabel(const QString& text, theme::TextStyle style, theme::Tone tone, const QString& name) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // With an empty name, the label keeps Qt's default empty object name.
    if (!name.isEmpty())
        label->setObjectName(name);
    theme::setTextStyle(label, style);
    theme::setTone(label, tone);
    return label;
}

QLabel* iconLabel(const QString& image, int size, const QColor& color) {
    auto* label = new QLabel;
    label->setPixmap(iconPixmap(image, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace quillon::ui
