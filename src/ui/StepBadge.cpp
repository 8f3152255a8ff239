/*
 * Paints a fixed 20-px round badge holding centred bold caption text. The filled flag switches
 * between a solid accent circle with on-accent text and a faint tint with accent text.
 */
#include "ui/StepBadge.h"

#include "ui/Theme.h"

#include <QPainter>

namespace quillon::ui {

StepBadge::StepBadge(const QString& text, bool filled, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , filled_(filled) {
    setFixedSize(20, 20);
}

// The flag is read only while painting, so update() schedules the repaint.
void StepBadge::setFilled(bool filled) {
    filled_ = filled;
    update();
}

void StepBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(filled_ ? theme::accent() : theme::withOpacity(theme::accent(), 0.12));
    // The circle is inset half a pixel inside the 20×20 widget so its antialiased edge is not
    // clipped.
    p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
    QFont f = theme::font(theme::TextStyle::caption);
    f.setBold(true);
    p.setFont(f);
    p.setPen(filled_ ? theme::onAccent() : theme::accent());
    p.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace quillon::ui
