/*
 * Paints one line of text, cut in the middle to the widget's width, and shows the full text as a
 * tooltip only while it is cut. The measured width is cached and reset to -1 whenever the text or
 * font changes. The tooltip is recomputed after text, font or size changes, because each of these
 * can flip whether the text fits.
 */
#include "ui/ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

namespace quillon::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateToolTip();
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // Setting -1 marks the cached width as stale, so the next textWidth call measures the new
    // text.
    textWidth_ = -1;
    updateGeometry();
    updateToolTip();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

int ElidedLabel::textWidth() const {
    // Measured lazily on first use; the cache is mutable so the const size hints can fill it.
    if (textWidth_ < 0)
        textWidth_ = fontMetrics().horizontalAdvance(text_);
    return textWidth_;
}

bool ElidedLabel::isElided() const {
    return textWidth() > width();
}

QSize ElidedLabel::sizeHint() const {
    return {textWidth() + 2, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // The label may shrink to about six average characters wide, and paintEvent elides whatever
    // does not fit.
    return {fontMetrics().averageCharWidth() * 6, fontMetrics().height()};
}

void ElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        textWidth_ = -1;
        updateGeometry();
        updateToolTip();
    }
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip() {
    const QString tip = isElided() ? text_ : QString();
    // Resizes call this often, so the tooltip is set only when it actually changes.
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace quillon::ui
