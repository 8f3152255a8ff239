#include "ui/ProgressButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace quillon::ui {

ProgressButton::ProgressButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    timer_.setInterval(60);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void ProgressButton::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    updateTimer();
    update();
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

    const int side = qMin(14, height() - 8);
    const QRectF ring(width() / 2.0 - side / 2.0, height() / 2.0 - side / 2.0, side, side);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = option.palette.color(QPalette::ButtonText);
    if (property("prominent").toBool())
        color = Qt::white;
    color.setAlphaF(0.25f);
    p.setPen(QPen(color, 2));
    p.drawEllipse(ring);
    color.setAlphaF(0.9f);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -angle_ * 16, 100 * 16);
}

} // namespace quillon::ui
