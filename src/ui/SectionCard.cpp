/*
 * Sets up the card's vertical body layout with equal padding on all four sides.
 */
#include "ui/SectionCard.h"

#include <QVBoxLayout>

namespace quillon::ui {

SectionCard::SectionCard(int padding, QWidget* parent)
    : QFrame(parent)
    , body_(new QVBoxLayout(this)) {
    body_->setContentsMargins(padding, padding, padding, padding);
    body_->setSpacing(10);
    // Content packs at the top instead of spreading over a taller card.
    body_->setAlignment(Qt::AlignTop);
}

} // namespace quillon::ui
