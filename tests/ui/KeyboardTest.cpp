// Keyboard paths of the main window: where Tab goes, what Return and the
// arrow keys do, the shortcuts, the focus ring, and the question asked before
// a key press changes Anki.
#include "ui/Keyboard.h"
#include "UiTestSupport.h"
#include "engine/RunEngine.h"
#include "history/HistoryStore.h"
#include "ui/MainWindow.h"
#include "ui/ProductInfo.h"
#include "ui/ProgressButton.h"
#include "ui/RootView.h"
#include "ui/SidebarButton.h"
#include "ui/Theme.h"
#include "ui/UpdateController.h"
#include "ui/review/CustomKeywordsView.h"
#include "ui/review/CustomRunRow.h"
#include "ui/upload/UploadLectureView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

using namespace std::chrono_literals;
using Section = RootView::Section;

// Each test gets its own temporary data directory and simulated Anki server, and open() builds a
// fresh engine and window over them.
class KeyboardTest : public ::testing::Test {
protected:
    // The server must be listening before open() hands its URL to the engine.
    void SetUp() override { ASSERT_TRUE(server.listen()) << server.errorString().toStdString(); }

    void seedHistory(const QList<RunRecord>& history) {
        QDir().mkpath(dir.path() + QStringLiteral("/data"));
        // The history file is written before open() creates the engine, so the engine loads it on
        // start.
        ASSERT_TRUE(HistoryStore::save(dir.path() + QStringLiteral("/data/history.json"), history));
    }

    // The window on Review & Run with a check's results on screen.
    RootView& open(bool checked = true) {
        engine = std::make_unique<RunEngine>(testing::engineConfig(dir, server.url()));
        // The history is waited for before the flags are set and the window is built.
        engine->waitForHistory();
        engine->setHasCompletedOnboarding(true);
        engine->setAcceptedTermsVersion(currentTermsVersion);
        engine->setCustomKeywordsText(testing::twoLectureSearches());
        root = std::make_unique<RootView>(*engine, updates, desktop.services());
        root->resize(1100, 900);
        // Every confirmation the window asks for is recorded by title and answered with the
        // current value of answer, so tests can decline or accept.
        review().setConfirm([this](QWidget*, const CustomKeywordsView::Confirmation& c) {
            asked.append(c.title);
            return answer;
        });
        root->show();
        root->activateWindow();
        // Key clicks only reach the focus widget of an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
        root->setSelection(Section::custom);
        if (checked) {
            EXPECT_TRUE(waitIdleWithResults());
        }
        return *root;
    }
    CustomKeywordsView& review() { return *static_cast<CustomKeywordsView*>(root->screen(Section::custom)); }
    bool waitIdleWithResults() {
        // The results must be on screen too, not just the engine idle, because the rows under test
        // come from the preview.
        return QTest::qWaitFor([&] { return !engine->isRunning() && review().previewOutcome().has_value(); },
                               15000);
    }
    bool waitIdle() {
        return QTest::qWaitFor([&] { return !engine->isRunning(); }, 15000);
    }
    template <typename T = QWidget> T* child(const char* name) {
        T* found = root->findChild<T*>(QString::fromLatin1(name));
        // A missing child fails the test without aborting it, and the returned null is then used
        // by the caller.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void focus(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 2000))
            << widget->objectName().toStdString();
    }
    QString focused() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
    // Counts how often the simulated server logged an action, used as a before/after baseline.
    int sent(const QString& action) { return int(server.loggedActions().count(action)); }
    // A check's searches go out one by one or batched, as Anki allows.
    int searchesSent() { return sent(QStringLiteral("findCards")) + sent(QStringLiteral("multi")); }

    QTemporaryDir dir;
    ankisim::Server server{testing::smallCollection()};
    UpdateController updates;
    testing::FakeDesktop desktop;
    QStringList asked;
    bool answer = false;
    std::unique_ptr<RunEngine> engine;
    // Members are destroyed in reverse order, so the view is gone before the engine it holds a
    // reference to.
    std::unique_ptr<RootView> root; // goes before the engine
};

TEST_F(KeyboardTest, TabMovesDownTheScreenTheWayItReads) {
    seedHistory({testing::record(QStringLiteral("Custom keywords"), QDateTime::currentDateTime())});
    open();
    // The sections are one stop, like a group of radio buttons: Tab lands on
    // the selected one and the arrow keys move between them.
    focus(child("section_custom"));
    QStringList visited;
    QList<QWidget*> seen;
    // Stops once focus comes back to a widget already seen, which means the tab chain has looped,
    // or after 30 presses if it never does.
    for (int i = 0; i < 30 && !seen.contains(QApplication::focusWidget()); ++i) {
        seen.append(QApplication::focusWidget());
        visited.append(focused());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    auto at = [&](const char* name) {
        return visited.indexOf(QString::fromLatin1(name));
    };
    const QStringList expectedOrder = {"section_custom",  "ankiStatus",      "recheckButton", "removeButton",
                                       "unsuspendButton", "rawEditorToggle", "undoButton"};
    for (qsizetype i = 0; i < expectedOrder.size(); ++i) {
        ASSERT_GE(at(qPrintable(expectedOrder[i])), 0) << "never reached " << expectedOrder[i].toStdString()
                                                       << "; visited " << visited.join(' ').toStdString();
        if (i > 0) {
            // Each expected stop must come after the one before, so this checks order, not just
            // presence.
            EXPECT_LT(at(qPrintable(expectedOrder[i - 1])), at(qPrintable(expectedOrder[i])))
                << visited.join(' ').toStdString();
        }
    }
    EXPECT_EQ(visited.count(QStringLiteral("removeButton")), 3) << "one per result row, in row order";
    // The sections are one stop, so Tab from section_custom must not reach another section.
    EXPECT_EQ(visited.count(QStringLiteral("section_runs")), 0);
}

TEST_F(KeyboardTest, ArrowKeysAndReturnWorkTheSidebar) {
    open(false);
    focus(child("section_upload"));
    // Down both moves focus and changes the selection: upload to custom here, then custom to runs.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("section_custom"));
    EXPECT_EQ(root->selection(), Section::custom);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(root->selection(), Section::runs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(root->selection(), Section::custom);

    focus(child("section_settings"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return on a section is only awaited, not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return root->selection() == Section::settings; }, 2000));
}

TEST_F(KeyboardTest, ReturnPressesTheFocusedButton) {
    open();
    // The search count before the press is the baseline, so any growth proves Return pressed the
    // recheck button.
    const int finds = searchesSent();
    focus(child("recheckButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchesSent() > finds; }, 5000));
    // Waiting here keeps the check from still running when the editor toggle is pressed.
    ASSERT_TRUE(waitIdle());

    focus(child("rawEditorToggle"));
    // Keypad Enter is a different key from Return and must also press the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return review().isRawEditorShown(); }, 2000));
}

TEST_F(KeyboardTest, KeysOnUnsuspendAskFirstAndTheMouseAndTheChordDoNot) {
    open();
    auto* unsuspend = child<ProgressButton>("unsuspendButton");
    struct Case {
        const char* name;
        std::function<void()> press;
        // The reply the confirmation hook gives, whether a question is expected, and whether a new
        // run is expected in history.
        bool answer;
        bool asks;
        bool runs;
    };
    const Case cases[] = {
        {"Space, declined", [&] { QTest::keyClick(unsuspend, Qt::Key_Space); }, false, true, false},
        {"Return, declined", [&] { QTest::keyClick(unsuspend, Qt::Key_Return); }, false, true, false},
        {"Return, confirmed", [&] { QTest::keyClick(unsuspend, Qt::Key_Return); }, true, true, true},
        {"mouse click", [&] { QTest::mouseClick(unsuspend, Qt::LeftButton); }, false, false, true},
        {"Ctrl+Return", [&] { QTest::keyClick(root.get(), Qt::Key_Return, Qt::ControlModifier); }, false,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answer = c.answer;
        // Counting history entries before the press tells whether this case added a run.
        const qsizetype runs = engine->history().size();
        focus(unsuspend);
        c.press();
        // Every case either asks or runs (Return presses the button after a visible flash).
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !asked.isEmpty() || engine->history().size() > runs; }, 5000));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
        EXPECT_EQ(engine->history().size(), runs + (c.runs ? 1 : 0));
    }
    // Three cases run: Return confirmed, the mouse click and Ctrl+Return, so three unsuspend
    // requests reach the server.
    EXPECT_EQ(sent(QStringLiteral("unsuspend")), 3);
}

TEST_F(KeyboardTest, RemovingASearchWithAKeyAsksFirst) {
    open();
    QToolButton* remove = root->findChild<QToolButton*>(QStringLiteral("removeButton"));
    const QString before = engine->customKeywordsText();
    focus(remove);
    answer = false;
    QTest::keyClick(remove, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 2000));
    // A declined question leaves the searches text untouched.
    EXPECT_EQ(engine->customKeywordsText(), before);

    answer = true;
    // With answer now true the second Space press is confirmed, so one search is removed.
    QTest::keyClick(root->findChild<QToolButton*>(QStringLiteral("removeButton")), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->customKeywordsText() != before; }, 2000));
    // Two questions in all: the declined press and the confirmed one.
    EXPECT_EQ(asked.size(), 2);

    asked.clear();
    const QString afterOne = engine->customKeywordsText();
    QTest::mouseClick(root->findChild<QToolButton*>(QStringLiteral("removeButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->customKeywordsText() != afterOne; }, 2000));
    EXPECT_TRUE(asked.isEmpty()) << "a click is deliberate";
}

TEST_F(KeyboardTest, UndoChosenWithAKeyAsksFirst) {
    seedHistory({testing::record(QStringLiteral("Custom keywords"), QDateTime::currentDateTime())});
    open();
    auto* row = root->findChild<CustomRunRow*>();
    ASSERT_NE(row, nullptr);
    QMenu* menu = row->undoMenu();
    auto* newly = menu->findChild<QAction*>(QStringLiteral("undoNewlyAction"));

    // The entry chosen with Return in the open menu.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // A Return key press reaches the menu just before the action fires, as if the entry were
    // chosen by keyboard, so the declined question must appear.
    QApplication::sendEvent(menu, &enter);
    answer = false;
    newly->trigger();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Undo this run?")});
    // Declining means no suspend request is sent.
    EXPECT_EQ(sent(QStringLiteral("suspend")), 0);

    // The same entry clicked.
    asked.clear();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // This time a mouse release reaches the menu first, as for a click, so the undo goes ahead
    // without a question.
    QApplication::sendEvent(menu, &release);
    root->findChild<CustomRunRow*>()
        ->undoMenu()
        ->findChild<QAction*>(QStringLiteral("undoNewlyAction"))
        ->trigger();
    // Waits for exactly one suspend request and an idle engine, so the run has finished before
    // asked is checked.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sent(QStringLiteral("suspend")) == 1 && !engine->isRunning(); }, 5000));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(KeyboardTest, ShortcutsReachEverySectionAndAreShownWhereTheUserLooks) {
    open(false);
    // The window starts on custom after open(), and each press here moves to a different section
    // than the one before, so a shortcut that did nothing would fail.
    const std::pair<Qt::Key, Section> sections[] = {{Qt::Key_1, Section::upload},
                                                    {Qt::Key_3, Section::runs},
                                                    {Qt::Key_4, Section::lectures},
                                                    {Qt::Key_5, Section::settings},
                                                    {Qt::Key_2, Section::custom}};
    for (const auto& [key, section] : sections) {
        QTest::keyClick(root.get(), key, Qt::ControlModifier);
        EXPECT_EQ(root->selection(), section) << RootView::rawValue(section).toStdString();
    }
    // The file the desktop's dialog returns; Renal_1.pdf becomes the title Renal 1, with the
    // underscore shown as a space and the extension dropped.
    desktop.pickedDecks = {QStringLiteral("/slides/Renal_1.pdf")};
    QTest::keyClick(root.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(root->selection(), Section::upload) << "Ctrl+O opens Upload to add slides";
    EXPECT_EQ(desktop.fileDialogs, 1) << "and asks for them";
    auto* upload = static_cast<UploadLectureView*>(root->screen(Section::upload));
    ASSERT_EQ(upload->selectedFiles().size(), 1);
    EXPECT_EQ(upload->selectedFiles()[0].title, QStringLiteral("Renal 1"));
    desktop.pickedDecks.clear(); // cancelled: the list stays as it was
    QTest::keyClick(root.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(desktop.fileDialogs, 2);
    EXPECT_EQ(upload->selectedFiles().size(), 1);

    // F5 checks, from wherever the user is.
    ASSERT_TRUE(waitIdle());
    const int finds = searchesSent();
    QTest::keyClick(root.get(), Qt::Key_F5);
    // F5 also switches to Review & Run before checking.
    EXPECT_EQ(root->selection(), Section::custom);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchesSent() > finds; }, 5000));
    ASSERT_TRUE(waitIdle());

    EXPECT_TRUE(child("section_custom")->toolTip().contains(QStringLiteral("Ctrl+2")));
    EXPECT_TRUE(child("recheckButton")->toolTip().contains(QStringLiteral("F5")));
    EXPECT_TRUE(child("unsuspendButton")->toolTip().contains(QStringLiteral("Ctrl+Return")));

    // A separate main window on the same engine is built only to read its menu bar.
    MainWindow window(*engine, updates, desktop.services());
    QStringList listed;
    // Only actions in the top-level menus that carry a shortcut are collected, as their shortcut
    // text.
    for (QAction* menu : window.menuBar()->actions())
        for (QAction* action : menu->menu()->actions())
            if (!action->shortcut().isEmpty())
                listed.append(action->shortcut().toString());
    for (const char* key : {"Ctrl+1", "Ctrl+5", "F5", "Ctrl+Return", "Ctrl+O"})
        EXPECT_TRUE(listed.contains(QString::fromLatin1(key)))
            << key << " in " << listed.join(' ').toStdString();
}

// The ring must show on the controls we paint ourselves and on the blue
// button, where an accent-coloured ring would vanish.
TEST_F(KeyboardTest, FocusedControlsDrawAVisibleRing) {
    open(false);
    ASSERT_TRUE(waitIdle());
    // Counts pixels whose contrast ratio to the ring colour is under 1.15, that is, nearly the
    // same colour.
    auto ringPixels = [](QWidget* w, const QColor& ring) {
        const QImage image = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (theme::contrastRatio(image.pixelColor(x, y), ring) < 1.15)
                    ++n;
        return n;
    };
    struct Control {
        const char* name;
        QColor ring;
    };
    for (const Control& c :
         {Control{"section_runs", theme::focusRing()}, Control{"ankiStatus", theme::focusRing()},
          Control{"checkMatchesButton", theme::onAccent()}}) {
        SCOPED_TRACE(c.name);
        QWidget* w = child(c.name);
        // Clearing focus first gives a ring-free count to compare against.
        w->clearFocus();
        const int before = ringPixels(w, c.ring);
        focus(w);
        const int after = ringPixels(w, c.ring);
        // The gain must exceed the widget's perimeter, for example more than 2 × (100 + 30) = 260
        // pixels for a 100×30 control, so a full one-pixel outline is needed.
        EXPECT_GT(after - before, 2 * (w->width() + w->height())) << before << " -> " << after;
    }
}

} // namespace
} // namespace quillon::ui
