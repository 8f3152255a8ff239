#include "ui/review/CustomKeywordsView.h"

#include "history/RunRecord.h"
#include "search/SearchesText.h"
#include "ui/ElidedLabel.h"
#include "ui/EmptyStateView.h"
#include "ui/Icons.h"
#include "ui/ProgressButton.h"
#include "ui/ScreenHeader.h"
#include "ui/SectionCard.h"
#include "ui/Theme.h"
#include "ui/review/AnalyzedKeywordRow.h"
#include "ui/review/CustomRunRow.h"
#include "ui/review/QualityChip.h"
#include "ui/review/ReviewModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon::ui {

namespace {

QLabel* textLabel(const QString& text, theme::TextStyle style, theme::Tone tone = theme::Tone::primary,
                  const QString& name = {}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    theme::setTextStyle(label, style);
    theme::setTone(label, tone);
    return label;
}

QLabel* iconLabel(const QString& image, int size, const QColor& color) {
    auto* label = new QLabel;
    label->setPixmap(iconPixmap(image, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Icon and bold text: the headings inside a card.
QHBoxLayout* headingRow(const QString& image, const QString& text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(7);
    row->addWidget(iconLabel(image, 15, theme::accent()));
    row->addWidget(textLabel(text, theme::TextStyle::headline));
    row->addStretch(1);
    return row;
}

// Replaces a rebuilt block; the old one may be inside its own signal handler.
void retire(QWidget*& widget) {
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    widget = nullptr;
}

} // namespace

CustomKeywordsView::CustomKeywordsView(RunEngine& engine, QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
    , quality_(std::make_unique<MatchQualityCounts>()) {
    setObjectName(QStringLiteral("customKeywordsView"));
    buildUi();

    connect(&engine_, &RunEngine::customKeywordsTextChanged, this, &CustomKeywordsView::onEngineTextChanged);
    connect(&engine_, &RunEngine::isRunningChanged, this, &CustomKeywordsView::refreshRunning);
    connect(&engine_, &RunEngine::statusMessageChanged, this,
            [this] { statusLine_->setText(engine_.statusMessage()); });
    connect(&engine_, &RunEngine::historyChanged, this, &CustomKeywordsView::rebuildRecentRuns);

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
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    // Fits beside the sidebar in the smallest window, so nothing scrolls sideways.
    content->setMinimumWidth(680);
    auto* column = new QVBoxLayout(content);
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
    connect(checkMatches_, &QPushButton::clicked, this, &CustomKeywordsView::startCheck);
    readyPanel_->body()->addWidget(checkMatches_, 0, Qt::AlignLeft);
    return readyPanel_;
}

QWidget* CustomKeywordsView::buildErrorPanel() {
    errorPanel_ = new SectionCard(18);
    errorPanel_->setObjectName(QStringLiteral("errorPanel"));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), 18, theme::orange()), 0,
                   Qt::AlignTop);
    errorText_ = textLabel({}, theme::TextStyle::callout, theme::Tone::orange, QStringLiteral("errorText"));
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(errorText_, 1);
    errorPanel_->body()->addLayout(row);
    tryAgain_ = new QPushButton(tintedIcon(QStringLiteral("arrow.clockwise"), theme::primaryText()),
                                QStringLiteral("Try Again"));
    tryAgain_->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain_->setIconSize(QSize(14, 14));
    tryAgain_->setCursor(Qt::PointingHandCursor);
    connect(tryAgain_, &QPushButton::clicked, this, &CustomKeywordsView::startCheck);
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
    auto addFigure = [&](QLabel*& value, const QString& name, const QString& caption, theme::Tone tone) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        value = textLabel(QStringLiteral("0"), theme::TextStyle::figure, tone, name);
        value->setWordWrap(false);
        column->addWidget(value);
        auto* captionLabel = textLabel(caption, theme::TextStyle::caption, theme::Tone::secondary);
        captionLabel->setWordWrap(false);
        column->addWidget(captionLabel);
        figures->addLayout(column);
    };
    addFigure(cardsWillMatch_, QStringLiteral("cardsWillMatchValue"), QStringLiteral("cards will match"),
              theme::Tone::accent);
    addFigure(newlyUnsuspended_, QStringLiteral("newlyUnsuspendedValue"),
              QStringLiteral("will be newly unsuspended"), theme::Tone::green);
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
    connect(recheck_, &QToolButton::clicked, this, &CustomKeywordsView::startCheck);
    heading->addWidget(recheck_);
    body->addLayout(heading);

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
    unsuspend_->setIcon(tintedIcon(QStringLiteral("play.fill"), Qt::white));
    unsuspend_->setIconSize(QSize(12, 12));
    unsuspend_->setCursor(Qt::PointingHandCursor);
    connect(unsuspend_, &QPushButton::clicked, this, [this] {
        if (!engine_.isRunning() && !searchLines_.isEmpty())
            engine_.startRun(this);
    });
    row->addWidget(unsuspend_);
    searchCount_ =
        textLabel({}, theme::TextStyle::callout, theme::Tone::secondary, QStringLiteral("searchCountLabel"));
    searchCount_->setWordWrap(false);
    row->addWidget(searchCount_);
    row->addStretch(1);
    runBar_->body()->addLayout(row);

    statusLine_ = new ElidedLabel;
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    QFont caption = statusLine_->font();
    caption.setPixelSize(11);
    statusLine_->setFont(caption);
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
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    editor_->setFont(mono);
    editor_->setTabChangesFocus(true);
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
    chips->addStretch(1);
    quality->addWidget(qualityChips_);
    quality->addWidget(
        textLabel(QStringLiteral("High confidence = exact tag match. Medium/low = partial match. Text "
                                 "search = no tag found, using phrase search instead."),
                  theme::TextStyle::caption, theme::Tone::secondary));
    body->addWidget(matchQuality_);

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
    if (searchLines_.isEmpty())
        return Panel::empty;
    if (!previewOutcome_)
        return Panel::ready;
    return previewOutcome_->hasError() ? Panel::error : Panel::results;
}

void CustomKeywordsView::setRawEditorShown(bool shown) {
    showRawEditor_ = shown;
    {
        const QSignalBlocker block(editorToggle_);
        editorToggle_->setChecked(shown);
    }
    editorToggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    editorBody_->setVisible(shown);
}

void CustomKeywordsView::startCheck() {
    if (searchLines_.isEmpty() || engine_.isRunning())
        return;
    const QString checkedText = engine_.customKeywordsText();
    const quint64 generation = generation_;
    engine_.startCheck(this, [this, checkedText, generation](MatchOutcome outcome) {
        if (generation == generation_)
            applyOutcome(std::move(outcome), checkedText);
    });
}

void CustomKeywordsView::removeSearch(const QString& search) {
    const QString newText = removeSearchLine(search, engine_.customKeywordsText());
    if (previewOutcome_)
        previewOutcome_ = withoutSearch(std::move(*previewOutcome_), search);
    // Set before the text changes, so the "list changed" note never flashes.
    previewedText_ = newText;
    rebuildResultRows();
    engine_.setCustomKeywordsText(newText);
    refreshPanels();
    refreshCheckNote();
}

void CustomKeywordsView::setPreviewForTesting(std::optional<MatchOutcome> outcome,
                                              const QString& previewedText) {
    ++generation_;
    previewOutcome_ = std::move(outcome);
    previewedText_ = previewedText;
    rebuildResultRows();
    refreshPanels();
    refreshCheckNote();
}

void CustomKeywordsView::applyOutcome(MatchOutcome outcome, const QString& checkedText) {
    previewOutcome_ = std::move(outcome);
    previewedText_ = checkedText;
    rebuildResultRows();
    refreshPanels();
    refreshCheckNote();
}

void CustomKeywordsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (leftSinceShown_) {
        leftSinceShown_ = false;
        previewOutcome_.reset();
        previewedText_.clear();
        rebuildResultRows();
        refreshPanels();
        refreshCheckNote();
    }
    // Searches derived on the Upload screen get counted as soon as they show up here.
    if (!previewOutcome_ && !searchLines_.isEmpty() && !engine_.isRunning())
        startCheck();
}

void CustomKeywordsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    leftSinceShown_ = true;
    ++generation_;
}

void CustomKeywordsView::onEngineTextChanged() {
    syncEditorFromEngine();
    const QString text = engine_.customKeywordsText();
    searchLines_ = searchLines(text);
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
    if (syncingEditor_)
        return;
    engine_.setCustomKeywordsText(editor_->toPlainText());
}

void CustomKeywordsView::syncEditorFromEngine() {
    const QString text = engine_.customKeywordsText();
    if (editor_->toPlainText() == text)
        return;
    const QScopedValueRollback guard(syncingEditor_, true);
    const int position = editor_->textCursor().position();
    const int scrollValue = editor_->verticalScrollBar()->value();
    editor_->setPlainText(text);
    QTextCursor cursor = editor_->textCursor();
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
    runBar_->setVisible(!searchLines_.isEmpty());

    readyHeadline_->setText(readyHeadline(searchLines_.size()));
    searchCount_->setText(searchCountText(searchLines_.size()));
    if (previewOutcome_)
        errorText_->setText(previewOutcome_->error);
}

void CustomKeywordsView::refreshRunning() {
    const bool running = engine_.isRunning();
    checkMatches_->setBusy(running);
    checkMatches_->setEnabled(!running);
    tryAgain_->setEnabled(!running);
    recheck_->setEnabled(!running);
    unsuspend_->setBusy(running);
    unsuspend_->setEnabled(!running && !searchLines_.isEmpty());
    if (resultRows_)
        for (auto* row : resultRows_->findChildren<AnalyzedKeywordRow*>())
            row->setRunning(running);
    if (recentRows_)
        for (auto* row : recentRows_->findChildren<CustomRunRow*>())
            row->setRunning(running);
}

void CustomKeywordsView::refreshCheckNote() {
    const bool changed = previewedText_ != engine_.customKeywordsText();
    checkNoteIcon_->setVisible(changed);
    if (changed) {
        checkNote_->setText(
            QStringLiteral("The list changed since this was checked -- re-check for accurate numbers."));
        theme::setTone(checkNote_, theme::Tone::orange);
    } else {
        checkNote_->setText(
            QStringLiteral("Checked against your collection. Nothing has changed in Anki yet."));
        theme::setTone(checkNote_, theme::Tone::tertiary);
    }
}

void CustomKeywordsView::refreshMatchQuality() {
    const MatchQualityCounts counts = countMatchQuality(engine_.customKeywordsText());
    matchQuality_->setVisible(counts.isShown());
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
    int at = 0;
    for (const auto& [count, label, color] : specs)
        if (count > 0)
            chips->insertWidget(at++, new QualityChip(count, label, color));
}

void CustomKeywordsView::rebuildResultRows() {
    retire(resultRows_);
    if (!previewOutcome_ || previewOutcome_->hasError())
        return;

    const ReviewFigures figures = reviewFigures(*previewOutcome_);
    cardsWillMatch_->setText(QString::number(figures.cardsWillMatch));
    newlyUnsuspended_->setText(QString::number(figures.newlyUnsuspended));
    foundNothing_->setText(QString::number(figures.foundNothing));

    resultRows_ = new QWidget;
    resultRows_->setObjectName(QStringLiteral("searchRows"));
    auto* rows = new QVBoxLayout(resultRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    const bool running = engine_.isRunning();
    bool first = true;
    for (const LectureKeywordGroup& group : groupsByLecture(lectureOrder_, previewOutcome_->results)) {
        if (!first)
            rows->addSpacing(10);
        first = false;
        if (!group.title.isEmpty()) {
            auto* caption = new QLabel(group.title);
            caption->setObjectName(QStringLiteral("lectureCaption"));
            theme::setTextStyle(caption, theme::TextStyle::caption);
            caption->setStyleSheet(QStringLiteral("font-weight: 700;"));
            rows->addWidget(caption);
        }
        for (const KeywordResult& kw : group.results) {
            auto* row = new AnalyzedKeywordRow(kw);
            row->setRunning(running);
            connect(row, &AnalyzedKeywordRow::removeRequested, this, &CustomKeywordsView::removeSearch);
            rows->addWidget(row);
        }
    }
    resultRowsSlot_->addWidget(resultRows_);
}

void CustomKeywordsView::rebuildRecentRuns() {
    retire(recentRows_);
    const QList<RunRecord> runs = recentCustomRuns(engine_.history());
    recentRunsCard_->setVisible(!runs.isEmpty());
    if (runs.isEmpty())
        return;
    recentRows_ = new QWidget;
    recentRows_->setObjectName(QStringLiteral("recentRunRows"));
    auto* rows = new QVBoxLayout(recentRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    const bool running = engine_.isRunning();
    for (const RunRecord& record : runs) {
        auto* row = new CustomRunRow(record);
        row->setRunning(running);
        connect(row, &CustomRunRow::undoRequested, this,
                [this](const QUuid& id, UndoMode mode) { engine_.startUndo(id, mode, this); });
        rows->addWidget(row);
    }
    recentRowsSlot_->addWidget(recentRows_);
}

} // namespace quillon::ui
