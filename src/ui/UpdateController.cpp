/*
 * Defines the controller's constructor and a checkForUpdates that does nothing when run.
 */
#include "ui/UpdateController.h"

namespace quillon::ui {

UpdateController::UpdateController(QObject* parent)
    : QObject(parent) {}

void UpdateController::checkForUpdates() {
    if (!canCheckForUpdates_)
        return;
}

} // namespace quillon::ui
