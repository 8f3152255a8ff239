/*
 * The Review & Run screen. It keeps the engine's custom searches text and a raw editor in step,
 * checks the searches against the collection, shows each search's count in result rows grouped by
 * lecture, and starts unsuspend and undo runs. The engine owns the text, the history and the
 * running state. This view mirrors them through signals into searchLines_, previewOutcome_ and
 * previewedText_, and panel() picks from these which of the empty, ready, error or results cards
 * shows. Each check carries a generation number, so only the newest answer is applied. Result rows
 * are built and freed in timed slices on a zero-interval timer, and the Tab order is rewired once
 * they are all built.
 */
#include "ui/review/CustomKeywordsView.h"

#include "history/RunRecord.h"
#include "search/QueryRewriting.h"
#include "search/SearchesText.h"
#include "ui/ElidedLabel.h"
#include "ui/EmptyStateView.h"
#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "ui/Labels.h"
#include "ui/ProgressButton.h"
#include "ui/ScreenHeader.h"
#include "ui/SectionCard.h"
#include "ui/Theme.h"
#include "ui/review/AnalyzedKeywordRow.h"
#include "ui/review/CustomRunRow.h"
#include "ui/review/QualityChip.h"
#include "ui/review/ReviewModel.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace quillon::ui {

namespace {

// Icon and bold text: the headings inside a card.
QHBoxLayout* headingRow(const QString& image, const QString& text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(7);
    row->addWidget(iconLabel(image, 15, theme::accent()));
    row->addWidget(textLabel(text, theme::TextStyle::headline));
    row->addStretch(1);
    return row;
}

// Rows are built, and replaced rows freed, a slice per turn of the event
// loop: a check of a thousand searches fills in without holding the window
// still. A slice takes about this long.
constexpr std::chrono::nanoseconds sliceBudget = std::chrono::milliseconds(5);
// The first slice has a fixed size because nothing has been timed yet. Later slices are sized from
// the time the previous one took, between 8 and 100 rows.
constexpr int firstRowsPerSlice = 12;
constexpr int minRowsPerSlice = 8;
constexpr int maxRowsPerSlice = 100;

// Between result rows, and between the slices that hold them.
constexpr int rowSpacing = 4;

// The column never grows past a comfortable reading width on wide screens.
constexpr int maxContentWidth = 960;

// Returns true only when the confirm button was the one clicked; Cancel, Escape and closing the
// box all return false.
bool askWithMessageBox(QWidget* parent, const CustomKeywordsView::Confirmation& confirmation) {
    QMessageBox box(QMessageBox::Question, confirmation.title, confirmation.text, QMessageBox::NoButton,
                    parent);
    QPushButton* go = box.addButton(confirmation.confirmLabel, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Return on its own must not confirm: Cancel is the default.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}

// A total of 0 means no progress has been reported yet, giving a plain "Checking…"; otherwise, for
// example, 3 of 10 reads "Checking 3 of 10…".
QString checkingLabel(int done, int total) {
    return total > 0 ? QStringLiteral("Checking %1 of %2…").arg(done).arg(total)
                     : QStringLiteral("Checking…");
}

// Replaces a rebuilt block; the old one may be inside its own signal handler.
void retire(QWidget*& widget) {
    if (!widget)
        return;
    // Hiding and unparenting take the widget off the screen and out of its parent now. deleteLater
    // waits for control to return to the event loop, and clearing the caller's pointer keeps it
    // from being used again.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    widget = nullptr;
}

// Puts a row, with the controls inside it, right after `previous` in the Tab
// order and returns its last stop. One move per row: moving its button alone
// leaves the row's other widgets behind, and Qt then walks back over all of
// them for every later button, which takes the better part of a second for a
// thousand rows. Qt moves a widget together with its children when it stands
// in for one of them as its focus proxy.
QWidget* chainAfter(QWidget* previous, QWidget* row, QWidget* lastStop) {
    // The row's own focus policy is saved and put back afterwards, so only its place in the Tab
    // order changes.
    const Qt::FocusPolicy policy = row->focusPolicy();
    row->setFocusPolicy(Qt::TabFocus); // only a Tab stop may be moved
    row->setFocusProxy(lastStop);
    QWidget::setTabOrder(previous, row);
    row->setFocusProxy(nullptr);
    row->setFocusPolicy(policy);
    // The row's last stop is handed back, so the next row is chained after it and rows follow the
    // list order.
    return lastStop;
}

} // namespace

CustomKeywordsView::CustomKeywordsView(RunEngine& engine, QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
    , confirm_(askWithMessageBox)
    , quality_(std::make_unique<MatchQualityCounts>()) {
    setObjectName(QStringLiteral("customKeywordsView"));
    // A single-shot timer with a zero interval runs onRowTurn once per start, on a later turn of
    // the event loop, so building and freeing rows take turns with input and painting.
    rowBuilder_ = new QTimer(this);
    rowBuilder_->setInterval(0);
    rowBuilder_->setSingleShot(true);
    connect(rowBuilder_, &QTimer::timeout, this, &CustomKeywordsView::onRowTurn);
    // The widgets are built before any connection, because every handler below touches them.
    buildUi();
    connect(&engine_, &RunEngine::matchProgress, this, &CustomKeywordsView::onMatchProgress);

    connect(&engine_, &RunEngine::customKeywordsTextChanged, this, &CustomKeywordsView::onEngineTextChanged);
    connect(&engine_, &RunEngine::isRunningChanged, this, &CustomKeywordsView::refreshRunning);
    connect(&engine_, &RunEngine::statusMessageChanged, this,
            [this] { statusLine_->setText(engine_.statusMessage()); });
    connect(&engine_, &RunEngine::historyChanged, this, [this] {
        // A history change can be a new run to report or an undo of an earlier one, so the recent
        // runs, the figures and the note under them are all refreshed.
        rebuildRecentRuns();
        refreshFigures();
        refreshCheckNote();
    });

    // These calls fill the new widgets from the engine's current state, as if each signal had just
    // fired.
    statusLine_->setText(engine_.statusMessage());
    onEngineTextChanged();
    rebuildRecentRuns();
    refreshRunning();
}

CustomKeywordsView::~CustomKeywordsView() = default;

void CustomKeywordsView::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("customKeywordsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: moving the focus scrolls it into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* columnWidget = new QWidget;
    columnWidget->setObjectName(QStringLiteral("contentColumn"));
    // Fits beside the sidebar in the smallest window, so nothing scrolls sideways.
    columnWidget->setMinimumWidth(680);
    columnWidget->setMaximumWidth(maxContentWidth);
    // Zero-factor stretches around a column of factor 1: once the column reaches its maximum
    // width, the space left over goes to the two stretches on either side, which centres it.
    centring->addStretch(0);
    centring->addWidget(columnWidget, 1);
    centring->addStretch(0);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    column->addWidget(new ScreenHeader(
        QStringLiteral("Review & Run"),
        QStringLiteral(
            "Every search is checked against your collection first, so you can see exactly how many "
            "cards each one finds -- and drop any that are too broad -- before a single card changes."),
        QStringLiteral("checklist")));

    emptyCard_ = new SectionCard(16);
    emptyCard_->setObjectName(QStringLiteral("emptyCard"));
    emptyCard_->body()->addWidget(new EmptyStateView(
        QStringLiteral("checklist"), QStringLiteral("Nothing to review yet"),
        QStringLiteral(
            "Derive searches from a slide deck in Upload Lecture, or type your own below -- one per "
            "line, mixing tag searches (tag:#VM_Step1_v12::...) and plain phrases (\"renal failure\").")));
    column->addWidget(emptyCard_);
    column->addWidget(buildReadyPanel());
    column->addWidget(buildErrorPanel());
    column->addWidget(buildResultsPanel());
    column->addWidget(buildRunBar());
    column->addWidget(buildEditorCard());
    column->addWidget(buildRecentRuns());
    column->addStretch(1);
    scroll->setWidget(content);
}

QWidget* CustomKeywordsView::buildReadyPanel() {
    readyPanel_ = new SectionCard(18);
    readyPanel_->setObjectName(QStringLiteral("readyPanel"));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("magnifyingglass"), 18, theme::accent()));
    readyHeadline_ =
        textLabel({}, theme::TextStyle::title3, theme::Tone::primary, QStringLiteral("readyHeadline"));
    row->addWidget(readyHeadline_, 1);
    readyPanel_->body()->addLayout(row);
    readyPanel_->body()->addWidget(
        textLabel(QStringLiteral("Check these against your collection to see how many "
                                 "cards each one finds. Nothing in Anki changes."),
                  theme::TextStyle::callout, theme::Tone::secondary));
    readyPanel_->body()->addSpacing(4);
    checkMatches_ = new ProgressButton(QStringLiteral("Check Matches"));
    checkMatches_->setObjectName(QStringLiteral("checkMatchesButton"));
    checkMatches_->setProperty("prominent", true);
    checkMatches_->setCursor(Qt::PointingHandCursor);
    checkMatches_->setToolTip(QStringLiteral("Count what every search finds; nothing in Anki changes (F5)"));
    // Each button starts the check under its own Starter, so the progress shows on the button that
    // was used.
    connect(checkMatches_, &QPushButton::clicked, this, [this] { startCheckFrom(Starter::checkMatches); });
    readyPanel_->body()->addWidget(checkMatches_, 0, Qt::AlignLeft);
    return readyPanel_;
}

QWidget* CustomKeywordsView::buildErrorPanel() {
    errorPanel_ = new SectionCard(18);
    errorPanel_->setObjectName(QStringLiteral("errorPanel"));
    errorRow_ = new QWidget;
    auto* row = new QHBoxLayout(errorRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), 18, theme::orange()), 0,
                   Qt::AlignTop);
    errorText_ = textLabel({}, theme::TextStyle::callout, theme::Tone::orange, QStringLiteral("errorText"));
    // The error text can be selected with the mouse, so the message can be copied.
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(errorText_, 1);
    errorPanel_->body()->addWidget(errorRow_);
    tryAgain_ = new ProgressButton(QStringLiteral("Try Again"));
    tryAgain_->setIcon(tintedIcon(QStringLiteral("arrow.clockwise"), theme::primaryText()));
    tryAgain_->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain_->setIconSize(QSize(14, 14));
    tryAgain_->setCursor(Qt::PointingHandCursor);
    tryAgain_->setToolTip(QStringLiteral("Check again (F5)"));
    connect(tryAgain_, &QPushButton::clicked, this, [this] { startCheckFrom(Starter::tryAgain); });
    errorPanel_->body()->addWidget(tryAgain_, 0, Qt::AlignLeft);
    return errorPanel_;
}

QWidget* CustomKeywordsView::buildResultsPanel() {
    resultsPanel_ = new SectionCard(18);
    resultsPanel_->setObjectName(QStringLiteral("resultsPanel"));
    auto* body = resultsPanel_->body();
    body->setSpacing(12);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(36);
    // addFigure writes the value label through the reference and returns the caption label. Value
    // names end in "Value", and chopped(5) drops those five letters, so "cardsWillMatchValue"
    // gives the caption name "cardsWillMatchCaption".
    auto addFigure = [&](QLabel*& value, const QString& name, const QString& caption, theme::Tone tone) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        value = textLabel(QStringLiteral("0"), theme::TextStyle::figure, tone, name);
        value->setWordWrap(false);
        value->setFont(theme::tabularFigures(value->font()));
        column->addWidget(value);
        auto* captionLabel = textLabel(caption, theme::TextStyle::caption, theme::Tone::secondary,
                                       name.chopped(5) + QStringLiteral("Caption"));
        captionLabel->setWordWrap(false);
        column->addWidget(captionLabel);
        figures->addLayout(column);
        return captionLabel;
    };
    cardsWillMatchCaption_ = addFigure(cardsWillMatch_, QStringLiteral("cardsWillMatchValue"),
                                       QStringLiteral("cards will match"), theme::Tone::accent);
    newlyUnsuspendedCaption_ = addFigure(newlyUnsuspended_, QStringLiteral("newlyUnsuspendedValue"),
                                         QStringLiteral("will be newly unsuspended"), theme::Tone::green);
    // The third caption never changes, so its label is not kept.
    addFigure(foundNothing_, QStringLiteral("foundNothingValue"), QStringLiteral("found nothing"),
              theme::Tone::orange);
    figures->addStretch(1);
    body->addLayout(figures);

    auto* note = new QHBoxLayout;
    note->setSpacing(6);
    checkNoteIcon_ = iconLabel(QStringLiteral("exclamationmark.circle"), 13, theme::orange());
    checkNoteIcon_->setObjectName(QStringLiteral("checkNoteIcon"));
    note->addWidget(checkNoteIcon_, 0, Qt::AlignTop);
    checkNote_ = textLabel({}, theme::TextStyle::caption, theme::Tone::tertiary, QStringLiteral("checkNote"));
    note->addWidget(checkNote_, 1);
    body->addLayout(note);

    auto* heading = headingRow(QStringLiteral("list.bullet"), QStringLiteral("Searches"));
    heading->setContentsMargins(0, 6, 0, 0);
    recheck_ = new QToolButton;
    recheck_->setObjectName(QStringLiteral("recheckButton"));
    recheck_->setProperty("borderless", true);
    recheck_->setText(QStringLiteral("Re-check"));
    recheck_->setIcon(tintedIcon(QStringLiteral("arrow.clockwise"), theme::accent()));
    recheck_->setIconSize(QSize(13, 13));
    recheck_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    recheck_->setCursor(Qt::PointingHandCursor);
    recheck_->setToolTip(QStringLiteral("Check every search again (F5)"));
    connect(recheck_, &QToolButton::clicked, this, [this] { startCheckFrom(Starter::recheck); });
    heading->addWidget(recheck_);
    body->addLayout(heading);

    // resultRowsSlot_ holds whichever resultRows_ container is current; each rebuild swaps it.
    resultRowsSlot_ = new QVBoxLayout;
    resultRowsSlot_->setContentsMargins(0, 0, 0, 0);
    body->addLayout(resultRowsSlot_);
    return resultsPanel_;
}

QWidget* CustomKeywordsView::buildRunBar() {
    runBar_ = new SectionCard(16);
    runBar_->setObjectName(QStringLiteral("runBar"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    unsuspend_ = new ProgressButton(QStringLiteral("Unsuspend"));
    unsuspend_->setObjectName(QStringLiteral("unsuspendButton"));
    unsuspend_->setProperty("prominent", true);
    unsuspend_->setIcon(tintedIcon(QStringLiteral("play.fill"), theme::onAccent()));
    unsuspend_->setIconSize(QSize(12, 12));
    unsuspend_->setCursor(Qt::PointingHandCursor);
    unsuspend_->setToolTip(QStringLiteral("Unsuspend every card the searches find (Ctrl+Return)"));
    // A key press on the focused button could be a stray one: it asks first.
    connect(unsuspend_, &QPushButton::clicked, this,
            [this] { startUnsuspend(activatedByKeyboard(unsuspend_)); });
    row->addWidget(unsuspend_);
    searchCount_ =
        textLabel({}, theme::TextStyle::callout, theme::Tone::secondary, QStringLiteral("searchCountLabel"));
    searchCount_->setWordWrap(false);
    row->addWidget(searchCount_);
    row->addStretch(1);
    runBar_->body()->addLayout(row);

    // The status line shows the engine's status message through the constructor's connection and
    // elides it to fit.
    statusLine_ = new ElidedLabel;
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setFont(theme::font(theme::TextStyle::caption));
    statusLine_->setColor(theme::secondaryText());
    runBar_->body()->addWidget(statusLine_);
    return runBar_;
}

QWidget* CustomKeywordsView::buildEditorCard() {
    auto* card = new SectionCard(16);
    card->setObjectName(QStringLiteral("rawEditorCard"));
    editorToggle_ = new QToolButton;
    editorToggle_->setObjectName(QStringLiteral("rawEditorToggle"));
    editorToggle_->setProperty("borderless", true);
    editorToggle_->setText(QStringLiteral("Edit searches as text"));
    editorToggle_->setCheckable(true);
    editorToggle_->setArrowType(Qt::RightArrow);
    editorToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    editorToggle_->setCursor(Qt::PointingHandCursor);
    connect(editorToggle_, &QToolButton::toggled, this, &CustomKeywordsView::setRawEditorShown);
    card->body()->addWidget(editorToggle_, 0, Qt::AlignLeft);

    editorBody_ = new QWidget;
    editorBody_->setObjectName(QStringLiteral("rawEditorBody"));
    auto* body = new QVBoxLayout(editorBody_);
    body->setContentsMargins(0, 4, 0, 0);
    body->setSpacing(10);

    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("rawEditorFrame"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("rawEditor"));
    editor_->setMinimumHeight(220);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->document()->setDocumentMargin(8);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tab moves the focus out of the editor instead of typing a tab, so the editor keeps one place
    // in the screen's Tab order.
    editor_->setTabChangesFocus(true);
    // The view watches the editor's focus events to carry the focus ring onto the frame around it;
    // see eventFilter.
    editor_->installEventFilter(this);
    connect(editor_, &QPlainTextEdit::textChanged, this, &CustomKeywordsView::onEditorEdited);
    frameLayout->addWidget(editor_);
    body->addWidget(frame);

    body->addWidget(
        textLabel(QStringLiteral("One search per line. Lines starting with # are comments and are never "
                                 "run. Re-check matches after editing to update the counts above."),
                  theme::TextStyle::caption, theme::Tone::secondary, QStringLiteral("rawEditorCaption")));

    matchQuality_ = new QWidget;
    matchQuality_->setObjectName(QStringLiteral("matchQuality"));
    auto* quality = new QVBoxLayout(matchQuality_);
    quality->setContentsMargins(0, 6, 0, 0);
    quality->setSpacing(8);
    quality->addLayout(headingRow(QStringLiteral("chart.bar.fill"), QStringLiteral("Match quality")));
    qualityChips_ = new QWidget;
    qualityChips_->setObjectName(QStringLiteral("qualityChips"));
    auto* chips = new QHBoxLayout(qualityChips_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // The trailing stretch keeps the chips left-aligned; refreshMatchQuality inserts chips in
    // front of it by index.
    chips->addStretch(1);
    quality->addWidget(qualityChips_);
    quality->addWidget(
        textLabel(QStringLiteral("High confidence = exact tag match. Medium/low = partial match. Text "
                                 "search = no tag found, using phrase search instead."),
                  theme::TextStyle::caption, theme::Tone::secondary));
    body->addWidget(matchQuality_);

    // The editor body starts hidden; only the toggle, through setRawEditorShown, shows it.
    editorBody_->setVisible(false);
    card->body()->addWidget(editorBody_);
    return card;
}

QWidget* CustomKeywordsView::buildRecentRuns() {
    recentRunsCard_ = new SectionCard(16);
    recentRunsCard_->setObjectName(QStringLiteral("recentRuns"));
    recentRunsCard_->body()->addLayout(
        headingRow(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Recent runs")));
    recentRunsCard_->body()->addWidget(textLabel(
        QStringLiteral("Undo lets you resuspend either just the cards a run newly unsuspended, or its whole "
                       "matched set (including cards that were already unsuspended before it ran)."),
        theme::TextStyle::caption, theme::Tone::secondary));
    recentRowsSlot_ = new QVBoxLayout;
    recentRowsSlot_->setContentsMargins(0, 2, 0, 0);
    recentRunsCard_->body()->addLayout(recentRowsSlot_);
    return recentRunsCard_;
}

CustomKeywordsView::Panel CustomKeywordsView::panel() const {
    // The cases are checked in order. No search lines means empty whatever an old outcome says.
    // Lines without a check yet mean ready. A failed check means error, and any other outcome
    // means results.
    if (searchLines_.isEmpty())
        return Panel::empty;
    if (!previewOutcome_)
        return Panel::ready;
    return previewOutcome_->hasError() ? Panel::error : Panel::results;
}

void CustomKeywordsView::setRawEditorShown(bool shown) {
    showRawEditor_ = shown;
    {
        // The blocker stops setChecked from firing toggled again and re-entering this method when
        // it is called from somewhere other than the toggle.
        const QSignalBlocker block(editorToggle_);
        editorToggle_->setChecked(shown);
    }
    editorToggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    editorBody_->setVisible(shown);
}

bool CustomKeywordsView::eventFilter(QObject* watched, QEvent* event) {
    // The editor's frame carries its focus ring.
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QWidget* frame = editor_->parentWidget();
        frame->setProperty("focused", event->type() == QEvent::FocusIn);
        // Unpolishing and polishing again makes the style sheet re-read the changed "focused"
        // property; without it the frame's look would not follow the focus.
        frame->style()->unpolish(frame);
        frame->style()->polish(frame);
    }
    // The event is passed on, so the editor still receives its own focus events.
    return QWidget::eventFilter(watched, event);
}

void CustomKeywordsView::startCheck() {
    // The Starter is chosen to match the button on the visible panel, so a check started without a
    // click shows its progress on the same button a click would use.
    startCheckFrom(panel() == Panel::error     ? Starter::tryAgain
                   : panel() == Panel::results ? Starter::recheck
                                               : Starter::checkMatches);
}

void CustomKeywordsView::requestCheck() {
    startCheck();
}

void CustomKeywordsView::startCheckFrom(Starter starter) {
    // With nothing to check, or the engine busy, this does nothing; this is why a second press on
    // a busy button is harmless.
    if (searchLines_.isEmpty() || engine_.isRunning())
        return;
    // The text is captured now, so the outcome is paired with what was actually checked even if
    // the user edits while the check runs.
    const QString checkedText = engine_.customKeywordsText();
    // Each start raises generation_, and the callback applies its outcome only if nothing raised
    // it since. For example, a check started as generation 4, then a setPreviewForTesting call
    // making it 5, means the answer for 4 is dropped. checkInFlight_ is cleared either way.
    const quint64 generation = ++generation_;
    checkInFlight_ = true;
    starter_ = starter;
    progress_ = checkingLabel(0, 0);
    engine_.startCheck(this, [this, checkedText, generation](MatchOutcome outcome) {
        checkInFlight_ = false;
        if (generation == generation_)
            applyOutcome(std::move(outcome), checkedText);
    });
    refreshPanels();
    refreshRunning();
}

void CustomKeywordsView::startUnsuspend(bool confirmFirst) {
    if (engine_.isRunning() || searchLines_.isEmpty())
        return;
    // Only a key press asks first; a mouse click starts the run at once.
    if (confirmFirst &&
        !confirm_(this, {QStringLiteral("Unsuspend cards?"),
                         QStringLiteral("Unsuspend every card that the %1 find in Anki? You can undo the run "
                                        "afterwards under Recent runs.")
                             .arg(searchCountText(searchLines_.size())),
                         QStringLiteral("Unsuspend")}))
        return;
    // The id of the history's first entry is remembered before the run, or a null id if the
    // history is empty. If the first entry's id differs afterwards, onRunFinished takes that entry
    // as this run's record.
    const QUuid previousNewest = engine_.history().isEmpty() ? QUuid() : engine_.history().first().id;
    starter_ = Starter::unsuspend;
    progress_ = QStringLiteral("Unsuspending…");
    engine_.startRun(this, [this, previousNewest] { onRunFinished(previousNewest); });
    refreshRunning();
}

void CustomKeywordsView::startUndo(const QUuid& id, UndoMode mode, bool byKeyboard) {
    if (engine_.isRunning())
        return;
    // A key press asks first, and the question needs the record for its card counts. An id no
    // longer in the history ends the undo without a word; a mouse click does no lookup.
    if (byKeyboard) {
        const RunRecord* record = nullptr;
        for (const RunRecord& r : engine_.history())
            if (r.id == id)
                record = &r;
        if (!record)
            return;
        const QString text =
            mode == UndoMode::newlyUnsuspended
                ? QStringLiteral("Suspend again the %1 card(s) this run newly unsuspended?")
                      .arg(record->newlyUnsuspendedCardIDs.size())
                : QStringLiteral("Suspend again all %1 card(s) this run matched, including those that were "
                                 "unsuspended before it ran?")
                      .arg(record->matchedCardIDs.size());
        if (!confirm_(this, {QStringLiteral("Undo this run?"), text, QStringLiteral("Undo Run")}))
            return;
    }
    starter_ = Starter::undo;
    // undoing_ names the run whose row shows the undo in progress; the callback clears it and
    // refreshes the controls.
    undoing_ = id;
    engine_.startUndo(id, mode, this, [this] {
        undoing_ = QUuid();
        refreshRunning();
    });
    refreshRunning();
}

void CustomKeywordsView::onRunFinished(const QUuid& previousNewest) {
    const QList<RunRecord>& history = engine_.history();
    // When no new first entry has appeared, reportedRun_ keeps whatever it held before.
    if (!history.isEmpty() && history.first().id != previousNewest)
        reportedRun_ = history.first().id;
    refreshFigures();
    refreshCheckNote();
}

void CustomKeywordsView::onMatchProgress(int done, int total) {
    // Progress is shown only for checks and unsuspend runs; undo and idle states ignore it. An
    // unsuspend run at 2 of 5 reads "Running 2 of 5…".
    if (starter_ == Starter::none || starter_ == Starter::undo)
        return;
    progress_ = starter_ == Starter::unsuspend ? QStringLiteral("Running %1 of %2…").arg(done).arg(total)
                                               : checkingLabel(done, total);
    refreshProgress();
}

void CustomKeywordsView::removeSearch(const QString& search) {
    const QString current = engine_.customKeywordsText();
    const QString newText = removeSearchLine(search, current);
    // The current outcome loses the search too, so the rows and figures match the new text without
    // another check.
    if (previewOutcome_)
        previewOutcome_ = withoutSearch(std::move(*previewOutcome_), search);
    // The removal itself needs no re-check, but edits typed since the check
    // still do: they stay visible as the "list changed" note.
    previewedText_ = previewedText_ == current ? newText : removeSearchLine(search, previewedText_);
    // previewedText_ is updated before the engine's text is set, so when the engine's text-changed
    // handler runs it already finds the two in step and the note shows no pending change for the
    // removal alone.
    rebuildResultRows();
    engine_.setCustomKeywordsText(newText);
    refreshPanels();
    refreshCheckNote();
}

void CustomKeywordsView::setPreviewForTesting(std::optional<MatchOutcome> outcome,
                                              const QString& previewedText) {
    // Raising the generation keeps a check already under way from overwriting the outcome set
    // here.
    ++generation_;
    previewOutcome_ = std::move(outcome);
    previewedText_ = previewedText;
    reportedRun_.reset();
    rebuildResultRows();
    refreshPanels();
    refreshCheckNote();
}

void CustomKeywordsView::applyOutcome(MatchOutcome outcome, const QString& checkedText) {
    previewOutcome_ = std::move(outcome);
    previewedText_ = checkedText;
    // A new outcome drops the reported run, so the first two figures go back to predictions
    // instead of the last run's totals.
    reportedRun_.reset();
    rebuildResultRows();
    refreshPanels();
    refreshCheckNote();
}

void CustomKeywordsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system, such as minimising and
    // restoring, so they neither reset the screen nor start a check.
    if (event->spontaneous())
        return;
    // After the user has left and come back, the last check is thrown away, unless a check was
    // still running when they left.
    if (leftSinceShown_) {
        leftSinceShown_ = false;
        // A check that was still under way when the user left is kept: its
        // answer is what they went away waiting for.
        if (!keepOnReturn_) {
            previewOutcome_.reset();
            previewedText_.clear();
            reportedRun_.reset();
            rebuildResultRows();
            refreshPanels();
            refreshCheckNote();
        }
        keepOnReturn_ = false;
    }
    // Searches derived on the Upload screen get counted as soon as they show up here.
    if (!previewOutcome_ && !searchLines_.isEmpty() && !engine_.isRunning())
        startCheckFrom(Starter::checkMatches);
}

void CustomKeywordsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    leftSinceShown_ = true;
    // Records whether a check was still under way at the moment of leaving; showEvent then keeps
    // its answer.
    keepOnReturn_ = checkInFlight_;
}

void CustomKeywordsView::onEngineTextChanged() {
    // The editor is brought in step first, so the refreshes below read the same text it shows.
    syncEditorFromEngine();
    const QString text = engine_.customKeywordsText();
    // searchLines_ is the parsed list that decides the panel, the run bar and whether a check or
    // unsuspend may start.
    searchLines_ = searchLines(text);
    // An error belongs to the text it was raised for.
    if (previewOutcome_ && previewOutcome_->hasError() && previewedText_ != text) {
        previewOutcome_.reset();
        previewedText_.clear();
    }
    // The rows are regrouped only when the lecture order in the text's metadata changes. Other
    // edits leave the checked rows as they are, and refreshCheckNote marks them as out of date.
    QStringList order = parseQueryMetadata(text).lectureOrder;
    if (order != lectureOrder_) {
        lectureOrder_ = std::move(order);
        rebuildResultRows();
    }
    refreshPanels();
    refreshCheckNote();
    refreshMatchQuality();
    refreshRunning();
}

void CustomKeywordsView::onEditorEdited() {
    // syncingEditor_ is set while syncEditorFromEngine replaces the text, so the engine's own text
    // is not sent back to it.
    if (syncingEditor_)
        return;
    engine_.setCustomKeywordsText(editor_->toPlainText());
}

void CustomKeywordsView::syncEditorFromEngine() {
    const QString text = engine_.customKeywordsText();
    // Equal text means nothing to replace. This is the usual case right after typing, since the
    // typing itself set the engine's text, so the cursor is left alone.
    if (editor_->toPlainText() == text)
        return;
    const QScopedValueRollback guard(syncingEditor_, true);
    const int position = editor_->textCursor().position();
    const int scrollValue = editor_->verticalScrollBar()->value();
    editor_->setPlainText(text);
    QTextCursor cursor = editor_->textCursor();
    // setPlainText resets the cursor and the scroll, so both are put back. characterCount includes
    // a final paragraph separator, so minus one is the end of the text; a cursor at 50 in a new
    // 20-character text lands at 20.
    cursor.setPosition(qMin(position, editor_->document()->characterCount() - 1));
    editor_->setTextCursor(cursor);
    editor_->verticalScrollBar()->setValue(scrollValue);
}

void CustomKeywordsView::refreshPanels() {
    const Panel current = panel();
    emptyCard_->setVisible(current == Panel::empty);
    readyPanel_->setVisible(current == Panel::ready);
    errorPanel_->setVisible(current == Panel::error);
    resultsPanel_->setVisible(current == Panel::results);
    // The run bar shows whenever there are searches, even before any check, since unsuspending
    // needs no check.
    runBar_->setVisible(!searchLines_.isEmpty());

    readyHeadline_->setText(readyHeadline(searchLines_.size()));
    searchCount_->setText(searchCountText(searchLines_.size()));
    // The error text changes only while an outcome exists; without one the error panel is hidden
    // anyway.
    if (previewOutcome_)
        errorText_->setText(previewOutcome_->error);
    // Trying again shows the new attempt, not the old error.
    errorRow_->setVisible(!(engine_.isRunning() && starter_ == Starter::tryAgain));
}

void CustomKeywordsView::refreshRunning() {
    const bool running = engine_.isRunning();
    if (!running) {
        // Once idle, the Starter and the progress text are cleared, so no control keeps showing
        // itself busy.
        starter_ = Starter::none;
        progress_.clear();
    }
    // The control that started the work stays enabled (and keeps the keyboard
    // focus) while it shows the progress; a second start is a no-op anyway.
    checkMatches_->setEnabled(!running || starter_ == Starter::checkMatches);
    tryAgain_->setEnabled(!running || starter_ == Starter::tryAgain);
    recheck_->setEnabled(!running || starter_ == Starter::recheck);
    // When idle, Unsuspend also needs at least one search line.
    unsuspend_->setEnabled((!running && !searchLines_.isEmpty()) || starter_ == Starter::unsuspend);
    if (resultRows_)
        for (auto* row : resultRows_->findChildren<AnalyzedKeywordRow*>())
            row->setRunning(running);
    if (recentRows_)
        for (auto* row : recentRows_->findChildren<CustomRunRow*>()) {
            row->setRunning(running);
            // Only the row whose record id matches undoing_ shows the undo in progress, and only
            // while an undo is running.
            row->setUndoing(running && starter_ == Starter::undo && row->record().id == undoing_);
        }
    refreshProgress();
    refreshPanels();
}

void CustomKeywordsView::refreshProgress() {
    checkMatches_->setBusy(starter_ == Starter::checkMatches, progress_);
    tryAgain_->setBusy(starter_ == Starter::tryAgain, progress_);
    unsuspend_->setBusy(starter_ == Starter::unsuspend, progress_);
    // Re-check is a tool button with no busy state, so its text itself shows the progress.
    recheck_->setText(starter_ == Starter::recheck ? progress_ : QStringLiteral("Re-check"));
}

const RunRecord* CustomKeywordsView::reportedRecord() const {
    // The run is looked up by id on each call, not held by pointer, since the history list can
    // change. The result is null once the run has left the history.
    if (!reportedRun_)
        return nullptr;
    for (const RunRecord& r : engine_.history())
        if (r.id == *reportedRun_)
            return &r;
    return nullptr;
}

void CustomKeywordsView::refreshFigures() {
    // Without a successful outcome the figures are left as they are; the results panel that shows
    // them is hidden then.
    if (!previewOutcome_ || previewOutcome_->hasError())
        return;
    const ReviewFigures figures = reviewFigures(*previewOutcome_);
    // "found nothing" always comes from the check, even after a run.
    foundNothing_->setText(QString::number(figures.foundNothing));
    // After a run from here, the first two figures say what it did.
    if (const RunRecord* run = reportedRecord()) {
        cardsWillMatch_->setText(QString::number(run->totalMatched));
        newlyUnsuspended_->setText(QString::number(run->totalUnsuspended));
        cardsWillMatchCaption_->setText(QStringLiteral("cards matched"));
        newlyUnsuspendedCaption_->setText(QStringLiteral("unsuspended by this run"));
        return;
    }
    cardsWillMatch_->setText(QString::number(figures.cardsWillMatch));
    newlyUnsuspended_->setText(QString::number(figures.newlyUnsuspended));
    cardsWillMatchCaption_->setText(QStringLiteral("cards will match"));
    newlyUnsuspendedCaption_->setText(QStringLiteral("will be newly unsuspended"));
}

void CustomKeywordsView::refreshCheckNote() {
    // Edits made since the check take precedence: the note then only asks for a re-check, whatever
    // run is being reported.
    const bool changed = previewedText_ != engine_.customKeywordsText();
    checkNoteIcon_->setVisible(changed);
    if (changed) {
        checkNote_->setText(
            QStringLiteral("The list changed since this was checked -- re-check for accurate numbers."));
        theme::setTone(checkNote_, theme::Tone::orange);
        return;
    }
    if (const RunRecord* run = reportedRecord()) {
        // Only the local time of day is shown, in the locale's short format.
        const QString time = QLocale().toString(run->timestamp.toLocalTime().time(), QLocale::ShortFormat);
        // There are three outcomes. A run that CustomRunRow::changedNothing reports shows its
        // error in red. A run with an error that still changed something is described as stopped
        // part-way. A run without an error gives the count it unsuspended, noting whether it has
        // since been undone.
        if (CustomRunRow::changedNothing(*run)) {
            checkNote_->setText(QStringLiteral("The run at %1 stopped before changing anything in Anki: %2")
                                    .arg(time, run->error));
            theme::setTone(checkNote_, theme::Tone::red);
        } else if (!run->error.isEmpty()) {
            checkNote_->setText(
                QStringLiteral("The run at %1 stopped part-way: %2 -- Recent runs shows what it "
                               "changed.")
                    .arg(time, run->error));
            theme::setTone(checkNote_, theme::Tone::red);
        } else {
            checkNote_->setText(QStringLiteral("Unsuspended %1 card(s) in Anki at %2%3")
                                    .arg(run->totalUnsuspended)
                                    .arg(time, run->isUndone
                                                   ? QStringLiteral(", then undone.")
                                                   : QStringLiteral(" -- Recent runs can undo it.")));
            theme::setTone(checkNote_, theme::Tone::secondary);
        }
        return;
    }
    // Without edits or a reported run, the note only says the numbers come from a check.
    checkNote_->setText(QStringLiteral("Checked against your collection. Nothing has changed in Anki yet."));
    theme::setTone(checkNote_, theme::Tone::tertiary);
}

void CustomKeywordsView::refreshMatchQuality() {
    const MatchQualityCounts counts = countMatchQuality(engine_.customKeywordsText());
    matchQuality_->setVisible(counts.isShown());
    // Chips are rebuilt only when the counts differ from the stored ones. The second test forces a
    // build while no chip exists yet, even if the counts equal the stored defaults.
    if (counts == *quality_ && !qualityChips_->findChildren<QualityChip*>().isEmpty())
        return;
    *quality_ = counts;
    auto* chips = static_cast<QHBoxLayout*>(qualityChips_->layout());
    for (QualityChip* chip : qualityChips_->findChildren<QualityChip*>())
        delete chip;
    const std::tuple<int, QString, QColor> specs[] = {
        {counts.high, QStringLiteral("High confidence"), theme::green()},
        {counts.medium, QStringLiteral("Medium confidence"), theme::orange()},
        {counts.low, QStringLiteral("Low confidence"), theme::red()},
        {counts.textSearch, QStringLiteral("Text search"), theme::blue()},
    };
    // Inserting at rising indices keeps the chips in the order of specs, ahead of the trailing
    // stretch; a category with a count of zero gets no chip.
    int at = 0;
    for (const auto& [count, label, color] : specs)
        if (count > 0)
            chips->insertWidget(at++, new QualityChip(count, label, color));
}

void CustomKeywordsView::rebuildResultRows() {
    // The old rows go first. The pending queue is reset too, so a rebuild that lands mid-build
    // drops what was left of the previous queue.
    const bool retiring = retireResultRows();
    pendingRows_.clear();
    nextPendingRow_ = 0;
    // A missing or failed outcome builds no rows and leaves resultRows_ null.
    if (!previewOutcome_ || previewOutcome_->hasError())
        return;
    // Every new or changed outcome passes through here, so the figures are refreshed with it.
    refreshFigures();

    resultRows_ = new QWidget;
    resultRows_->setObjectName(QStringLiteral("searchRows"));
    auto* rows = new QVBoxLayout(resultRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(rowSpacing);
    // Grows to fit a slice before laying it out, rather than first squeezing
    // every row above it into the old height.
    rows->setSizeConstraint(QLayout::SetMinimumSize);
    bool first = true;
    // The queue holds one caption entry for each titled group, then that group's results. Captions
    // after the first group are spaced, and so is the first result of a later untitled group,
    // which gives a 10 px gap between groups. For groups A with two results, then an untitled
    // group with one result, only that last result is spaced.
    for (const LectureKeywordGroup& group : groupsByLecture(lectureOrder_, previewOutcome_->results)) {
        if (!group.title.isEmpty())
            pendingRows_.append({group.title, {}, !first});
        for (qsizetype i = 0; i < group.results.size(); ++i)
            pendingRows_.append({{}, group.results[i], !first && group.title.isEmpty() && i == 0});
        first = false;
    }
    resultRowsSlot_->addWidget(resultRows_);
    // Shown now, empty, so that each slice's showing and layout is paid for,
    // and timed, in its own turn.
    resultRows_->show();
    // Each rebuild starts again from the fixed first slice size.
    rowsPerSlice_ = firstRowsPerSlice;
    // Hiding a long list has used this turn's time; the first rows come next turn.
    if (retiring)
        rowBuilder_->start();
    else
        buildPendingRows();
}

// The old rows are hidden at once, which also moves the keyboard focus on as
// from any control that disappears, and as many as fit in the rest of a
// slice's time are freed straight away (all of a small list). The rest wait
// and go a slice per turn: freeing a thousand rows in one go would hold the
// window still.
bool CustomKeywordsView::retireResultRows() {
    if (!resultRows_)
        return false;
    // The container leaves the slot's layout at once, so a new one can take its place in the same
    // turn.
    resultRowsSlot_->removeWidget(resultRows_);
    QElapsedTimer spent;
    spent.start();
    resultRows_->hide();
    // The container's direct children are its slices, the only parts freed one at a time.
    const QList<QWidget*> slices = resultRows_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qsizetype freed = 0;
    // Slices are freed in order until the time budget is spent; if hiding used all of it, none are
    // freed now.
    while (freed < slices.size() && spent.nsecsElapsed() < sliceBudget.count())
        delete slices[freed++];
    // When every slice went, the container is deleted at once and the result is false. Otherwise
    // it waits in retiredRows_, the timer is started, and the result is true.
    if (freed == slices.size())
        delete resultRows_;
    else
        retiredRows_.append(resultRows_);
    resultRows_ = nullptr;
    if (freed == slices.size())
        return false;
    rowBuilder_->start();
    return true;
}

// New rows first; the old ones are out of sight and can wait.
void CustomKeywordsView::onRowTurn() {
    // Each turn does a single unit of work: a slice of new rows, or else one old slice, or an
    // emptied old container, freed.
    if (resultRows_ && nextPendingRow_ < pendingRows_.size()) {
        buildPendingRows();
    } else if (!retiredRows_.isEmpty()) {
        QWidget* retired = retiredRows_.first();
        const QList<QWidget*> slices = retired->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (slices.isEmpty())
            delete retiredRows_.takeFirst();
        else
            delete slices.first();
    }
    // The timer is started again while either queue still has work.
    if (!retiredRows_.isEmpty() || (resultRows_ && nextPendingRow_ < pendingRows_.size()))
        rowBuilder_->start(); // restarted after the work, so whatever waited meanwhile goes first
}

void CustomKeywordsView::buildPendingRows() {
    QElapsedTimer spent;
    spent.start();
    // The planned count is fixed before building, and the timing below is divided by it.
    const int count = rowsPerSlice_;
    // A slice is filled while it is hidden and joins the screen whole, so its
    // rows are polished, shown and laid out together instead of one by one.
    // Made inside the block it joins, each widget is polished once: a widget
    // that moves to another parent after its polish is polished all over.
    auto* slice = new QWidget(resultRows_);
    auto* rows = new QVBoxLayout(slice);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(rowSpacing);
    // The running state is read once, and each row in the slice starts greyed or enabled to match
    // it.
    const bool running = engine_.isRunning();
    for (int built = 0; built < count && nextPendingRow_ < pendingRows_.size(); ++built) {
        const PendingRow& next = pendingRows_.at(nextPendingRow_++);
        // A spaced entry gets a 10 px gap before it.
        if (next.spaced)
            rows->addSpacing(10);
        if (!next.caption.isEmpty()) {
            auto* caption = new QLabel(next.caption, slice);
            caption->setObjectName(QStringLiteral("lectureCaption"));
            theme::setTextStyle(caption, theme::TextStyle::caption);
            caption->setStyleSheet(QStringLiteral("font-weight: 700;"));
            rows->addWidget(caption);
            // A caption counts toward the slice's row count just as a search row does.
            continue;
        }
        // The row is created with the slice as its parent, as the comment above requires.
        auto* row = new AnalyzedKeywordRow(next.result, slice);
        row->setRunning(running);
        // Queued: removing rebuilds the rows, and the old ones are freed at
        // once, so this must not run inside the row's own click.
        connect(
            row, &AnalyzedKeywordRow::removeRequested, this,
            [this](const QString& search, bool byKeyboard) {
                // The list has no undo, so a key press that may have been a stray one asks first.
                if (byKeyboard && !confirm_(this, {QStringLiteral("Remove this search?"),
                                                   QStringLiteral("Remove \"%1\" from the searches text?")
                                                       .arg(searchDisplayLabel(search)),
                                                   QStringLiteral("Remove")}))
                    return;
                // A mouse click, or a confirmed key press, removes the search; this rebuilds the
                // rows and retires the slice that holds this row.
                removeSearch(search);
            },
            Qt::QueuedConnection);
        rows->addWidget(row);
    }
    // The slice and its rows are polished together while still hidden.
    slice->ensurePolished();
    // Laid out once at its place's width, not at a default size first.
    if (resultRows_->isVisible())
        slice->resize(resultRows_->width(), slice->sizeHint().height());
    resultRows_->layout()->addWidget(slice);
    slice->show();
    // The next slice is sized to the time this one took: rows cost more on a
    // slow or busy machine.
    const double perRow = double(spent.nsecsElapsed()) / std::max(count, 1);
    // Worked example: a slice of 12 that took 3 ms gives 250,000 ns a row, and 5 ms divided by
    // that is 20 rows, inside the range 8 to min(24, 100). Had it taken 1 ms, 60 would be capped
    // at 24, so a slice can at most double.
    rowsPerSlice_ = std::clamp(int(double(sliceBudget.count()) / std::max(perRow, 1.0)), minRowsPerSlice,
                               std::min(2 * count, maxRowsPerSlice));
    // When the queue runs out it is cleared, and the Tab order is rewired now that every row
    // exists.
    if (nextPendingRow_ >= pendingRows_.size()) {
        pendingRows_.clear();
        nextPendingRow_ = 0;
        refreshTabOrder();
    } else if (!rowBuilder_->isActive()) {
        rowBuilder_->start();
    }
}

void CustomKeywordsView::rebuildRecentRuns() {
    // Recent run rows are rebuilt in one go, unlike the result rows.
    retire(recentRows_);
    const QList<RunRecord> runs = recentCustomRuns(engine_.history());
    recentRunsCard_->setVisible(!runs.isEmpty());
    if (runs.isEmpty()) {
        // The Tab order is rewired even when the card hides, so it no longer reaches the rows just
        // removed.
        refreshTabOrder();
        return;
    }
    recentRows_ = new QWidget;
    recentRows_->setObjectName(QStringLiteral("recentRunRows"));
    auto* rows = new QVBoxLayout(recentRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    const bool running = engine_.isRunning();
    for (const RunRecord& record : runs) {
        auto* row = new CustomRunRow(record);
        row->setRunning(running);
        row->setUndoing(running && starter_ == Starter::undo && record.id == undoing_);
        // The row's request passes straight to startUndo with its id, its undo mode and whether a
        // key pressed it.
        connect(row, &CustomRunRow::undoRequested, this, &CustomKeywordsView::startUndo);
        rows->addWidget(row);
    }
    recentRowsSlot_->addWidget(recentRows_);
    refreshTabOrder();
}

// Rows are built after the controls below them; Tab should still move down
// the screen the way it reads.
void CustomKeywordsView::refreshTabOrder() {
    // The fixed controls come first, in reading order down the screen.
    setTabOrder(checkMatches_, tryAgain_);
    setTabOrder(tryAgain_, recheck_);
    QWidget* previous = recheck_;
    // Each result row is chained by its tool button. Rows still being built when this runs are
    // chained by the call made once the last slice is built.
    if (resultRows_)
        for (auto* row : resultRows_->findChildren<AnalyzedKeywordRow*>())
            previous = chainAfter(previous, row, row->findChild<QToolButton*>());
    // previous is the last result row's button, or recheck_ when there are no rows.
    QList<QWidget*> order = {previous, unsuspend_, editorToggle_, editor_};
    if (recentRows_)
        for (auto* row : recentRows_->findChildren<CustomRunRow*>(Qt::FindDirectChildrenOnly))
            for (QToolButton* button : row->findChildren<QToolButton*>())
                order.append(button);
    // Each consecutive pair is linked, so Tab runs from Unsuspend through the editor to each
    // recent-run button in turn.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

} // namespace quillon::ui
