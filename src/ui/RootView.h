#pragma once

#include "engine/RunEngine.h"
#include "ui/DesktopServices.h"
#include "ui/OnboardingSheet.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QAction;
class QButtonGroup;
class QLabel;
class QStackedWidget;

namespace quillon::ui {

class AnkiStatusIndicator;
class SidebarButton;
class UpdateController;

// The main window's content: the sidebar of sections with the Anki status,
// the selected section's screen, and the onboarding gate.
class RootView : public QWidget {
    Q_OBJECT
public:
    enum class Section { upload, custom, runs, lectures, settings };
    static constexpr std::array<Section, 5> allSections = {Section::upload, Section::custom, Section::runs,
                                                           Section::lectures, Section::settings};
    static QString rawValue(Section section);
    static QString label(Section section);
    static QString systemImage(Section section);

    RootView(RunEngine& engine, UpdateController& updates, DesktopServices services,
             QWidget* parent = nullptr);

    Section selection() const { return selection_; }
    void setSelection(Section section);
    QWidget* screen(Section section) const;
    SidebarButton* sidebarButton(Section section) const;
    AnkiStatusIndicator* ankiStatusIndicator() const { return status_; }
    QLabel* saveWarningLabel() const { return saveWarning_; }

    // Keyboard commands of the window; the menu bar lists them with their shortcuts.
    QAction* sectionAction(Section section) const { return sectionActions_.value(int(section)); }
    QAction* checkAction() const { return check_; }
    QAction* unsuspendAction() const { return unsuspend_; }
    QAction* addSlidesAction() const { return addSlides_; }

    // True while onboarding must cover the window.
    bool onboardingGateHolds() const;
    OnboardingSheet* onboardingSheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Slide decks dropped anywhere on the window go to Upload Lecture.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildSidebar();
    void buildActions();
    void refreshActions();
    void evaluateOnboardingGate();
    void presentOnboarding();
    void onOnboardingDismissed();

    RunEngine& engine_;
    UpdateController& updates_;
    DesktopServices services_;
    Section selection_ = Section::upload;
    QButtonGroup* sectionButtons_ = nullptr;
    QHash<int, SidebarButton*> buttons_;
    QStackedWidget* stack_ = nullptr;
    QHash<int, QWidget*> screens_;
    AnkiStatusIndicator* status_ = nullptr;
    QHash<int, QAction*> sectionActions_;
    QAction* check_ = nullptr;
    QAction* unsuspend_ = nullptr;
    QAction* addSlides_ = nullptr;
    QLabel* saveWarning_ = nullptr;
    QPointer<OnboardingSheet> sheet_;
    bool appeared_ = false;
};

} // namespace quillon::ui
