#include "ui/RootView.h"

#include "ui/AnkiStatusIndicator.h"
#include "ui/Icons.h"
#include "ui/OnboardingSheet.h"
#include "ui/PlaceholderScreen.h"
#include "ui/settings/SettingsView.h"
#include "ui/ProductInfo.h"
#include "ui/SidebarButton.h"
#include "ui/Theme.h"
#include "ui/UpdateController.h"
#include "ui/history/HistoryView.h"
#include "ui/lectures/LecturesView.h"
#include "ui/review/CustomKeywordsView.h"
#include "ui/upload/UploadLectureView.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillon::ui {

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
        case Section::upload:
            // No slide-reading pipeline in this build: the screen says so.
            screen = new UploadLectureView(engine_, UploadPipeline{});
            break;
        default:
            screen = new PlaceholderScreen(label(section), {}, systemImage(section));
            break;
        }
        screen->setObjectName(QStringLiteral("screen_") + rawValue(section));
        screens_.insert(int(section), screen);
        stack_->addWidget(screen);
    }
    row->addWidget(stack_, 1);

    connect(&engine_, &RunEngine::hasCompletedOnboardingChanged, this, &RootView::evaluateOnboardingGate);
    connect(&engine_, &RunEngine::acceptedTermsVersionChanged, this, &RootView::evaluateOnboardingGate);
    setAcceptDrops(true);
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
    sectionButtons_->setExclusive(true);
    for (Section section : allSections) {
        auto* button = new SidebarButton(label(section), systemImage(section));
        button->setObjectName(QStringLiteral("section_") + rawValue(section));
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
    if (auto* button = buttons_.value(int(section)))
        button->setChecked(true);
    stack_->setCurrentWidget(screens_.value(int(section)));
}

QWidget* RootView::screen(Section section) const {
    return screens_.value(int(section));
}

SidebarButton* RootView::sidebarButton(Section section) const {
    return buttons_.value(int(section));
}

bool RootView::onboardingGateHolds() const {
    return !engine_.hasCompletedOnboarding() || engine_.acceptedTermsVersion() != currentTermsVersion;
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    engine_.startAnkiConnectionMonitor();
    // After the window is on screen, so the sheet has something to attach to.
    QMetaObject::invokeMethod(this, &RootView::evaluateOnboardingGate, Qt::QueuedConnection);
}

void RootView::dragEnterEvent(QDragEnterEvent* event) {
    if (!slideDecksIn(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void RootView::dropEvent(QDropEvent* event) {
    const QStringList decks = slideDecksIn(event->mimeData());
    if (decks.isEmpty())
        return;
    setSelection(Section::upload);
    static_cast<UploadLectureView*>(screen(Section::upload))->addFiles(decks);
    event->acceptProposedAction();
}

void RootView::evaluateOnboardingGate() {
    if (!appeared_ || sheet_ || !onboardingGateHolds())
        return;
    presentOnboarding();
}

void RootView::presentOnboarding() {
    sheet_ = new OnboardingSheet(engine_, services_, window());
    connect(sheet_, &QDialog::finished, this, &RootView::onOnboardingDismissed);
    sheet_->open();
}

void RootView::onOnboardingDismissed() {
    if (sheet_)
        sheet_->deleteLater();
    sheet_ = nullptr;
    engine_.setHasCompletedOnboarding(true);
    // Terms still not accepted: the sheet comes back.
    evaluateOnboardingGate();
}

} // namespace quillon::ui
