/*
 * Tests CustomKeywordsView, the review screen for the engine's custom keyword text, against a
 * simulated collection server. The fixture builds a RunEngine on first use and the view from it
 * after that, so a test can seed the history file before either exists. The view edits the
 * engine's text and starts checks (searches previewed without changing anything), runs and undos
 * through the engine, mirroring its busy state. Tests either wait on real checks and count the
 * actions the server received, or inject an outcome with setPreviewForTesting to test the display
 * alone. Widgets are found by object name, so those names are what these tests rely on.
 */
#include "ui/review/CustomKeywordsView.h"
#include "UiTestSupport.h"
#include "engine/RunEngine.h"
#include "history/HistoryStore.h"
#include "ui/EmptyStateView.h"
#include "ui/ProgressButton.h"
#include "ui/review/AnalyzedKeywordRow.h"
#include "ui/review/CustomRunRow.h"
#include "ui/review/QualityChip.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

using namespace std::chrono_literals;
using testing::outcomeOf;
using testing::row;
using Panel = CustomKeywordsView::Panel;

// The three searches expected, in this order, as result rows for the two-lecture text; rows are
// looked up by these exact strings.
const QString heartFailure =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Cardio::Heart_Failure");
const QString valves = QStringLiteral("deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Cardio::Valves");
const QString aki = QStringLiteral("deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Renal::AKI");

class ReviewTest : public ::testing::Test {
protected:
    // The server must be listening before the engine is configured with its URL.
    void SetUp() override { ASSERT_TRUE(server.listen()) << server.errorString().toStdString(); }

    // The engine is made on first use, so a test can seed the history file first.
    RunEngine& engine() {
        // waitForHistory lets the saved history finish loading before anything reads it, so run
        // rows built from history are there when the view is made.
        if (!engine_) {
            engine_ = std::make_unique<RunEngine>(testing::engineConfig(dir, server.url()));
            engine_->waitForHistory();
        }
        return *engine_;
    }
    CustomKeywordsView& view() {
        // Building the view calls engine(), so the first call to view() also starts the engine.
        if (!view_) {
            view_ = std::make_unique<CustomKeywordsView>(engine());
            view_->resize(900, 900);
        }
        return *view_;
    }
    void seedHistory(const QList<RunRecord>& history) {
        // An engine that already exists has loaded its history, so seeding after that point would
        // not be seen.
        ASSERT_FALSE(engine_) << "seed before the engine starts";
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        ASSERT_TRUE(HistoryStore::save(dir.path() + QStringLiteral("/data/history.json"), history));
    }

    // A missing name records a non-fatal failure and returns nullptr.
    template <typename T = QWidget> T* child(const char* name) {
        T* found = view().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }

    QList<AnalyzedKeywordRow*> resultRows() { return view().findChildren<AnalyzedKeywordRow*>(); }
    AnalyzedKeywordRow* resultRow(const QString& keyword) {
        for (AnalyzedKeywordRow* r : resultRows())
            if (r->result().keyword == keyword)
                return r;
        return nullptr;
    }
    QList<CustomRunRow*> runRows() { return view().findChildren<CustomRunRow*>(); }

    // A check counts as finished once the engine is idle and the view holds an outcome; gives up
    // after 15 seconds.
    bool waitForCheck() {
        return QTest::qWaitFor([&] { return !engine().isRunning() && view().previewOutcome().has_value(); },
                               15000);
    }
    bool waitIdle() {
        return QTest::qWaitFor([&] { return !engine().isRunning(); }, 15000);
    }
    // Number of requests of that action the server has received, used to prove whether a step
    // asked the collection or not.
    int sent(const QString& action) { return int(server.askedActions().count(action)); }

    QTemporaryDir dir;
    ankisim::Server server{testing::smallCollection()};

private:
    std::unique_ptr<RunEngine> engine_;
    std::unique_ptr<CustomKeywordsView> view_; // goes before the engine
};

// Comment-only and blank lines are no searches, so the view shows its empty card and sends no
// findCards at all.
TEST_F(ReviewTest, OnlyCommentsShowTheEmptyStateAndCheckNothing) {
    engine().setCustomKeywordsText(QStringLiteral("# --- Heart Failure ---\n# just a note\n\n"));
    view().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view().panel(), Panel::empty);
    EXPECT_TRUE(child("emptyCard")->isVisible());
    EXPECT_EQ(child<EmptyStateView>("emptyState")->title(), QStringLiteral("Nothing to review yet"));
    EXPECT_FALSE(child("runBar")->isVisible());
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(sent(QStringLiteral("findCards")), 0);
}

// Comment lines and blank lines are not counted, a quoted phrase is, and the wording switches
// between singular and plural.
TEST_F(ReviewTest, HeadlineAndRunBarCountSearchesInTheRightNumber) {
    const struct {
        const char* text;
        const char* headline;
        const char* count;
    } cases[] = {
        {"# note\ntag:a\n", "1 search ready", "1 search"},
        {"tag:a\n\n\"renal failure\"\n", "2 searches ready", "2 searches"},
    };
    // The same view is reused for both cases, so each text replaces the previous one.
    for (const auto& c : cases) {
        engine().setCustomKeywordsText(QString::fromUtf8(c.text));
        EXPECT_EQ(view().panel(), Panel::ready);
        EXPECT_EQ(text("readyHeadline"), QString::fromUtf8(c.headline));
        EXPECT_EQ(text("searchCountLabel"), QString::fromUtf8(c.count));
    }
}

// Only showing the view, with no click, starts the check.
TEST_F(ReviewTest, CheckOnAppearanceFillsTheResultsGroupedByLecture) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    ASSERT_EQ(view().panel(), Panel::results);

    QStringList captions;
    for (QLabel* caption : view().findChildren<QLabel*>(QStringLiteral("lectureCaption")))
        captions.append(caption->text());
    // Captions come from the lecture headings in the text, in text order.
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Heart Failure"), QStringLiteral("Acute Kidney Injury")}));

    QStringList keywords;
    for (AnalyzedKeywordRow* r : resultRows())
        keywords.append(r->result().keyword);
    EXPECT_EQ(keywords, (QStringList{heartFailure, valves, aki}));
    EXPECT_EQ(resultRow(valves)->findChild<QLabel*>(QStringLiteral("countLabel"))->text(),
              QStringLiteral("6"));

    // 20 cards, every other one suspended.
    EXPECT_EQ(text("cardsWillMatchValue"), QStringLiteral("20"));
    // Half of the 20 matched cards are suspended, so 10 would be unsuspended.
    EXPECT_EQ(text("newlyUnsuspendedValue"), QStringLiteral("10"));
    EXPECT_EQ(text("foundNothingValue"), QStringLiteral("0"));
    EXPECT_EQ(text("checkNote"),
              QStringLiteral("Checked against your collection. Nothing has changed in Anki yet."));
    // The view remembers exactly which text was checked, which is what later edits are compared
    // with.
    EXPECT_EQ(view().previewedText(), testing::twoLectureSearches());
    EXPECT_EQ(sent(QStringLiteral("unsuspend")), 0) << "a check changes nothing";
}

TEST_F(ReviewTest, BroadSearchesAreFlaggedFromTwoHundredFiftyAndEmptyOnesSayNone) {
    engine().setCustomKeywordsText(QStringLiteral("tag:a\ntag:b\ntag:c\n"));
    QList<qint64> many;
    for (qint64 id = 1; id <= 250; ++id)
        many.append(id);
    // The injected outcome sends nothing to the server; the second argument is the text the
    // outcome belongs to.
    view().setPreviewForTesting(
        outcomeOf({{row("tag:a", 249), many.mid(0, 249)}, {row("tag:b", 250), many}, {row("tag:c", 0), {}}}),
        engine().customKeywordsText());
    ASSERT_EQ(view().panel(), Panel::results);

    const struct {
        const char* keyword;
        const char* count;
        const char* tone;
        bool warning;
    } cases[] = {
        {"tag:a", "249", "secondary", false},
        {"tag:b", "250", "red", true},
        {"tag:c", "none", "orange", false},
    };
    // 249 matches stay plain, 250 is flagged broad in red with a tooltip, and 0 reads "none" in
    // orange.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        AnalyzedKeywordRow* r = resultRow(QString::fromUtf8(c.keyword));
        ASSERT_NE(r, nullptr);
        auto* count = r->findChild<QLabel*>(QStringLiteral("countLabel"));
        EXPECT_EQ(count->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(count->property("tone").toString(), QString::fromUtf8(c.tone));
        EXPECT_EQ(r->property("broad").toBool(), c.warning);
        auto* warning = r->findChild<QLabel*>(QStringLiteral("broadWarning"));
        EXPECT_EQ(warning != nullptr, c.warning);
        if (warning) {
            EXPECT_EQ(warning->toolTip(),
                      QStringLiteral("This one search matches 250 cards -- broad enough that it may "
                                     "be pulling in a whole topic this lecture only partly covered."));
        }
    }
    // Only tag:c found nothing.
    EXPECT_EQ(text("foundNothingValue"), QStringLiteral("1"));
}

TEST_F(ReviewTest, CardsFoundByTwoSearchesCountOnce) {
    engine().setCustomKeywordsText(QStringLiteral("tag:a\ntag:b\n"));
    // The union of {1, 2, 3} and {2, 3, 4} is four cards, not six; the expected 2 equals the size
    // of the second list given to outcomeOf, {1, 4}.
    view().setPreviewForTesting(
        outcomeOf({{row("tag:a", 3), {1, 2, 3}}, {row("tag:b", 3), {2, 3, 4}}}, {1, 4}),
        engine().customKeywordsText());
    EXPECT_EQ(text("cardsWillMatchValue"), QStringLiteral("4"));
    EXPECT_EQ(text("newlyUnsuspendedValue"), QStringLiteral("2"));
}

TEST_F(ReviewTest, EditingAfterACheckShowsTheListChangedNote) {
    const QString checked = QStringLiteral("tag:a\n");
    engine().setCustomKeywordsText(checked);
    view().setPreviewForTesting(outcomeOf({{row("tag:a", 1), {1}}}), checked);
    // The raw editor is shown so its text can be typed into.
    view().setRawEditorShown(true);
    view().show();
    EXPECT_FALSE(child("checkNoteIcon")->isVisible());

    auto* editor = child<QPlainTextEdit>("rawEditor");
    editor->moveCursor(QTextCursor::End);
    QSignalSpy stored(&engine(), &RunEngine::customKeywordsTextChanged);
    QTest::keyClicks(editor, QStringLiteral("tag:b"));
    // Five characters typed, one store per keystroke.
    EXPECT_EQ(stored.count(), 5) << "every keystroke is stored";
    EXPECT_EQ(engine().customKeywordsText(), QStringLiteral("tag:a\ntag:b"));
    // The stored text now differs from the checked text, so the note turns orange and its icon
    // appears.
    EXPECT_EQ(text("checkNote"),
              QStringLiteral("The list changed since this was checked -- re-check for accurate numbers."));
    EXPECT_EQ(child("checkNote")->property("tone").toString(), QStringLiteral("orange"));
    EXPECT_TRUE(child("checkNoteIcon")->isVisible());
}

// Removing a row edits the text and trims the existing outcome locally, with no new findCards
// request.
TEST_F(ReviewTest, RemovingARowTrimsTheCheckWithoutAskingAnkiAgain) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    const int findsBefore = sent(QStringLiteral("findCards"));

    QTest::mouseClick(resultRow(valves)->findChild<QToolButton*>(QStringLiteral("removeButton")),
                      Qt::LeftButton);
    QCoreApplication::processEvents();

    const QString remaining = engine().customKeywordsText();
    EXPECT_FALSE(remaining.contains(valves));
    EXPECT_FALSE(remaining.contains(QStringLiteral("75%"))) << "its confidence note goes with it";
    EXPECT_TRUE(remaining.contains(QStringLiteral("# --- Heart Failure ---")));
    EXPECT_EQ(resultRows().size(), 2);
    EXPECT_EQ(resultRow(valves), nullptr);
    // Dropping the valves search's 6 cards takes 20 matches to 14 and the newly unsuspended count
    // from 10 to 7.
    EXPECT_EQ(text("cardsWillMatchValue"), QStringLiteral("14"));
    EXPECT_EQ(text("newlyUnsuspendedValue"), QStringLiteral("7"));
    EXPECT_EQ(text("checkNote"),
              QStringLiteral("Checked against your collection. Nothing has changed in Anki yet."));
    // The remembered checked text moves to the trimmed text, so the note still says the numbers
    // are current.
    EXPECT_EQ(view().previewedText(), remaining);
    EXPECT_EQ(text("searchCountLabel"), QStringLiteral("2 searches"));
    EXPECT_EQ(sent(QStringLiteral("findCards")), findsBefore);
}

// A change made outside the editor must reach it, must not be written back, and must not move the
// cursor.
TEST_F(ReviewTest, EditorFollowsOutsideChangesWithoutEchoingThemOrLosingTheCursor) {
    engine().setCustomKeywordsText(QStringLiteral("tag:a\n"));
    view().setRawEditorShown(true);
    auto* editor = child<QPlainTextEdit>("rawEditor");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("tag:a\n"));

    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(3);
    editor->setTextCursor(cursor);
    QSignalSpy stored(&engine(), &RunEngine::customKeywordsTextChanged);
    engine().setCustomKeywordsText(QStringLiteral("tag:a\ntag:b\n"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("tag:a\ntag:b\n"));
    // Position 3 still exists in the longer text, so it is kept as it was.
    EXPECT_EQ(editor->textCursor().position(), 3);
    // One signal, from setCustomKeywordsText itself; a second one would mean the editor stored the
    // text again.
    EXPECT_EQ(stored.count(), 1) << "the editor must not write the text back";

    // A shorter text keeps the cursor inside it.
    cursor.setPosition(12);
    editor->setTextCursor(cursor);
    engine().setCustomKeywordsText(QStringLiteral("x"));
    // Position 12 is past the end of "x", so the cursor ends at its length, 1.
    EXPECT_EQ(editor->textCursor().position(), 1);
}

TEST_F(ReviewTest, StartControlsAreDisabledWhileTheEngineRuns) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    // This first run leaves one history entry, so a run row with an undo button exists for the
    // checks below.
    engine().startRun();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine().isRunning() && engine().history().size() == 1; }, 15000));
    view().setPreviewForTesting(outcomeOf({{row(heartFailure, 10), {100}}, {row(aki, 4), {300}}}),
                                engine().customKeywordsText());
    view().show();

    auto controls = [&] {
        QList<QWidget*> all = {child("checkMatchesButton"), child("tryAgainButton"), child("recheckButton"),
                               child("unsuspendButton")};
        for (auto* r : resultRows())
            all.append(r->findChild<QToolButton*>(QStringLiteral("removeButton")));
        for (auto* r : runRows())
            all.append(r->findChild<QToolButton*>(QStringLiteral("undoButton")));
        return all;
    };
    // Four buttons, a remove button on each of the two result rows, and one undo button on the run
    // row.
    ASSERT_EQ(controls().size(), 4 + 2 + 1);
    for (QWidget* control : controls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    // Latency keeps the next run going long enough to look at the controls while it runs.
    server.setLatency(200ms);
    engine().startRun();
    ASSERT_TRUE(engine().isRunning());
    for (QWidget* control : controls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Started elsewhere (the command line, another screen): no button here claims it.
    EXPECT_FALSE(child<ProgressButton>("unsuspendButton")->isBusy());
    EXPECT_FALSE(child<ProgressButton>("checkMatchesButton")->isBusy());

    ASSERT_TRUE(waitIdle());
    for (QWidget* control : controls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    // Started here: only the button that started it shows progress, with words.
    QTest::mouseClick(child("unsuspendButton"), Qt::LeftButton);
    ASSERT_TRUE(engine().isRunning());
    auto* unsuspend = child<ProgressButton>("unsuspendButton");
    EXPECT_TRUE(unsuspend->isBusy());
    // Unlike the others, the button that started the run stays enabled.
    EXPECT_TRUE(unsuspend->isEnabled()) << "it keeps the keyboard focus";
    EXPECT_FALSE(unsuspend->busyLabel().isEmpty());
    EXPECT_FALSE(child<ProgressButton>("checkMatchesButton")->isBusy());
    for (QWidget* control : controls()) {
        if (control != unsuspend) {
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        }
    }
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(unsuspend->isBusy());
}

// While another operation runs, opening the screen starts no check, and none starts once it ends;
// only Check Matches starts one.
TEST_F(ReviewTest, OpeningWhileAnotherOperationRunsWaitsForCheckMatches) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    server.setLatency(100ms);
    engine().startRun();
    ASSERT_TRUE(engine().isRunning());
    view().show();
    EXPECT_EQ(view().panel(), Panel::ready);
    ASSERT_TRUE(waitIdle());
    // Latency back to 0 so the check started by the click ends quickly.
    server.setLatency(0ms);
    EXPECT_EQ(view().panel(), Panel::ready) << "no check starts by itself afterwards";

    QTest::mouseClick(child("checkMatchesButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(view().panel(), Panel::results);
}

TEST_F(ReviewTest, LeavingAndComingBackChecksAfresh) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    const int finds = sent(QStringLiteral("findCards"));
    ASSERT_GT(finds, 0);

    // Hiding and showing again counts as a new appearance, so a second check sends as many
    // findCards as the first.
    view().hide();
    view().show();
    EXPECT_TRUE(engine().isRunning()) << "a new check starts on appearance";
    EXPECT_EQ(view().panel(), Panel::ready);
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(sent(QStringLiteral("findCards")), 2 * finds);
}

TEST_F(ReviewTest, FailedCheckShowsTheErrorAndTryAgainRepeatsIt) {
    // Every findCards request fails with this message until clearFaults.
    server.failAction(QStringLiteral("findCards"), QStringLiteral("collection is not available"));
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    ASSERT_EQ(view().panel(), Panel::error);
    // The error shown is the outcome's own error text.
    EXPECT_EQ(text("errorText"), view().previewOutcome()->error);
    EXPECT_TRUE(text("errorText").contains(QStringLiteral("collection is not available")));

    server.clearFaults();
    QTest::mouseClick(child("tryAgainButton"), Qt::LeftButton);
    // Try Again repeats the check, and with the fault cleared it ends in results.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view().panel() == Panel::results && !engine().isRunning(); }, 15000));
}

TEST_F(ReviewTest, MatchQualityChipsFollowTheText) {
    // Four searches: three tag searches, two of them under confidence notes, and one quoted phrase
    // counted as a text search.
    view().setRawEditorShown(true);
    engine().setCustomKeywordsText(
        QStringLiteral("# Confidence: 75% match\ntag:a\n# Confidence: 90% match\ntag:b\n"
                       "tag:c\n\"renal failure\"\n"));
    auto chips = [&] {
        QStringList shown;
        for (QualityChip* chip : view().findChildren<QualityChip*>())
            shown.append(QStringLiteral("%1 %2").arg(chip->count()).arg(chip->label()));
        return shown;
    };
    EXPECT_TRUE(child("matchQuality")->isVisibleTo(&view()));
    EXPECT_EQ(chips(), (QStringList{QStringLiteral("2 High confidence"),
                                    QStringLiteral("1 Medium confidence"), QStringLiteral("1 Text search")}));

    // With only a text search left, the match quality group is hidden.
    engine().setCustomKeywordsText(QStringLiteral("\"renal failure\"\n"));
    EXPECT_FALSE(child("matchQuality")->isVisibleTo(&view()));
}

TEST_F(ReviewTest, RecentRunsShowTheEightNewestRunsFromThisScreen) {
    const QDateTime base(QDate(2026, 7, 1), QTime(8, 30));
    QList<RunRecord> history;
    // Prepending makes the list newest first: custom runs one to ten days after base, then a newer
    // run from another source on top.
    for (int day = 1; day <= 10; ++day)
        history.prepend(testing::record(RunEngine::customKeywordsSource, base.addDays(day)));
    history.prepend(testing::record(QStringLiteral("Cardio.pptx"), base.addDays(40)));
    history[1].newlyUnsuspendedCardIDs.clear(); // the newest custom run changed nothing
    // history[1] is the newest custom run, history[2] the one from the day before, and history[3]
    // the day before that.
    history[2].isUndone = true;
    history[3].error = QStringLiteral("Could not reach AnkiConnect -- is Anki open?");
    seedHistory(history);

    const QList<CustomRunRow*> rows = runRows();
    // Ten custom runs exist but only the eight newest are shown, and the run from the other source
    // is left out.
    ASSERT_EQ(rows.size(), 8);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->record().timestamp, base.addDays(10 - i));

    auto* newest = rows[0]->findChild<QToolButton*>(QStringLiteral("undoButton"));
    ASSERT_NE(newest, nullptr);
    auto* onlyNewly = newest->menu()->findChild<QAction*>(QStringLiteral("undoNewlyAction"));
    auto* allMatched = newest->menu()->findChild<QAction*>(QStringLiteral("undoAllAction"));
    // With no newly unsuspended cards, that undo choice shows 0 and is disabled; "All matched"
    // stays available.
    EXPECT_EQ(onlyNewly->text(), QStringLiteral("Newly unsuspended only (0)"));
    EXPECT_FALSE(onlyNewly->isEnabled());
    EXPECT_EQ(allMatched->text(), QStringLiteral("All matched (3)"));
    EXPECT_TRUE(allMatched->isEnabled());

    // An undone run offers no undo and shows a label instead.
    EXPECT_EQ(rows[1]->findChild<QToolButton*>(QStringLiteral("undoButton")), nullptr);
    EXPECT_NE(rows[1]->findChild<QWidget*>(QStringLiteral("undoneLabel")), nullptr);
    auto* failed = rows[2]->findChild<QLabel*>(QStringLiteral("runSummaryLabel"));
    EXPECT_EQ(failed->text(), QStringLiteral("Could not reach AnkiConnect -- is Anki open?"));
    // A failed run shows its error in red in place of the counts.
    EXPECT_EQ(failed->property("tone").toString(), QStringLiteral("red"));
    EXPECT_EQ(rows[3]->findChild<QLabel*>(QStringLiteral("runSummaryLabel"))->text(),
              QStringLiteral("3 matched · 1 newly unsuspended"));
}

TEST_F(ReviewTest, UnsuspendRunsTheSearchesAndTheRunCanBeUndone) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    EXPECT_FALSE(child("recentRuns")->isVisible());
    // Card 100 starts suspended, so the run and the undo can both be seen on it.
    ASSERT_TRUE(server.collection().isSuspended(100));

    QTest::mouseClick(child("unsuspendButton"), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine().isRunning() && engine().history().size() == 1; }, 15000));
    EXPECT_FALSE(server.collection().isSuspended(100));
    EXPECT_EQ(view().panel(), Panel::results) << "the check stays on screen";
    EXPECT_TRUE(child("recentRuns")->isVisible());
    ASSERT_EQ(runRows().size(), 1);
    // Matches the checked numbers: 20 matched, 10 of them newly unsuspended.
    EXPECT_EQ(runRows()[0]->findChild<QLabel*>(QStringLiteral("runSummaryLabel"))->text(),
              QStringLiteral("20 matched · 10 newly unsuspended"));

    auto* undo = runRows()[0]->findChild<QToolButton*>(QStringLiteral("undoButton"));
    // Undoing only the newly unsuspended cards suspends card 100 again.
    undo->menu()->findChild<QAction*>(QStringLiteral("undoNewlyAction"))->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine().isRunning() && engine().history().first().isUndone; }, 15000));
    EXPECT_TRUE(server.collection().isSuspended(100));
    ASSERT_EQ(runRows().size(), 1);
    EXPECT_NE(runRows()[0]->findChild<QWidget*>(QStringLiteral("undoneLabel")), nullptr);
}

// What the screen says must still be true: after a run, after edits, after an
// error, and after leaving while a check was under way.

TEST_F(ReviewTest, AfterARunTheResultsSayWhatTheRunDid) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(text("checkNote"),
              QStringLiteral("Checked against your collection. Nothing has changed in Anki yet."));

    QTest::mouseClick(child("unsuspendButton"), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine().isRunning() && view().reportedRun().has_value(); }, 15000));
    // reportedRun holds the id of the run the results now describe.
    EXPECT_EQ(*view().reportedRun(), engine().history().first().id);
    EXPECT_TRUE(text("checkNote").startsWith(QStringLiteral("Unsuspended 10 card(s) in Anki at ")))
        << text("checkNote").toStdString();
    EXPECT_FALSE(text("checkNote").contains(QStringLiteral("Nothing has changed")));
    EXPECT_EQ(text("newlyUnsuspendedCaption"), QStringLiteral("unsuspended by this run"));
    EXPECT_EQ(text("newlyUnsuspendedValue"), QStringLiteral("10"));
    EXPECT_EQ(text("cardsWillMatchCaption"), QStringLiteral("cards matched"));

    // Undoing it keeps the note true.
    engine().startUndo(engine().history().first().id, UndoMode::newlyUnsuspended);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine().isRunning() && engine().history().first().isUndone; }, 15000));
    EXPECT_TRUE(text("checkNote").endsWith(QStringLiteral(", then undone.")))
        << text("checkNote").toStdString();

    // A new check reports on the collection again.
    QTest::mouseClick(child("recheckButton"), Qt::LeftButton);
    // A fresh check clears the reported run, and the captions go back to describing what a run
    // would do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine().isRunning() && !view().reportedRun(); }, 15000));
    EXPECT_EQ(text("newlyUnsuspendedCaption"), QStringLiteral("will be newly unsuspended"));
}

TEST_F(ReviewTest, ARunThatFailedBeforeUnsuspendingSaysNothingChangedAndOffersNoUndo) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    // The fault is set after the check, so only the run's findCards fail.
    server.failAction(QStringLiteral("findCards"), QStringLiteral("collection is not available"));
    QTest::mouseClick(child("unsuspendButton"), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine().isRunning() && view().reportedRun().has_value(); }, 15000));

    EXPECT_TRUE(text("checkNote").contains(QStringLiteral("stopped before changing anything in Anki")))
        << text("checkNote").toStdString();
    ASSERT_EQ(runRows().size(), 1);
    EXPECT_TRUE(runRows()[0]
                    ->findChild<QLabel*>(QStringLiteral("runSummaryLabel"))
                    ->text()
                    .endsWith(QStringLiteral("-- nothing changed in Anki.")));
    // Nothing changed in Anki, so there is nothing to undo.
    EXPECT_EQ(runRows()[0]->findChild<QToolButton*>(QStringLiteral("undoButton")), nullptr);
}

TEST_F(ReviewTest, RemovingARowKeepsUncheckedEditsVisible) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    // An edit that the check has not seen (a note line: the searches stay the same).
    engine().setCustomKeywordsText(engine().customKeywordsText() +
                                   QStringLiteral("# remember the murmurs\n"));
    ASSERT_TRUE(child("checkNoteIcon")->isVisible());

    resultRow(valves)->findChild<QToolButton*>(QStringLiteral("removeButton"))->click();
    QCoreApplication::processEvents();
    // Removing a row updates the checked text only for that removal, so the earlier unchecked edit
    // still counts as unchecked.
    EXPECT_TRUE(child("checkNoteIcon")->isVisible()) << "the unchecked edit is still unchecked";
    EXPECT_TRUE(text("checkNote").startsWith(QStringLiteral("The list changed")));
    EXPECT_EQ(resultRows().size(), 2);
    EXPECT_EQ(text("searchCountLabel"), QStringLiteral("2 searches")) << "the run bar counts the rows shown";
    EXPECT_TRUE(engine().customKeywordsText().contains(QStringLiteral("# remember the murmurs")));
}

TEST_F(ReviewTest, AnErrorBelongsToItsTextAndTryAgainShowsTheNewAttempt) {
    server.failAction(QStringLiteral("findCards"), QStringLiteral("collection is not available"));
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    view().show();
    ASSERT_TRUE(waitForCheck());
    ASSERT_EQ(view().panel(), Panel::error);

    // Try Again: progress on its button, the old error out of sight.
    server.setLatency(200ms);
    QTest::mouseClick(child("tryAgainButton"), Qt::LeftButton);
    ASSERT_TRUE(engine().isRunning());
    // While the retry runs, only its button shows progress and the previous error is hidden.
    EXPECT_TRUE(child<ProgressButton>("tryAgainButton")->isBusy());
    EXPECT_FALSE(child("errorText")->isVisible());
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(view().panel(), Panel::error);
    EXPECT_TRUE(child("errorText")->isVisible());

    // Editing the text it was raised for clears it.
    engine().setCustomKeywordsText(engine().customKeywordsText() + QStringLiteral("heart murmur\n"));
    EXPECT_EQ(view().panel(), Panel::ready);
    EXPECT_FALSE(child("errorPanel")->isVisible());
}

TEST_F(ReviewTest, ACheckUnderWayWhenLeavingIsKeptOnReturn) {
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    server.setLatency(150ms);
    // The 150 ms latency keeps the check running while the view is hidden.
    view().show();
    ASSERT_TRUE(engine().isRunning());
    view().hide();
    ASSERT_TRUE(waitIdle());
    const int finds = sent(QStringLiteral("findCards"));
    server.setLatency(0ms);

    view().show();
    // The outcome that came in while the view was hidden is shown, and showing again starts
    // nothing new.
    EXPECT_EQ(view().panel(), Panel::results) << "the answer that arrived while away is shown";
    EXPECT_FALSE(engine().isRunning()) << "no second check";
    EXPECT_EQ(sent(QStringLiteral("findCards")), finds);
    EXPECT_EQ(resultRows().size(), 3);
}

TEST_F(ReviewTest, ACheckOfAThousandSearchesFillsInSlices) {
    QList<std::pair<KeywordResult, QList<qint64>>> rows;
    QString text;
    for (int i = 0; i < 1000; ++i) {
        const QString search = QStringLiteral("\"phrase %1\"").arg(i);
        // Each search gets i % 7 as its count and one card id.
        rows.append({row(search, i % 7), {qint64(i)}});
        text += search + QLatin1Char('\n');
    }
    engine().setCustomKeywordsText(text);
    view().setPreviewForTesting(outcomeOf(rows), text);
    // Rows are added a slice at a time through the event loop; the first slice is under 100 rows.
    EXPECT_FALSE(view().resultRowsComplete()) << "the first slice only, so the window keeps answering";
    EXPECT_LT(resultRows().size(), 100);
    // qWaitFor runs the event loop, which lets the remaining slices fill in; allowed 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().resultRowsComplete(); }, 30000));
    EXPECT_EQ(resultRows().size(), 1000);
}

} // namespace
} // namespace quillon::ui
