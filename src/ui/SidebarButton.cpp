/*
 * Draws a checkable sidebar row by hand. It shows a faint pill behind the row when it is checked
 * or hovered, then the icon and the label. It tracks hover itself through the enter and leave
 * events, and each event schedules a repaint.
 */
#include "ui/SidebarButton.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QPainter>

namespace quillon::ui {

SidebarButton::SidebarButton(const QString& label, const QString& systemImage, QWidget* parent)
    : QAbstractButton(parent)
    , systemImage_(systemImage) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setIcon(tintedIcon(systemImage, theme::primaryText(), theme::accent()));
    setIconSize(QSize(18, 18));
}

QSize SidebarButton::sizeHint() const {
    // Example: a body-font line height of 20 gives max(34, 36) = 36. Any line height of 18 or less
    // gives the 34-px minimum.
    return {200, std::max(34, QFontMetrics(theme::font(theme::TextStyle::body)).height() + 16)};
}

void SidebarButton::enterEvent(QEnterEvent* event) {
    // The flag is read only by paintEvent, so update() must follow for the pill to appear or
    // vanish.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SidebarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased pill edge inside the widget's rectangle.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The checked state is tested first, so a checked row keeps its accent pill while hovered.
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(theme::accent(), 0.15));
        p.drawRoundedRect(pill, 7, 7);
    } else if (hovered_) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(theme::primaryText(), 0.05));
        p.drawRoundedRect(pill, 7, 7);
    }
    if (hasFocus())
        theme::drawFocusRing(p, QRectF(rect()), 7);
    const int iconLeft = 10;
    // The icon is centred vertically. Example: a height of 34 gives y = 8.
    const QRect iconRect(iconLeft, (height() - 18) / 2, 18, 18);
    // The icon's On state is drawn when the row is checked and its Off state otherwise.
    icon().paint(&p, iconRect, Qt::AlignCenter, QIcon::Normal, isChecked() ? QIcon::On : QIcon::Off);

    QFont f = theme::font(theme::TextStyle::body);
    f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(isChecked() ? theme::accent() : theme::primaryText());
    // The text starts after the icon's 10-px left margin, its 18-px width and a 10-px gap, at x =
    // 38. It keeps an 8-px margin on the right.
    const QRect textRect(iconLeft + 18 + 10, 0, width() - (iconLeft + 18 + 10) - 8, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace quillon::ui
