#pragma once

// Every action that changes the collection or forgets something asks first.
// The question goes through this seam so tests answer it without a modal loop.

#include <QString>

#include <functional>

class QWidget;

namespace quillon::ui {

struct ConfirmationRequest {
    QString title;
    QString message;
    QString confirmLabel;
    bool destructive = false;
};

// True when the user chose the confirming button.
using Confirm = std::function<bool(QWidget* parent, const ConfirmationRequest& request)>;

// A modal question whose default and Escape answer is Cancel, so a stray
// Enter never confirms.
Confirm systemConfirm();

} // namespace quillon::ui
