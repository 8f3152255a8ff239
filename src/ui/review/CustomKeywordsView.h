#pragma once

#include "engine/MatchOutcome.h"
#include "engine/RunEngine.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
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

    explicit CustomKeywordsView(RunEngine& engine, QWidget* parent = nullptr);
    ~CustomKeywordsView() override;

    const std::optional<MatchOutcome>& previewOutcome() const { return previewOutcome_; }
    QString previewedText() const { return previewedText_; }
    Panel panel() const;

    bool isRawEditorShown() const { return showRawEditor_; }
    void setRawEditorShown(bool shown);

    // Check Matches, Try Again, Re-check and the automatic check.
    void startCheck();
    // A result row's remove button.
    void removeSearch(const QString& search);

    // For screenshots and tests: a check result without asking Anki.
    void setPreviewForTesting(std::optional<MatchOutcome> outcome, const QString& previewedText);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildUi();
    QWidget* buildReadyPanel();
    QWidget* buildErrorPanel();
    QWidget* buildResultsPanel();
    QWidget* buildRunBar();
    QWidget* buildEditorCard();
    QWidget* buildRecentRuns();

    void onEngineTextChanged();
    void onEditorEdited();
    void syncEditorFromEngine();
    void applyOutcome(MatchOutcome outcome, const QString& checkedText);

    void refreshPanels();
    void refreshRunning();
    void refreshCheckNote();
    void refreshMatchQuality();
    void rebuildResultRows();
    void rebuildRecentRuns();

    RunEngine& engine_;

    std::optional<MatchOutcome> previewOutcome_;
    QString previewedText_;
    bool showRawEditor_ = false;

    // Derived from the searches text.
    QStringList searchLines_;
    QStringList lectureOrder_;
    std::unique_ptr<MatchQualityCounts> quality_;

    // A check that finishes after the screen was left is dropped.
    quint64 generation_ = 0;
    bool leftSinceShown_ = false;
    bool syncingEditor_ = false;

    SectionCard* emptyCard_ = nullptr;
    SectionCard* readyPanel_ = nullptr;
    QLabel* readyHeadline_ = nullptr;
    ProgressButton* checkMatches_ = nullptr;
    SectionCard* errorPanel_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* tryAgain_ = nullptr;
    SectionCard* resultsPanel_ = nullptr;
    QLabel* cardsWillMatch_ = nullptr;
    QLabel* newlyUnsuspended_ = nullptr;
    QLabel* foundNothing_ = nullptr;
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
