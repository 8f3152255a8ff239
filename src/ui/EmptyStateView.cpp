/*
 * Builds a centred column: a 40-pixel icon tinted in the tertiary text colour, a headline-styled
 * title and a wrapped caption message, each styled through the theme. The title and message are
 * also kept as fields so callers can read them back without searching the child labels.
 */
#include "ui/EmptyStateView.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillon::ui {

EmptyStateView::EmptyStateView(const QString& systemImage, const QString& title, const QString& message,
                               QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , message_(message) {
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(8);

    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("emptyStateIcon"));
    // Rendered once, at the device pixel ratio the widget has at construction, so the icon is
    // sharp on scaled screens.
    iconLabel->setPixmap(iconPixmap(systemImage, 40, theme::tertiaryText(), devicePixelRatioF()));
    iconLabel->setAlignment(Qt::AlignCenter);

    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("emptyStateTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    theme::setTextStyle(titleLabel, theme::TextStyle::headline);
    theme::setTone(titleLabel, theme::Tone::secondary);

    auto* messageLabel = new QLabel(message);
    messageLabel->setObjectName(QStringLiteral("emptyStateMessage"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    // Capped at 340 pixels so a long message wraps into a narrow block instead of spanning the
    // whole view.
    messageLabel->setMaximumWidth(340);
    theme::setTextStyle(messageLabel, theme::TextStyle::caption);
    theme::setTone(messageLabel, theme::Tone::tertiary);

    column->addWidget(iconLabel, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    // Centred by stretches, not by alignment: an aligned item is asked for its
    // height at the full width, and the wrapped message would be cut short.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    // Stretch factors 1:100:1 give the message almost all free width up to its 340-pixel maximum.
    // Any width left over is split equally by the two stretches, which centres the message.
    messageRow->addWidget(messageLabel, 100);
    messageRow->addStretch(1);
    column->addLayout(messageRow);
}

} // namespace quillon::ui
