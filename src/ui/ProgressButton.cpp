/*
 * A push button with a busy mode. setBusy records the state and label, and paintEvent then draws
 * the plain button frame with a rotating ring and the label in place of the text and icon. A timer
 * steps the ring's angle and repaints. It runs only while the button is both busy and visible,
 * which setBusy, showEvent and hideEvent keep in step. sizeHint widens the button while a label is
 * shown.
 */
#include "ui/ProgressButton.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace quillon::ui {

namespace {
constexpr int spinnerSide = 14;
constexpr int spinnerGap = 8;
} // namespace

ProgressButton::ProgressButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    timer_.setInterval(60);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // 30 degrees per 60 ms tick, so one full turn takes 12 ticks, or 720 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void ProgressButton::setBusy(bool busy, const QString& label) {
    // Skipping unchanged calls avoids a relayout and repaint on every identical update.
    if (busy == busy_ && label == busyLabel_)
        return;
    busy_ = busy;
    busyLabel_ = busy ? label : QString();
    setAccessibleDescription(busyLabel_);
    updateTimer();
    updateGeometry();
    update();
}

QSize ProgressButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    if (busy_ && !busyLabel_.isEmpty()) {
        // Wide enough for the progress label; never narrower than the button's own.
        const int busyWidth =
            fontMetrics().horizontalAdvance(busyLabel_) + spinnerSide + spinnerGap + 2 * 18 + 4;
        hint.setWidth(std::max(hint.width(), busyWidth));
    }
    return hint;
}

void ProgressButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    updateTimer();
}

void ProgressButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    updateTimer();
}

// Animate only while someone can see it.
void ProgressButton::updateTimer() {
    if (busy_ && isVisible())
        timer_.start();
    else
        timer_.stop();
}

void ProgressButton::paintEvent(QPaintEvent* event) {
    if (!busy_) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);

    QColor color =
        option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (property("prominent").toBool())
        color =
            isEnabled() ? theme::onAccent() : option.palette.color(QPalette::Disabled, QPalette::ButtonText);
    // On short buttons the ring shrinks to leave 4 px above and below it: a 20 px tall button gets
    // a 12 px ring.
    const int side = qMin(spinnerSide, height() - 8);
    const int labelWidth =
        busyLabel_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(busyLabel_) + spinnerGap;
    // Centres the ring and the label together as one group.
    const qreal left = width() / 2.0 - (side + labelWidth) / 2.0;
    const QRectF ring(left, height() / 2.0 - side / 2.0, side, side);
    p.setRenderHint(QPainter::Antialiasing);
    QColor faint = color;
    faint.setAlphaF(0.3f);
    p.setPen(QPen(faint, 2));
    p.drawEllipse(ring);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree; negating angle_ turns the 100-degree arc clockwise
    // as angle_ grows.
    p.drawArc(ring, -angle_ * 16, 100 * 16);
    if (!busyLabel_.isEmpty()) {
        p.setPen(color);
        p.drawText(QRectF(ring.right() + spinnerGap, 0, labelWidth, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, busyLabel_);
    }
}

} // namespace quillon::ui
