/*
 * Paints a fixed-size pill holding a bold count followed by a label, both drawn in one colour over
 * a faint tint of that colour. sizeHint measures with the same fonts, padding and gap that
 * paintEvent draws with, so the text fits the pill exactly.
 */
#include "ui/review/QualityChip.h"

#include "ui/Theme.h"

#include <QPainter>

namespace quillon::ui {

namespace {
// padX is the inner margin on each side of the pill; gap separates the number from the label.
constexpr int padX = 10;
constexpr int gap = 5;
} // namespace

QualityChip::QualityChip(int count, const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , count_(count)
    , label_(label)
    , color_(color) {
    setObjectName(QStringLiteral("qualityChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Screen readers get the count then the label, for example count 3 and label "High" give "3
    // High".
    setAccessibleName(QStringLiteral("%1 %2").arg(count).arg(label));
}

QFont QualityChip::countFont() const {
    QFont f = theme::font(theme::TextStyle::caption);
    f.setBold(true);
    return f;
}

QFont QualityChip::labelFont() const {
    return theme::font(theme::TextStyle::caption);
}

// Width is 10 + number width + 5 + label width + 10, so a 12 px number and a 40 px label give 77;
// the height is 24 or the label's line height plus 8, whichever is larger.
QSize QualityChip::sizeHint() const {
    const int w = padX + QFontMetrics(countFont()).horizontalAdvance(QString::number(count_)) + gap +
                  QFontMetrics(labelFont()).horizontalAdvance(label_) + padX;
    return {w, std::max(24, QFontMetrics(labelFont()).height() + 8)};
}

void QualityChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(color_, 0.12));
    // The half-pixel inset keeps the antialiased edge inside the widget, and a radius of half the
    // height gives fully round ends.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    // The tone is darkened (lightened in a dark scheme) until it reads on its own tint.
    p.setPen(theme::withContrast(
        color_, theme::composite(theme::withOpacity(color_, 0.12), theme::controlBackground()), 4.6));
    p.setFont(countFont());
    const QString number = QString::number(count_);
    const int numberWidth = QFontMetrics(countFont()).horizontalAdvance(number);
    // The number's box is exactly its own width, so the label starts right after the gap; both are
    // centred over the full height.
    p.drawText(QRect(padX, 0, numberWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, number);
    p.setFont(labelFont());
    p.drawText(QRect(padX + numberWidth + gap, 0, width() - padX - numberWidth - gap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, label_);
}

} // namespace quillon::ui
