/*
 * A fixed-size chip for one figure of a run: TintedFrame paints it with a 12% fill of the given
 * colour, radius 10 and no border, and it holds an icon, the number and its caption in a row.
 * Value and label are kept for reading back. The accessible name joins them, so 12 with the label
 * "matched" reads "12 matched".
 */
#include "ui/history/StatChip.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillon::ui {

StatChip::StatChip(qint64 value, const QString& label, const QString& systemImage, const QColor& color,
                   QWidget* parent)
    : TintedFrame(color, 0.12, 10, 0, parent)
    , value_(value)
    , label_(label) {
    setObjectName(QStringLiteral("statChip"));
    // A fixed size policy keeps the chip at its content size instead of stretching across its row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("%1 %2").arg(value).arg(label));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 12, 7);
    row->setSpacing(6);

    auto* icon = new QLabel;
    icon->setPixmap(iconPixmap(systemImage, 14, color, devicePixelRatioF()));
    icon->setFixedSize(16, 16);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);

    auto* number = new QLabel(QString::number(value));
    number->setObjectName(QStringLiteral("statValue"));
    theme::setTextStyle(number, theme::TextStyle::headline);
    row->addWidget(number);

    auto* caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("statLabel"));
    theme::setTextStyle(caption, theme::TextStyle::callout);
    theme::setTone(caption, theme::Tone::secondary);
    row->addWidget(caption);
}

} // namespace quillon::ui
