/*
 * A first-run dialog that walks the user through four steps, each built as its own page by one of
 * the build functions and held in the stacked widget. The current step lives in step_ and changes
 * through setStep. The build and refresh functions work on the widget pointers declared below,
 * which stay null until their page is built. It holds the engine by reference and keeps its own
 * copy of the desktop services.
 */
#pragma once

#include "engine/RunEngine.h"
#include "ui/DesktopServices.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace quillon::ui {

// The first-run sheet over the main window: welcome and the terms, the
// add-on setup with a live connection check, deck and tags, and a tour.
class OnboardingSheet : public QDialog {
    Q_OBJECT
public:
    enum class Step { welcome, ankiConnect, deckAndTags, tour };
    // Must equal the number of Step values, which is four.
    static constexpr int stepCount = 4;
    static inline const QString addOnCode = QStringLiteral("2055492159");

    OnboardingSheet(RunEngine& engine, DesktopServices services, QWidget* parent = nullptr);

    Step step() const { return step_; }
    void setStep(Step step);
    bool justCopied() const { return justCopied_; }

private:
    QWidget* buildWelcome();
    QWidget* buildTermsBox();
    QWidget* buildAnkiConnectStep();
    QWidget* buildDeckAndTagsStep();
    QWidget* buildTourStep();
    void refreshTerms();
    void refreshConnection();
    void refreshCopyButton();
    void refreshDeck();

    // A reference, so the engine must outlive the sheet.
    RunEngine& engine_;
    DesktopServices services_;
    Step step_ = Step::welcome;
    bool justCopied_ = false;
    QStackedWidget* pages_ = nullptr;
    QList<QFrame*> progressBars_;
    QCheckBox* termsCheckBox_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* getStarted_ = nullptr;
    QPushButton* copy_ = nullptr;
    QFrame* connectionBox_ = nullptr;
    QLabel* connectionIcon_ = nullptr;
    QLabel* connectionText_ = nullptr;
    QLabel* connectionDiagnosis_ = nullptr;
    QPushButton* check_ = nullptr;
    QLineEdit* deckField_ = nullptr;
    QLabel* lastFetchMessage_ = nullptr;
    QCheckBox* subdecks_ = nullptr;
};

} // namespace quillon::ui
