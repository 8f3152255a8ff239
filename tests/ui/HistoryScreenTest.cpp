/*
 * Drives the history screen end to end against a simulated collection server. The fixture writes
 * history.json and lazily starts a RunEngine on it. It also builds a HistoryView whose
 * confirmation callback records each request in questions and returns answer, so a test sets
 * answer to pick cancel or confirm. Tests then act through clicks, keys or direct engine calls and
 * check the rows, the detail pane, the stored history and the server's request log. seedHistory
 * must run before anything calls engine() or view(), because both create the engine.
 */
#include "UiTestSupport.h"
#include "engine/RunEngine.h"
#include "history/HistoryStore.h"
#include "ui/ElidedLabel.h"
#include "ui/EmptyStateView.h"
#include "ui/ProgressButton.h"
#include "ui/history/HistoryView.h"
#include "ui/history/KeywordGroupList.h"
#include "ui/history/RunDetailView.h"
#include "ui/history/RunRow.h"
#include "ui/history/StatChip.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

using testing::row;

// Tag searches whose paths name lecture topics. They are used as the matched rows of lectureRun.
const QString hfTag =
    QStringLiteral("deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Cardio::Heart_Failure");
const QString akiTag = QStringLiteral("deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Renal::AKI");
const QString hf = QStringLiteral("Heart Failure");
const QString aki = QStringLiteral("Acute Kidney Injury");
// Fixed UTC instant; tests add seconds to it so that newer runs list first.
const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC);

// A run of two lectures, as a run of the searches text records it.
RunRecord lectureRun(const QDateTime& when, bool organized = false) {
    // 14 matched with 7 newly unsuspended makes the detail say 7 were already unsuspended. The
    // "cor pulmonale" row with 0 matches adds one zero-match chip.
    RunRecord r = testing::record(RunEngine::customKeywordsSource, when, 14, 7);
    r.lectures = {hf, aki};
    r.lectureDate = hf + QStringLiteral(", ") + aki;
    r.keywordResults = {row(hfTag, 10, hf), row(QStringLiteral("\"cor pulmonale\""), 0, hf),
                        row(akiTag, 4, aki)};
    r.subdeckSubject = QStringLiteral("Cardiology");
    r.subdecksOrganized = organized;
    return r;
}

class HistoryScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture adds three low-yield cards: 900 and 901 in the Heart Failure subdeck and 902
        // in testing::deck. This lets a scoped suspend be told apart from a collection-wide one.
        // Each card gets its own note, with id card + 1'000'000.
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        // Low-yield cards: two in the heart-failure subdeck, one elsewhere.
        auto& c = server.collection();
        const QString lowYield = QStringLiteral("#VM_Step1_v12::#Low/HighYield::5-LowYield");
        c.addDeck(QStringLiteral("Velmar Step Deck::Cardiology::Heart Failure"));
        for (qint64 card : {900, 901, 902})
            c.addNote(
                card + 1'000'000, QStringLiteral("Velmar"),
                {{QStringLiteral("Text"), QStringLiteral("rare")}}, {lowYield},
                {ankisim::Card{card,
                               card + 1'000'000,
                               0,
                               card == 902 ? testing::deck
                                           : QStringLiteral("Velmar Step Deck::Cardiology::Heart Failure"),
                               false,
                               {}}});
    }

    // Created on first use, then waits for the history to load, so tests that read
    // engine().history() see the seeded file.
    RunEngine& engine() {
        if (!engine_) {
            engine_ = std::make_unique<RunEngine>(testing::engineConfig(dir, server.url()));
            engine_->waitForHistory();
        }
        return *engine_;
    }
    // Built on first use. The confirmation callback appends each request to questions and returns
    // the current answer. The fixed size gives the list and detail panes room to lay out.
    HistoryView& view() {
        if (!view_) {
            view_ =
                std::make_unique<HistoryView>(engine(), [this](QWidget*, const ConfirmationRequest& request) {
                    questions.append(request);
                    return answer;
                });
            view_->resize(1000, 800);
        }
        return *view_;
    }
    // Writes the history file straight into the temp directory's data folder. It fails if the
    // engine already exists, since seeding must come first.
    void seedHistory(const QList<RunRecord>& history) {
        ASSERT_FALSE(engine_) << "seed before the engine starts";
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        ASSERT_TRUE(HistoryStore::save(dir.path() + QStringLiteral("/data/history.json"), history));
    }

    // Looks up a named child of the current detail pane. Returns null when no run is selected, so
    // tests can assert that a widget is absent.
    template <typename T = QWidget> T* inDetail(const char* name) {
        if (!view().detail())
            return nullptr;
        return view().detail()->findChild<T*>(QString::fromLatin1(name));
    }
    // Each chip reads as "value label", for example "14 matched", in the order findChildren
    // returns them.
    QStringList chipTexts() {
        QStringList texts;
        for (StatChip* chip : view().detail()->findChildren<StatChip*>())
            texts.append(QStringLiteral("%1 %2").arg(chip->value()).arg(chip->label()));
        return texts;
    }
    // Waits up to 15 seconds for the engine to stop running and reports whether it did.
    bool waitIdle() {
        return QTest::qWaitFor([&] { return !engine().isRunning(); }, 15000);
    }
    // Collects the query of each findCards request in the server log, in order, to show which
    // scope a suspend searched.
    QStringList findCardsQueries() {
        QStringList queries;
        for (const ankisim::LoggedRequest& request : server.requestLog())
            if (request.action == QStringLiteral("findCards"))
                queries.append(request.params.value(QStringLiteral("query")).toString());
        return queries;
    }

    QTemporaryDir dir;
    ankisim::Server server{testing::smallCollection()};
    QList<ConfirmationRequest> questions;
    bool answer = true;

private:
    // Null until engine() first runs; seedHistory checks it.
    std::unique_ptr<RunEngine> engine_;
    std::unique_ptr<HistoryView> view_; // goes before the engine
};

// With no history, both placeholders show: the list is hidden and no detail pane exists.
TEST_F(HistoryScreenTest, EmptyHistoryAndMissingSelectionShowTheirStates) {
    view().show();
    auto* noRuns = view().findChild<EmptyStateView*>(QStringLiteral("noRunsState"));
    EXPECT_TRUE(noRuns->isVisible());
    EXPECT_EQ(noRuns->title(), QStringLiteral("No runs yet"));
    EXPECT_FALSE(view().runList()->isVisible());
    auto* select = view().findChild<EmptyStateView*>(QStringLiteral("selectRunState"));
    EXPECT_TRUE(select->isVisible());
    EXPECT_EQ(select->title(), QStringLiteral("Select a run"));
    EXPECT_EQ(view().detail(), nullptr);
}

// Stored newest first, so the rows follow: a run with an error shows a warning icon and the error
// as its summary. A run that newly unsuspended cards shows a check mark, and one that matched 5
// but unsuspended none shows the moon icon.
TEST_F(HistoryScreenTest, RowsShowHowEachRunWent) {
    RunRecord failed = testing::record(RunEngine::customKeywordsSource, t0.addSecs(30), 0, 0);
    failed.error = QStringLiteral("AnkiConnect error: collection is not available");
    const RunRecord changed = lectureRun(t0.addSecs(20));
    const RunRecord nothingNew = testing::record(QStringLiteral("Old import"), t0.addSecs(10), 5, 0);
    seedHistory({failed, changed, nothingNew});
    view().show();
    ASSERT_TRUE(view().runList()->isVisible());

    const struct {
        const char* title;
        const char* image;
        const char* summary;
    } expected[] = {
        {"Custom keywords", "exclamationmark.triangle.fill",
         "AnkiConnect error: collection is not available"},
        {"Heart Failure, Acute Kidney Injury", "checkmark.circle.fill", "14 matched · 7 newly unsuspended"},
        {"Old import", "moon.zzz.fill", "5 matched · 0 newly unsuspended"},
    };
    const QList<RunRow*> rows = view().rows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->findChild<QLabel*>(QStringLiteral("runTitle"))->text(),
                  QString::fromUtf8(expected[i].title));
        EXPECT_EQ(
            rows[i]->findChild<QLabel*>(QStringLiteral("runStatusIcon"))->property("systemImage").toString(),
            QString::fromUtf8(expected[i].image));
        EXPECT_EQ(rows[i]->findChild<QLabel*>(QStringLiteral("runSummary"))->text(),
                  QString::fromUtf8(expected[i].summary));
    }
    EXPECT_EQ(rows[1]->deleteButton()->toolTip(), QStringLiteral("Delete this run"));
}

TEST_F(HistoryScreenTest, DeletingAsksFirstAndTheSelectedRunLeavesThePlaceholder) {
    const RunRecord newer = lectureRun(t0.addSecs(60));
    const RunRecord older = lectureRun(t0);
    seedHistory({newer, older});
    view().show();
    view().selectRecord(older.id);
    ASSERT_NE(view().detail(), nullptr);

    // The first click is cancelled: the question is asked with its wording and both runs remain.
    answer = false;
    view().rows()[1]->deleteButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 1; }, 2000));
    EXPECT_EQ(questions[0].title, QStringLiteral("Delete this run?"));
    EXPECT_EQ(questions[0].message,
              QStringLiteral("This removes it from history. It won't undo anything it unsuspended in Anki."));
    EXPECT_EQ(questions[0].confirmLabel, QStringLiteral("Delete"));
    EXPECT_EQ(engine().history().size(), 2) << "cancelled";

    answer = true;
    // Confirming deletes the selected older run, so the detail pane goes and the select
    // placeholder returns. flushHistory writes the file so the stored copy can be checked.
    view().rows()[1]->deleteButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine().history().size() == 1; }, 2000));
    EXPECT_EQ(engine().history().first().id, newer.id);
    EXPECT_EQ(view().rows().size(), 1);
    EXPECT_EQ(view().detail(), nullptr);
    EXPECT_TRUE(view().findChild<EmptyStateView*>(QStringLiteral("selectRunState"))->isVisible());
    engine().flushHistory();
    EXPECT_EQ(HistoryStore::load(engine().historyURL()).size(), 1);
}

TEST_F(HistoryScreenTest, HistoryChangingWhileTheQuestionIsOpenIsSafe) {
    const RunRecord a = lectureRun(t0.addSecs(60));
    const RunRecord b = lectureRun(t0);
    seedHistory({a, b});
    view().show();
    // Another program changes the history while the user reads the question.
    view().setConfirm([&](QWidget*, const ConfirmationRequest&) {
        engine().deleteRun(a.id);
        return true;
    });
    view().rows()[1]->deleteButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine().history().isEmpty(); }, 2000));
    EXPECT_TRUE(view().rows().isEmpty());
    EXPECT_TRUE(view().findChild<EmptyStateView*>(QStringLiteral("noRunsState"))->isVisible());
}

TEST_F(HistoryScreenTest, ChangesWhileAnotherScreenIsShownAreThereOnReturn) {
    const RunRecord a = lectureRun(t0.addSecs(60));
    const RunRecord b = lectureRun(t0);
    seedHistory({a, b});
    view().show();
    // While hidden, the view still catches up: on show the list drops deleted runs, keeps the
    // selection if its run survives and clears it otherwise.
    view().selectRecord(b.id);
    view().hide();
    engine().deleteRun(a.id);
    view().show();
    ASSERT_EQ(view().runList()->count(), 1);
    ASSERT_NE(view().detail(), nullptr);
    EXPECT_EQ(view().detail()->record().id, b.id);
    view().hide();
    engine().deleteRun(b.id);
    view().show();
    EXPECT_EQ(view().runList()->count(), 0);
    EXPECT_EQ(view().detail(), nullptr);
    EXPECT_TRUE(view().findChild<EmptyStateView*>(QStringLiteral("noRunsState"))->isVisible());
}

TEST_F(HistoryScreenTest, KeyboardSelectsRunsAndDeleteKeyAsksBeforeDeleting) {
    seedHistory({lectureRun(t0.addSecs(60)), lectureRun(t0)});
    view().show();
    view().activateWindow();
    view().runList()->setFocus();
    // Two Down presses from the focused list end on the second row, which both selects that run
    // and shows it in the detail pane.
    QTest::keyClick(view().runList(), Qt::Key_Down);
    QTest::keyClick(view().runList(), Qt::Key_Down);
    ASSERT_TRUE(view().selectedRecordID().has_value());
    EXPECT_EQ(*view().selectedRecordID(), engine().history().at(1).id);
    ASSERT_NE(view().detail(), nullptr);
    EXPECT_EQ(view().detail()->record().id, engine().history().at(1).id);

    answer = false;
    QTest::keyClick(view().runList(), Qt::Key_Delete);
    // The Delete key asks the same question as the button, and the count is checked without
    // waiting, so the question comes during the key press.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(engine().history().size(), 2);
    answer = true;
    QTest::keyClick(view().runList(), Qt::Key_Delete);
    EXPECT_EQ(engine().history().size(), 1);
}

// Runs one minute apart going back in time, so index order matches newest-first display order.
QList<RunRecord> longHistory(int runs) {
    QList<RunRecord> history;
    for (int i = 0; i < runs; ++i)
        history.append(lectureRun(t0.addSecs(-60 * i)));
    return history;
}

QList<QUuid> rowIDs(HistoryView& view) {
    QList<QUuid> ids;
    for (RunRow* r : view.rows())
        ids.append(r->record().id);
    return ids;
}

QList<QUuid> historyIDs(const QList<RunRecord>& history) {
    QList<QUuid> ids;
    for (const RunRecord& r : history)
        ids.append(r.id);
    return ids;
}

// With 150 runs, not every row exists right after show. Selecting run 120 must still land on row
// 120 at once. When the list completes the rows match the history in order, the current row is
// still 120, and Down moves to 121.
TEST_F(HistoryScreenTest, ALongHistoryFillsInLaterAndARunFarDownIsSelectedAtOnce) {
    const QList<RunRecord> history = longHistory(150);
    seedHistory(history);
    view().show();
    EXPECT_FALSE(view().isListComplete());
    EXPECT_LT(view().rows().size(), history.size());
    ASSERT_FALSE(view().rows().isEmpty());
    EXPECT_EQ(view().rows().first()->record().id, history.first().id);

    view().selectRecord(history.at(120).id);
    EXPECT_EQ(view().runList()->currentRow(), 120);
    ASSERT_NE(view().detail(), nullptr);
    EXPECT_EQ(view().detail()->record().id, history.at(120).id);

    ASSERT_TRUE(QTest::qWaitFor([&] { return view().isListComplete(); }, 15000));
    EXPECT_EQ(rowIDs(view()), historyIDs(history));
    EXPECT_EQ(view().runList()->count(), history.size());
    EXPECT_EQ(view().runList()->currentRow(), 120);

    view().activateWindow();
    view().runList()->setFocus();
    QTest::keyClick(view().runList(), Qt::Key_Down);
    ASSERT_TRUE(view().selectedRecordID().has_value());
    EXPECT_EQ(*view().selectedRecordID(), history.at(121).id);
}

TEST_F(HistoryScreenTest, AHistoryChangedHalfwayThroughTheListIsBuiltAfreshOnce) {
    const QList<RunRecord> history = longHistory(150);
    seedHistory(history);
    view().show();
    ASSERT_FALSE(view().isListComplete());

    // Deleting the newest run while the list is still filling must end with rows that exactly
    // match the shortened history, with no stale or doubled rows.
    engine().deleteRun(history.first().id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return engine().history().size() == history.size() - 1 && view().isListComplete(); }, 15000));
    EXPECT_EQ(rowIDs(view()), historyIDs(history.mid(1)));
    EXPECT_EQ(view().runList()->count(), history.size() - 1);
}

TEST_F(HistoryScreenTest, DetailShowsTheFiguresThatApply) {
    RunRecord full = lectureRun(t0);
    // With 12 low-yield suspended, the full run shows four chips. The clean run, with equal
    // matched and new counts, shows only two and no already-unsuspended note.
    full.lowYieldSuspended = 12;
    RunRecord clean = testing::record(RunEngine::customKeywordsSource, t0.addSecs(5), 10, 10);
    clean.keywordResults = {row(QStringLiteral("tag:a"), 10)};
    seedHistory({clean, full});
    view().show();

    view().selectRecord(full.id);
    EXPECT_EQ(chipTexts(),
              (QStringList{"14 matched", "7 newly unsuspended", "1 zero-match", "12 low-yield suspended"}));
    ASSERT_NE(inDetail<QLabel>("alreadyUnsuspendedNote"), nullptr);
    EXPECT_EQ(inDetail<QLabel>("alreadyUnsuspendedNote")->text(),
              QStringLiteral("7 matched card(s) were already unsuspended from a prior run."));
    QStringList lectures;
    for (QLabel* label : view().detail()->findChildren<QLabel*>(QStringLiteral("detailLecture")))
        lectures.append(label->text());
    EXPECT_EQ(lectures, (QStringList{hf, aki}));
    EXPECT_NE(inDetail("organizeCard"), nullptr);
    EXPECT_TRUE(
        inDetail<QLabel>("organizeText")->text().contains(QStringLiteral("under Velmar Step Deck --")));
    // The organize text follows the destination deck without reselecting the run: "under Boards
    // --" replaces the default deck name.
    engine().setDestinationDeck(QStringLiteral("Boards"));
    EXPECT_TRUE(inDetail<QLabel>("organizeText")->text().contains(QStringLiteral("under Boards --")));

    view().selectRecord(clean.id);
    EXPECT_EQ(chipTexts(), (QStringList{"10 matched", "10 newly unsuspended"}));
    EXPECT_EQ(inDetail("alreadyUnsuspendedNote"), nullptr);
    // The clean run's only search names no lecture, so there is no organize card, but the yield
    // card still shows.
    EXPECT_EQ(inDetail("organizeCard"), nullptr) << "no search names a lecture";
    EXPECT_NE(inDetail("yieldCard"), nullptr) << "always offered";
}

TEST_F(HistoryScreenTest, BreakdownColumnsGroupByLectureThenCategory) {
    RunRecord run = lectureRun(t0);
    KeywordResult text = row(QStringLiteral("deck:\"Velmar Step Deck\" \"ejection fraction\""), 30, hf);
    text.category = QueryCategory::textFallback;
    KeywordResult whole = row(QStringLiteral("tag:whole"), 2, hf);
    whole.category = QueryCategory::wholeTopic;
    run.keywordResults = {text, row(QStringLiteral("tag:loose"), 50), row(akiTag, 4, aki), whole,
                          row(QStringLiteral("tag:none"), 0, aki)};
    seedHistory({run});
    view().show();
    view().selectRecord(run.id);

    auto* matched = inDetail<KeywordColumn>("matchedColumn");
    ASSERT_NE(matched, nullptr);
    EXPECT_EQ(matched->findChild<QLabel*>(QStringLiteral("columnHeading"))->text(),
              QStringLiteral("Matched (4)"));
    // Lectures in the run's order, the loose row last; categories in their display order.
    QStringList seen;
    for (QLabel* label : matched->findChildren<QLabel*>())
        if (label->objectName() == QStringLiteral("lectureHeading") ||
            label->objectName() == QStringLiteral("categoryHeading"))
            seen.append(label->text());
    // Under Heart Failure the whole-topic heading comes before text search even though the text
    // row is stored first. The AKI row and the lecture-less loose row each fall under "Other",
    // with the loose group last.
    EXPECT_EQ(seen, (QStringList{hf, "Whole-topic tags", "Text search", aki, "Other", "Other"}));
    QStringList counts;
    for (KeywordRow* r : matched->findChildren<KeywordRow*>())
        counts.append(r->findChild<QLabel*>(QStringLiteral("keywordCount"))->text());
    EXPECT_EQ(counts, (QStringList{"2", "30", "4", "50"}));

    auto* none = inDetail<KeywordColumn>("noMatchColumn");
    EXPECT_EQ(none->findChild<QLabel*>(QStringLiteral("columnHeading"))->text(),
              QStringLiteral("No matches (1)"));
    ASSERT_EQ(none->findChildren<KeywordRow*>().size(), 1);
    // No-match rows carry no count label.
    EXPECT_EQ(none->findChildren<KeywordRow*>()[0]->findChild<QLabel*>(QStringLiteral("keywordCount")),
              nullptr);
}

TEST_F(HistoryScreenTest, YieldIsCollectionWideUntilSubdecksAreOrganized) {
    const RunRecord plain = lectureRun(t0);
    const RunRecord organized = lectureRun(t0.addSecs(5), true);
    seedHistory({organized, plain});
    view().show();

    // Before organizing, the yield buttons act directly with no scope menu, and the text calls the
    // action collection-wide.
    view().selectRecord(plain.id);
    EXPECT_TRUE(inDetail<QLabel>("yieldText")->text().startsWith(QStringLiteral("Collection-wide")));
    EXPECT_EQ(inDetail<QPushButton>("lowYieldButton")->menu(), nullptr);
    EXPECT_EQ(inDetail<QPushButton>("lowerYieldButton")->menu(), nullptr);

    view().selectRecord(organized.id);
    EXPECT_TRUE(inDetail<QLabel>("yieldText")->text().startsWith(QStringLiteral("Choose a scope")));
    for (const char* name : {"lowYieldButton", "lowerYieldButton"}) {
        QMenu* menu = inDetail<QPushButton>(name)->menu();
        ASSERT_NE(menu, nullptr) << name;
        QStringList entries;
        for (QAction* action : menu->actions())
            entries.append(action->isSeparator() ? QStringLiteral("--") : action->text());
        // Once organized, each button offers the whole collection, a separator, then each of the
        // run's lectures in order.
        EXPECT_EQ(entries, (QStringList{"Whole collection", "--", hf, aki})) << name;
    }
}

TEST_F(HistoryScreenTest, YieldSuspendsInTheChosenScopeOnlyAfterConfirmation) {
    seedHistory({lectureRun(t0, true)});
    view().show();
    view().selectRecord(engine().history().first().id);
    QMenu* lowMenu = inDetail<QPushButton>("lowYieldButton")->menu();

    answer = false;
    // Index 2 skips "Whole collection" and the separator, so it picks Heart Failure. Cancelling
    // starts nothing and sends no search.
    lowMenu->actions().at(2)->trigger(); // Heart Failure
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 1; }, 2000));
    EXPECT_EQ(questions[0].title, QStringLiteral("Suspend low-yield cards?"));
    EXPECT_TRUE(questions[0].message.contains(hf));
    EXPECT_FALSE(engine().isRunning());
    EXPECT_TRUE(findCardsQueries().isEmpty());

    answer = true;
    lowMenu->actions().at(2)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 2 && !engine().isRunning(); }, 15000));
    // The confirmed search is limited to the Heart Failure subdeck. Cards 900 and 901 match, but
    // 902 in the other deck stays active, and the status line reports the 2 cards.
    EXPECT_EQ(findCardsQueries(),
              QStringList{QStringLiteral("deck:\"Velmar Step Deck::Cardiology::Heart Failure\" ") +
                          RunEngine::lowYieldTagQuery});
    EXPECT_TRUE(server.collection().isSuspended(900));
    EXPECT_FALSE(server.collection().isSuspended(902)) << "outside the lecture's subdeck";
    EXPECT_EQ(inDetail<ElidedLabel>("detailStatusLine")->text(),
              QStringLiteral("Suspended 2 low-yield card(s) in Heart Failure (2 total tagged)."));

    // The log is cleared so only the whole-collection query is compared. That query is the bare
    // lower-yield tag search with no deck prefix.
    server.clearLog();
    inDetail<QPushButton>("lowerYieldButton")->menu()->actions().at(0)->trigger(); // Whole collection
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 3 && !engine().isRunning(); }, 15000));
    EXPECT_EQ(findCardsQueries(), QStringList{RunEngine::lowerYieldTagQuery});
}

TEST_F(HistoryScreenTest, OrganizeRechecksTheRunAndTheDetailFollowsTheUpdatedRecord) {
    RunRecord run = lectureRun(t0);
    run.keywordResults = {row(hfTag, 10, hf), row(akiTag, 4, aki)};
    seedHistory({run});
    view().show();
    view().selectRecord(run.id);

    // Organizing asks first with the "Organize" label. The run then moves matched cards into
    // lecture subdecks under its subject and marks the stored record organized.
    inDetail<QPushButton>("organizeButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.size() == 1; }, 2000));
    EXPECT_EQ(questions[0].confirmLabel, QStringLiteral("Organize"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !engine().isRunning() && engine().history().first().subdecksOrganized; }, 15000));
    EXPECT_EQ(server.collection().deckOf(100), QStringLiteral("Velmar Step Deck::Cardiology::Heart Failure"));
    EXPECT_EQ(server.collection().deckOf(300),
              QStringLiteral("Velmar Step Deck::Cardiology::Acute Kidney Injury"));

    // The open detail pane picks up the updated record: the organize card disappears and the yield
    // buttons gain their scope menus.
    ASSERT_NE(view().detail(), nullptr);
    EXPECT_TRUE(view().detail()->record().subdecksOrganized);
    EXPECT_EQ(inDetail("organizeCard"), nullptr);
    EXPECT_NE(inDetail<QPushButton>("lowYieldButton")->menu(), nullptr);
}

TEST_F(HistoryScreenTest, NothingStartsWhileTheEngineRuns) {
    seedHistory({lectureRun(t0)});
    view().show();
    view().selectRecord(engine().history().first().id);

    // The latency keeps the started suspend running long enough to test the busy state.
    server.setLatency(std::chrono::milliseconds(300));
    engine().startSuspendByYield(YieldSuspendTarget::lowYield, std::nullopt);
    ASSERT_TRUE(engine().isRunning());
    for (const char* name : {"organizeButton", "lowYieldButton", "lowerYieldButton"}) {
        auto* button = inDetail<ProgressButton>(name);
        EXPECT_FALSE(button->isEnabled()) << name;
        EXPECT_TRUE(button->isBusy()) << name;
    }
    // Requests made while the engine runs are dropped without a question, and afterwards only the
    // one findCards from the first suspend reached the server.
    view().requestOrganize(engine().history().first().id);
    view().requestYield(YieldSuspendTarget::lowerYield, std::nullopt);
    EXPECT_TRUE(questions.isEmpty()) << "no question for an action that cannot start";

    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(inDetail<ProgressButton>("organizeButton")->isEnabled());
    EXPECT_FALSE(inDetail<ProgressButton>("organizeButton")->isBusy());
    EXPECT_EQ(server.loggedActions().count(QStringLiteral("findCards")), 1);
}

TEST_F(HistoryScreenTest, ARunFinishedElsewhereAppearsOnTopAndTheSelectionStays) {
    const RunRecord old = lectureRun(t0);
    seedHistory({old});
    view().show();
    view().selectRecord(old.id);

    // The run is started on the engine, not through the view. Its record must still appear as the
    // top row, moving the selected old run to row 1 without losing the selection or its detail
    // pane.
    engine().setCustomKeywordsText(testing::twoLectureSearches());
    engine().startRun();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine().isRunning() && engine().history().size() == 2; }, 15000));
    const QList<RunRow*> rows = view().rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->record().id, engine().history().first().id);
    EXPECT_EQ(rows[1]->record().id, old.id);
    EXPECT_EQ(view().runList()->currentRow(), 1);
    ASSERT_NE(view().detail(), nullptr);
    EXPECT_EQ(view().detail()->record().id, old.id);
}

} // namespace
} // namespace quillon::ui
