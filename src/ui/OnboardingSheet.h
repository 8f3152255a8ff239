#pragma once

#include "engine/RunEngine.h"
#include "ui/DesktopServices.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace quillon::ui {

// The first-run sheet over the main window: welcome, acceptance of the terms,
// and "Get Started" once they are accepted.
class OnboardingSheet : public QDialog {
    Q_OBJECT
public:
    OnboardingSheet(RunEngine& engine, DesktopServices services, QWidget* parent = nullptr);

private:
    QWidget* buildWelcome();
    QWidget* buildTermsBox();
    void refreshTerms();

    RunEngine& engine_;
    DesktopServices services_;
    QCheckBox* termsCheckBox_ = nullptr;
    QPushButton* getStarted_ = nullptr;
};

} // namespace quillon::ui
