/*
 * The main window's content: a fixed-width sidebar of section buttons and a status indicator, a
 * divider, and a stack with one screen per section, with a save warning above the stack. Sidebar
 * clicks, shortcuts and drops all go through setSelection. It checks the button, moves the focus,
 * shows the matching screen and refreshes the window-wide actions. On the first show it starts the
 * Anki connection monitor. After a queued call it opens the onboarding sheet if onboarding is
 * incomplete or the accepted terms are not the current version, and it checks this again when the
 * sheet is dismissed.
 */
#include "ui/RootView.h"

#include "ui/AnkiStatusIndicator.h"
#include "ui/Icons.h"
#include "ui/OnboardingSheet.h"
#include "ui/PlaceholderScreen.h"
#include "ui/ProductInfo.h"
#include "ui/SidebarButton.h"
#include "ui/Theme.h"
#include "ui/UpdateController.h"
#include "ui/history/HistoryView.h"
#include "ui/lectures/LecturesView.h"
#include "ui/review/CustomKeywordsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/upload/UploadLectureView.h"

#include "search/SearchesText.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillon::ui {

// A stable text key for each section, used in the object names of screens, sidebar buttons and
// actions. Any value the switch does not name, settings included, falls through to "settings".
QString RootView::rawValue(Section section) {
    switch (section) {
    case Section::upload:
        return QStringLiteral("upload");
    case Section::custom:
        return QStringLiteral("custom");
    case Section::runs:
        return QStringLiteral("runs");
    case Section::lectures:
        return QStringLiteral("lectures");
    case Section::settings:
        break;
    }
    return QStringLiteral("settings");
}

// Same fallthrough as rawValue: a value the switch does not name gets the Settings label.
QString RootView::label(Section section) {
    switch (section) {
    case Section::upload:
        return QStringLiteral("Upload Lecture");
    case Section::custom:
        return QStringLiteral("Review & Run");
    case Section::runs:
        return QStringLiteral("History");
    case Section::lectures:
        return QStringLiteral("Lectures");
    case Section::settings:
        break;
    }
    return QStringLiteral("Settings");
}

// Icon names for the sidebar buttons and placeholder screens; the fallthrough gives any unnamed
// value the gear.
QString RootView::systemImage(Section section) {
    switch (section) {
    case Section::upload:
        return QStringLiteral("square.and.arrow.up");
    case Section::custom:
        return QStringLiteral("checklist");
    case Section::runs:
        return QStringLiteral("clock.arrow.circlepath");
    case Section::lectures:
        return QStringLiteral("book.closed");
    case Section::settings:
        break;
    }
    return QStringLiteral("gearshape");
}

RootView::RootView(RunEngine& engine, UpdateController& updates, DesktopServices services, QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
    , updates_(updates)
    , services_(std::move(services)) {
    // The object name and the styled-background attribute let a style sheet paint this widget's
    // background by name.
    setObjectName(QStringLiteral("rootView"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("sidebarDivider"));
    divider->setFixedWidth(1);
    row->addWidget(divider);

    stack_ = new QStackedWidget;
    stack_->setObjectName(QStringLiteral("screenStack"));
    // One screen per section, in allSections order. screens_ keys them by the section's integer
    // value, which is how screen() and setSelection find them again.
    for (Section section : allSections) {
        QWidget* screen = nullptr;
        switch (section) {
        case Section::custom:
            screen = new CustomKeywordsView(engine_);
            break;
        case Section::runs:
            screen = new HistoryView(engine_);
            break;
        case Section::lectures:
            screen = new LecturesView(engine_);
            break;
        case Section::settings:
            screen = new SettingsView(engine_, updates, services_);
            break;
        case Section::upload: {
            // The engine's own scope runs the upload, so leaving the screen
            // never cancels it; the screen stays where it is and the final
            // status line points to Review & Run.
            UploadPipeline pipeline;
            // The start callback forwards straight to the engine; the lambda holds this, so it
            // must not be called after the root view is gone.
            pipeline.start = [this](QList<SlideDeckUpload> files, QString subject, QString objective) {
                engine_.startUploadLectures(std::move(files), std::move(subject), std::move(objective));
            };
            pipeline.slideTextDestination = engine_.slideTextDestination();
            auto* upload = new UploadLectureView(engine_, std::move(pipeline),
                                                 services_.chooseSlideDecks ? services_.chooseSlideDecks
                                                                            : systemChooseFiles());
            // With upload as the context object, this connection ends when the upload screen is
            // destroyed. Until then it keeps the screen's destination in step with the engine.
            connect(&engine_, &RunEngine::slideTextDestinationChanged, upload,
                    [this, upload] { upload->setSlideTextDestination(engine_.slideTextDestination()); });
            screen = upload;
            break;
        }
        // Any section the switch does not handle gets a placeholder with its label and icon.
        default:
            screen = new PlaceholderScreen(label(section), {}, systemImage(section));
            break;
        }
        // Names such as screen_upload identify each screen by its section.
        screen->setObjectName(QStringLiteral("screen_") + rawValue(section));
        screens_.insert(int(section), screen);
        stack_->addWidget(screen);
    }
    // A save that did not reach the disk stays in view until one does: the
    // status line would be overwritten by the next operation.
    saveWarning_ = new QLabel;
    saveWarning_->setObjectName(QStringLiteral("saveWarning"));
    saveWarning_->setWordWrap(true);
    // Visible only while the engine reports a non-empty warning. It runs once now for the current
    // state and again on each change.
    const auto showSaveWarning = [this] {
        saveWarning_->setText(engine_.saveWarning());
        saveWarning_->setVisible(!engine_.saveWarning().isEmpty());
    };
    showSaveWarning();
    connect(&engine_, &RunEngine::saveWarningChanged, this, showSaveWarning);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(saveWarning_);
    column->addWidget(stack_, 1);
    row->addWidget(content, 1);

    // Built after the sidebar, because it writes shortcut tooltips onto the buttons it finds in
    // buttons_.
    buildActions();
    // Both the running state and the search text decide which actions are enabled.
    connect(&engine_, &RunEngine::isRunningChanged, this, &RootView::refreshActions);
    connect(&engine_, &RunEngine::customKeywordsTextChanged, this, &RootView::refreshActions);
    // Either change re-checks whether the onboarding sheet must be shown.
    connect(&engine_, &RunEngine::hasCompletedOnboardingChanged, this, &RootView::evaluateOnboardingGate);
    connect(&engine_, &RunEngine::acceptedTermsVersionChanged, this, &RootView::evaluateOnboardingGate);
    setAcceptDrops(true);
    // Starts on the upload screen; this also runs refreshActions now that the actions exist.
    setSelection(Section::upload);
}

QWidget* RootView::buildSidebar() {
    auto* sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(220);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(10, 16, 10, 14);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 0, 14);
    header->setSpacing(8);
    auto* appIconLabel = new QLabel;
    appIconLabel->setObjectName(QStringLiteral("sidebarAppIcon"));
    appIconLabel->setPixmap(appIcon().pixmap(QSize(22, 22), devicePixelRatioF()));
    appIconLabel->setFixedSize(22, 22);
    auto* title = new QLabel(QStringLiteral("Quillon"));
    title->setObjectName(QStringLiteral("sidebarTitle"));
    header->addWidget(appIconLabel);
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);

    sectionButtons_ = new QButtonGroup(this);
    // Exclusive, so checking one section button unchecks the others.
    sectionButtons_->setExclusive(true);
    for (Section section : allSections) {
        auto* button = new SidebarButton(label(section), systemImage(section));
        button->setObjectName(QStringLiteral("section_") + rawValue(section));
        // The button id is the section's integer value, so the idClicked handler below can turn it
        // back into a Section.
        sectionButtons_->addButton(button, int(section));
        buttons_.insert(int(section), button);
        column->addWidget(button);
    }
    connect(sectionButtons_, &QButtonGroup::idClicked, this, [this](int id) { setSelection(Section(id)); });

    column->addSpacing(10);
    status_ = new AnkiStatusIndicator(engine_);
    column->addWidget(status_);
    column->addStretch(1);
    return sidebar;
}

void RootView::setSelection(Section section) {
    selection_ = section;
    // A section without a button still switches the stack.
    if (auto* button = buttons_.value(int(section))) {
        button->setChecked(true);
        // The sections are one Tab stop: the focus sits on the selected one,
        // unless the user is working somewhere else in the window.
        QWidget* focused = QApplication::focusWidget();
        if (!focused || qobject_cast<SidebarButton*>(focused))
            button->setFocus(Qt::OtherFocusReason);
    }
    stack_->setCurrentWidget(screens_.value(int(section)));
    refreshActions();
}

void RootView::buildActions() {
    // Each action is added to this widget with a window shortcut context, so its keys work
    // anywhere in the window.
    auto add = [this](const QString& text, const QList<QKeySequence>& keys, const char* name) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    // Shortcuts follow allSections order: the first section gets Ctrl+1, the second Ctrl+2, and so
    // on.
    int number = 1;
    for (Section section : allSections) {
        const QKeySequence key(QStringLiteral("Ctrl+%1").arg(number++));
        // A lone "&" in a menu entry marks the next character as its mnemonic.
        QAction* action =
            add(QString(label(section)).replace(u'&', QStringLiteral("&&")), {key}, "sectionAction");
        action->setObjectName(QStringLiteral("sectionAction_") + rawValue(section));
        connect(action, &QAction::triggered, this, [this, section] { setSelection(section); });
        sectionActions_.insert(int(section), action);
        // The tooltip shows the label and the shortcut in the platform's notation, such as
        // "History (Ctrl+3)" when History is third.
        if (SidebarButton* button = buttons_.value(int(section)))
            button->setToolTip(
                QStringLiteral("%1 (%2)").arg(label(section), key.toString(QKeySequence::NativeText)));
    }
    // F5 and Ctrl+R both check. The handler switches to Review & Run first so the check happens in
    // view.
    check_ = add(QStringLiteral("Check Matches"),
                 {QKeySequence(Qt::Key_F5), QKeySequence(QStringLiteral("Ctrl+R"))}, "checkAction");
    connect(check_, &QAction::triggered, this, [this] {
        setSelection(Section::custom);
        // The cast holds because the constructor creates a CustomKeywordsView for this section.
        static_cast<CustomKeywordsView*>(screen(Section::custom))->requestCheck();
    });
    // A deliberate chord, so it runs without asking; only where the searches it runs are in view.
    unsuspend_ =
        add(QStringLiteral("Unsuspend"),
            {QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter"))},
            "unsuspendAction");
    connect(unsuspend_, &QAction::triggered, this, [this] {
        // On any other section the trigger is ignored; refreshActions also disables the action
        // there.
        if (selection_ == Section::custom)
            static_cast<CustomKeywordsView*>(screen(Section::custom))->startUnsuspend(false);
    });
    // Uses the platform's standard Open key.
    addSlides_ = add(QStringLiteral("Add Slides…"), {QKeySequence::Open}, "addSlidesAction");
    connect(addSlides_, &QAction::triggered, this, [this] {
        setSelection(Section::upload);
        // The cast holds because the constructor creates an UploadLectureView for this section.
        static_cast<UploadLectureView*>(screen(Section::upload))->chooseFiles();
    });
    refreshActions();
}

void RootView::refreshActions() {
    // unsuspend_ is assigned after check_, so a non-null unsuspend_ means both actions exist.
    if (!unsuspend_)
        return;
    const bool idle = !engine_.isRunning();
    check_->setEnabled(idle);
    // Unsuspend needs an idle engine, the Review & Run screen in view and at least one search line
    // in the text.
    unsuspend_->setEnabled(idle && selection_ == Section::custom &&
                           !searchLines(engine_.customKeywordsText()).isEmpty());
}

QWidget* RootView::screen(Section section) const {
    return screens_.value(int(section));
}

SidebarButton* RootView::sidebarButton(Section section) const {
    return buttons_.value(int(section));
}

bool RootView::onboardingGateHolds() const {
    // Holds while onboarding is incomplete or the stored terms version is anything other than the
    // current one.
    return !engine_.hasCompletedOnboarding() || engine_.acceptedTermsVersion() != currentTermsVersion;
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the monitor and schedules the gate.
    if (appeared_)
        return;
    appeared_ = true;
    engine_.startAnkiConnectionMonitor();
    // After the window is on screen, so the sheet has something to attach to.
    QMetaObject::invokeMethod(this, &RootView::evaluateOnboardingGate, Qt::QueuedConnection);
}

void RootView::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting only drags that carry slide decks makes the cursor refuse anything else.
    if (!slideDecksIn(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void RootView::dropEvent(QDropEvent* event) {
    const QStringList decks = slideDecksIn(event->mimeData());
    if (decks.isEmpty())
        return;
    // Switches first, so the files arrive on the screen the user is looking at.
    setSelection(Section::upload);
    static_cast<UploadLectureView*>(screen(Section::upload))->addFiles(decks);
    event->acceptProposedAction();
}

void RootView::evaluateOnboardingGate() {
    // Does nothing before the first show, and never opens a second sheet while one is open.
    if (!appeared_ || sheet_ || !onboardingGateHolds())
        return;
    presentOnboarding();
}

void RootView::presentOnboarding() {
    // Parented to the top-level window so that it opens over the whole window.
    sheet_ = new OnboardingSheet(engine_, services_, window());
    // finished fires on accept and on reject alike, so every way of closing the sheet ends in
    // onOnboardingDismissed.
    connect(sheet_, &QDialog::finished, this, &RootView::onOnboardingDismissed);
    // open() shows the sheet window-modal and returns at once.
    sheet_->open();
}

void RootView::onOnboardingDismissed() {
    // Uses deleteLater because the sheet is still emitting finished when this runs.
    if (sheet_)
        sheet_->deleteLater();
    sheet_ = nullptr;
    // Any dismissal marks onboarding as done, so after it only a terms version other than the
    // current one reopens the sheet.
    engine_.setHasCompletedOnboarding(true);
    // Terms still not accepted: the sheet comes back.
    evaluateOnboardingGate();
}

} // namespace quillon::ui
