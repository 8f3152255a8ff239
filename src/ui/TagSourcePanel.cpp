/*
 * Shows which tag list is active, with buttons to fetch a tag set from Anki or to go back to the
 * built-in list. refresh rebuilds the status text, icon, colour and button states from the engine.
 * It runs once at the end of construction and again on each of three engine change signals. The
 * free function tagSourceInfoButton builds a small button whose popup explains the fetch. The
 * longer form of the popup adds a paragraph on when to use it.
 */
#include "ui/TagSourcePanel.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon::ui {

TagSourcePanel::TagSourcePanel(RunEngine& engine, QWidget* parent)
    : QWidget(parent)
    , engine_(engine) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* statusRow = new QHBoxLayout;
    statusIcon_ = new QLabel;
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("tagSourceStatus"));
    status_->setWordWrap(true);
    theme::setTextStyle(status_, theme::TextStyle::callout);
    statusRow->addWidget(statusIcon_);
    statusRow->addWidget(status_, 1);
    column->addLayout(statusRow);

    auto* buttons = new QHBoxLayout;
    fetch_ =
        new QPushButton(icon(QStringLiteral("arrow.down.circle")), QStringLiteral("Fetch Tags from Anki"));
    fetch_->setObjectName(QStringLiteral("fetchTagsButton"));
    reset_ = new QPushButton(QStringLiteral("Reset to Default"));
    reset_->setObjectName(QStringLiteral("resetTagsButton"));
    reset_->setProperty("destructive", true);
    busy_ = new QProgressBar;
    // A range of 0 to 0 makes the bar an indeterminate busy indicator with no progress value.
    busy_->setRange(0, 0);
    busy_->setFixedSize(60, 6);
    busy_->setTextVisible(false);
    busy_->setAccessibleName(QStringLiteral("Working"));
    buttons->addWidget(fetch_);
    buttons->addWidget(reset_);
    buttons->addWidget(busy_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The completion callback only emits fetchFinished. The visible status comes from the engine's
    // change signals, which call refresh.
    connect(fetch_, &QPushButton::clicked, this,
            [this] { engine_.startFetchTags(this, [this] { emit fetchFinished(); }); });
    // There is no direct refresh here. The panel updates through the connected engine signals
    // after the reset.
    connect(reset_, &QPushButton::clicked, this, [this] {
        engine_.resetToBuiltInTags();
        emit resetDone();
    });
    connect(&engine_, &RunEngine::isUsingCustomTagSetChanged, this, &TagSourcePanel::refresh);
    connect(&engine_, &RunEngine::activeTagCountChanged, this, &TagSourcePanel::refresh);
    connect(&engine_, &RunEngine::isRunningChanged, this, &TagSourcePanel::refresh);
    // This sets the initial state before any engine signal arrives. Without it the labels would
    // stay empty.
    refresh();
}

// This is static so other code can show the same line without a panel. Example: a custom set of 42
// tags reads "Using 42 tag(s) fetched from your Anki collection".
QString TagSourcePanel::statusText(const RunEngine& engine) {
    if (engine.isUsingCustomTagSet())
        return QStringLiteral("Using %1 tag(s) fetched from your Anki collection")
            .arg(engine.activeTagCount());
    return QStringLiteral("Using the built-in Velmar Step 1 tag list (%1 tags)").arg(engine.activeTagCount());
}

void TagSourcePanel::refresh() {
    const bool custom = engine_.isUsingCustomTagSet();
    status_->setText(statusText(engine_));
    theme::setTone(status_, custom ? theme::Tone::green : theme::Tone::secondary);
    statusIcon_->setPixmap(
        iconPixmap(custom ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("shippingbox.fill"), 14,
                   custom ? theme::green() : theme::secondaryText(), devicePixelRatioF()));
    // While a run is in progress, both buttons are disabled and the busy bar is shown.
    const bool running = engine_.isRunning();
    fetch_->setEnabled(!running);
    // Reset is offered only when a fetched set is in use, since the built-in list needs no reset.
    reset_->setVisible(custom);
    reset_->setEnabled(!running);
    busy_->setVisible(running);
}

QWidget* tagSourceInfoButton(bool withWhenToUse, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("tagSourceInfoButton"));
    button->setAutoRaise(true);
    button->setIcon(icon(QStringLiteral("info.circle")));
    button->setToolTip(QStringLiteral("How does fetching tags from Anki work?"));
    button->setAccessibleName(button->toolTip());

    // As a child of the button with the Qt::Popup flag, the frame is a separate top-level popup
    // and is deleted along with the button.
    auto* popup = new QFrame(button, Qt::Popup);
    popup->setObjectName(QStringLiteral("tagSourceInfo"));
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setFixedWidth(340);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* heading = new QLabel(QStringLiteral("Fetching tags from Anki"));
    theme::setTextStyle(heading, theme::TextStyle::headline);
    layout->addWidget(heading);
    QStringList paragraphs = {
        QStringLiteral(
            "Quillon reads the exact list of tags currently in your Anki collection using AnkiConnect -- "
            "the same connection the rest of the app already relies on, so there's nothing extra to "
            "install."),
        QStringLiteral(
            "Make sure Anki is open, then click “Fetch Tags from Anki.” This only reads your tags -- it "
            "doesn't change, delete, or add anything in Anki.")};
    // The long form appends a third paragraph after the two that are always shown.
    if (withWhenToUse)
        paragraphs << QStringLiteral(
            "Use this if you're on a newer or different version of the Velmar deck than "
            "this app's built-in tag list reflects, or if you're using Quillon with a "
            "different Anki deck entirely.");
    for (const QString& text : paragraphs) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        theme::setTextStyle(label, theme::TextStyle::callout);
        layout->addWidget(label);
    }
    // Each click toggles the popup: a visible popup is hidden, otherwise it is shown.
    QObject::connect(button, &QToolButton::clicked, popup, [button, popup] {
        if (popup->isVisible()) {
            popup->hide();
            return;
        }
        // Sizing happens before the move so the height fits the wrapped text at the fixed 340-px
        // width.
        popup->adjustSize();
        // The popup is placed just under the button's bottom-left corner, in screen coordinates.
        popup->move(button->mapToGlobal(QPoint(0, button->height())));
        popup->show();
    });
    return button;
}

} // namespace quillon::ui
