/*
 * Builds the real Confirm as a modal message box. The request's destructive flag picks the warning
 * icon and the destructive button role. Cancel is both the default and the Escape button, and the
 * answer is true only when the confirming button was the one clicked.
 */
#include "ui/Confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace quillon::ui {

Confirm systemConfirm() {
    return [](QWidget* parent, const ConfirmationRequest& request) {
        QMessageBox box(parent);
        box.setIcon(request.destructive ? QMessageBox::Warning : QMessageBox::Question);
        box.setWindowTitle(request.title);
        box.setText(request.title);
        box.setInformativeText(request.message);
        QPushButton* confirm =
            box.addButton(request.confirmLabel,
                          request.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == confirm;
    };
}

} // namespace quillon::ui
