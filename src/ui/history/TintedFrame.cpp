/*
 * A QFrame that paints its own rounded background in one colour at a chosen fill opacity, with a 1
 * px border of that colour only when borderOpacity is above zero, and scaledFont, which resizes a
 * font in whichever unit it was set.
 */
#include "ui/history/TintedFrame.h"

#include "ui/Theme.h"

#include <QPainter>

#include <cmath>

namespace quillon::ui {

TintedFrame::TintedFrame(const QColor& color, double fillOpacity, int radius, double borderOpacity,
                         QWidget* parent)
    : QFrame(parent)
    , color_(color)
    , fillOpacity_(fillOpacity)
    , radius_(radius)
    , borderOpacity_(borderOpacity) {}

void TintedFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(theme::withOpacity(color_, fillOpacity_));
    if (borderOpacity_ > 0)
        p.setPen(QPen(theme::withOpacity(color_, borderOpacity_), 1));
    else
        p.setPen(Qt::NoPen);
    // The radius is capped at half the height, so a short frame with a large radius becomes a
    // pill; for example, radius 20 on a 16 px-tall badge uses 7.5, half of the 15 px left after
    // the half-pixel insets.
    const qreal radius = qMin<qreal>(radius_, area.height() / 2);
    p.drawRoundedRect(area, radius, radius);
}

QFont scaledFont(const QFont& font, double factor, bool bold) {
    QFont scaled = font;
    // A font set in points reports no positive pixel size. A pixel size is rounded to the nearest
    // whole pixel and never drops below 1; for example, 13 px at factor 0.5 gives lround(6.5),
    // which is 7.
    if (font.pixelSize() > 0)
        scaled.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * factor))));
    else
        scaled.setPointSizeF(font.pointSizeF() * factor);
    if (bold)
        scaled.setBold(true);
    return scaled;
}

} // namespace quillon::ui
