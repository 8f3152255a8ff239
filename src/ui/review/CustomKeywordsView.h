#pragma once

#include "engine/MatchOutcome.h"
#include "engine/RunEngine.h"

#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace quillon::ui {

class ElidedLabel;
class EmptyStateView;
class ProgressButton;
class SectionCard;
struct MatchQualityCounts;

// Review & Run: the searches text is checked against the collection without
// changing anything, trimmed, and run; recent runs from here can be undone.
// The screen keeps only the last check's outcome and the text it ran on.
class CustomKeywordsView : public QWidget {
    Q_OBJECT
public:
    enum class Panel { empty, ready, error, results };
    // The control that started the work under way; only it shows progress.
    enum class Starter { none, checkMatches, tryAgain, recheck, unsuspend, undo };

    // Asked before an Anki-changing action that came from a key press, which a
    // stray key could have set off. True: go ahead.
    struct Confirmation {
        QString title;
        QString text;
        QString confirmLabel;
    };
    using Confirm = std::function<bool(QWidget* parent, const Confirmation&)>;

    explicit CustomKeywordsView(RunEngine& engine, QWidget* parent = nullptr);
    ~CustomKeywordsView() override;

    const std::optional<MatchOutcome>& previewOutcome() const { return previewOutcome_; }
    QString previewedText() const { return previewedText_; }
    Panel panel() const;
    Starter starter() const { return starter_; }

    bool isRawEditorShown() const { return showRawEditor_; }
    void setRawEditorShown(bool shown);

    // Check Matches, Try Again, Re-check and the automatic check.
    void startCheck();
    // The check shortcut: whichever check button the screen shows.
    void requestCheck();
    // The Unsuspend button; asks first when confirmFirst.
    void startUnsuspend(bool confirmFirst);
    // A result row's remove button.
    void removeSearch(const QString& search);

    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    // The run started from here that the results panel reports on, if any.
    std::optional<QUuid> reportedRun() const { return reportedRun_; }

    // For screenshots and tests: a check result without asking Anki.
    void setPreviewForTesting(std::optional<MatchOutcome> outcome, const QString& previewedText);
    // True once every result row has been built and the rows they replaced
    // have been freed (large lists are built and freed in slices).
    bool resultRowsComplete() const { return pendingRows_.isEmpty() && retiredRows_.isEmpty(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PendingRow {
        QString caption; // a lecture heading, or empty for a result row
        KeywordResult result;
        bool spaced = false;
    };

    void buildUi();
    QWidget* buildReadyPanel();
    QWidget* buildErrorPanel();
    QWidget* buildResultsPanel();
    QWidget* buildRunBar();
    QWidget* buildEditorCard();
    QWidget* buildRecentRuns();

    void startCheckFrom(Starter starter);
    void startUndo(const QUuid& id, UndoMode mode, bool byKeyboard);
    void onEngineTextChanged();
    void onEditorEdited();
    void syncEditorFromEngine();
    void applyOutcome(MatchOutcome outcome, const QString& checkedText);
    void onRunFinished(const QUuid& previousNewest);
    void onMatchProgress(int done, int total);

    void refreshPanels();
    void refreshRunning();
    void refreshProgress();
    void refreshCheckNote();
    void refreshFigures();
    void refreshMatchQuality();
    void rebuildResultRows();
    void buildPendingRows();
    bool retireResultRows(); // true: some old rows wait to be freed
    void onRowTurn();
    void rebuildRecentRuns();
    void refreshTabOrder();
    const RunRecord* reportedRecord() const;

    RunEngine& engine_;
    Confirm confirm_;

    std::optional<MatchOutcome> previewOutcome_;
    QString previewedText_;
    bool showRawEditor_ = false;

    // Derived from the searches text.
    QStringList searchLines_;
    QStringList lectureOrder_;
    std::unique_ptr<MatchQualityCounts> quality_;

    // Bumped whenever a check's answer must no longer land.
    quint64 generation_ = 0;
    bool checkInFlight_ = false;
    bool leftSinceShown_ = false;
    bool keepOnReturn_ = false;
    bool syncingEditor_ = false;
    Starter starter_ = Starter::none;
    QUuid undoing_;
    QString progress_;
    std::optional<QUuid> reportedRun_;

    QList<PendingRow> pendingRows_;
    qsizetype nextPendingRow_ = 0;
    int rowsPerSlice_ = 0;
    QList<QWidget*> retiredRows_; // hidden blocks of replaced rows, freed a slice per turn
    QTimer* rowBuilder_ = nullptr;

    SectionCard* emptyCard_ = nullptr;
    SectionCard* readyPanel_ = nullptr;
    QLabel* readyHeadline_ = nullptr;
    ProgressButton* checkMatches_ = nullptr;
    SectionCard* errorPanel_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    ProgressButton* tryAgain_ = nullptr;
    SectionCard* resultsPanel_ = nullptr;
    QLabel* cardsWillMatch_ = nullptr;
    QLabel* newlyUnsuspended_ = nullptr;
    QLabel* foundNothing_ = nullptr;
    QLabel* cardsWillMatchCaption_ = nullptr;
    QLabel* newlyUnsuspendedCaption_ = nullptr;
    QLabel* checkNoteIcon_ = nullptr;
    QLabel* checkNote_ = nullptr;
    QToolButton* recheck_ = nullptr;
    QVBoxLayout* resultRowsSlot_ = nullptr;
    QWidget* resultRows_ = nullptr;
    SectionCard* runBar_ = nullptr;
    ProgressButton* unsuspend_ = nullptr;
    QLabel* searchCount_ = nullptr;
    ElidedLabel* statusLine_ = nullptr;
    QToolButton* editorToggle_ = nullptr;
    QWidget* editorBody_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QWidget* matchQuality_ = nullptr;
    QWidget* qualityChips_ = nullptr;
    SectionCard* recentRunsCard_ = nullptr;
    QVBoxLayout* recentRowsSlot_ = nullptr;
    QWidget* recentRows_ = nullptr;
};

} // namespace quillon::ui
