/*
 * Builds a screen for a section that has no real view of its own: the section's header above a
 * card with an empty-state message, laid out in a padded column.
 */
#include "ui/PlaceholderScreen.h"

#include "ui/EmptyStateView.h"
#include "ui/ScreenHeader.h"
#include "ui/SectionCard.h"

#include <QVBoxLayout>

namespace quillon::ui {

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& subtitle,
                                     const QString& systemImage, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new ScreenHeader(title, subtitle, systemImage));
    auto* card = new SectionCard(16);
    // The empty state reuses the header's icon, so the two always match.
    card->body()->addWidget(new EmptyStateView(
        systemImage, QStringLiteral("Not available yet"),
        QStringLiteral("This part of Quillon is still being built. Review & Run already works: check your "
                       "searches there and unsuspend the cards they find.")));
    column->addWidget(card);
    // The stretch keeps the header and card at the top instead of spreading them over the height.
    column->addStretch(1);
}

} // namespace quillon::ui
