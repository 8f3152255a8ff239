/*
 * Drives the onboarding sheet against a simulated Anki server and a fake desktop. It checks step
 * navigation and which buttons show on each step, and a stored terms acceptance. It also checks
 * the copy button's clipboard text and reset timing, the connection box as the server answers and
 * then goes away, the download link, and the deck and tag fields writing to the engine.
 */
#include "UiTestSupport.h"
#include "ankisim/Server.h"
#include "engine/RunEngine.h"
#include "ui/OnboardingSheet.h"
#include "ui/ProductInfo.h"

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::ui;
using Step = OnboardingSheet::Step;

namespace {

class OnboardingTest : public ::testing::Test {
protected:
    // The server must be listening before its URL is handed to an engine.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    std::unique_ptr<RunEngine> engine(const QUrl& endpoint, bool accepted = true) {
        auto e = std::make_unique<RunEngine>(quillon::ui::testing::engineConfig(dir, endpoint));
        e->waitForHistory();
        if (accepted)
            e->setAcceptedTermsVersion(currentTermsVersion);
        return e;
    }
    template <typename T> static T* child(OnboardingSheet& sheet, const char* name) {
        T* found = sheet.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir dir;
    ankisim::Server server{quillon::ui::testing::smallCollection()};
    quillon::ui::testing::FakeDesktop desktop;
};

} // namespace

TEST_F(OnboardingTest, StepsGoForwardAndBackWithTheRightButtons) {
    auto e = engine(server.url());
    OnboardingSheet sheet(*e, desktop.services());
    sheet.show();
    auto* back = child<QPushButton>(sheet, "backButton");
    auto* next = child<QPushButton>(sheet, "continueButton");
    auto* start = child<QPushButton>(sheet, "getStartedButton");
    // One row per step in order, with whether Back, Continue and Get Started are visible.
    const struct {
        Step step;
        bool back, next, start;
    } expected[] = {{Step::welcome, false, true, false},
                    {Step::ankiConnect, true, true, false},
                    {Step::deckAndTags, true, true, false},
                    {Step::tour, true, false, true}};
    for (const auto& c : expected) {
        SCOPED_TRACE(int(c.step));
        EXPECT_EQ(sheet.step(), c.step);
        EXPECT_EQ(back->isVisible(), c.back);
        EXPECT_EQ(next->isVisible(), c.next);
        EXPECT_EQ(start->isVisible(), c.start);
        // Continue is clicked only on rows that show it, so the loop walks welcome to tour and
        // stops there.
        if (c.next)
            QTest::mouseClick(next, Qt::LeftButton);
    }
    // Back from the tour step returns to deck and tags.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(sheet.step(), Step::deckAndTags);
}

TEST_F(OnboardingTest, StoredAcceptanceStartsCheckedDisabledWithContinueEnabled) {
    auto e = engine(server.url());
    OnboardingSheet sheet(*e, desktop.services());
    EXPECT_TRUE(child<QCheckBox>(sheet, "termsCheckBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(sheet, "termsCheckBox")->isEnabled());
    // With the terms already accepted, Continue needs no tick from the user.
    EXPECT_TRUE(child<QPushButton>(sheet, "continueButton")->isEnabled());
}

TEST_F(OnboardingTest, CopyPutsTheCodeOnTheClipboardAndTheFirstPressesResetEndsCopied) {
    auto e = engine(server.url());
    OnboardingSheet sheet(*e, desktop.services());
    sheet.setStep(Step::ankiConnect);
    sheet.show();
    auto* copy = child<QPushButton>(sheet, "copyCodeButton");
    EXPECT_EQ(copy->text(), "Copy");
    // Presetting other text shows the copy really replaced the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copy->text(), "Copied");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), OnboardingSheet::addOnCode);
    // The second press comes about 1000 ms after the first, so a reset timed from the second would
    // come later than one timed from the first; the 2300 ms bound tells the two apart.
    QTest::qWait(1000);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), OnboardingSheet::addOnCode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->text() == "Copy"; }, 3000));
    EXPECT_LT(clock.elapsed(), 2300) << "the first press's reset counts, not the second's";
}

TEST_F(OnboardingTest, ConnectionBoxFollowsTheMonitorAndShowsWhatIsWrong) {
    auto e = engine(server.url());
    OnboardingSheet sheet(*e, desktop.services());
    sheet.setStep(Step::ankiConnect);
    sheet.show();
    auto* text = child<QLabel>(sheet, "connectionText");
    auto* diagnosis = child<QLabel>(sheet, "connectionDiagnosis");
    auto* check = child<QPushButton>(sheet, "checkConnectionButton");
    // Before the monitor starts, nothing has reported a connection.
    EXPECT_TRUE(text->text().startsWith("Not detected yet.")) << "nothing has answered yet";

    // The box changes only once the engine's connection monitor runs and reaches the server.
    e->startAnkiConnectionMonitor();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return text->text() == "AnkiConnect is responding -- you're all set."; }, 5000));
    // When connected, the check button and the diagnosis are hidden.
    EXPECT_FALSE(check->isVisible());
    EXPECT_FALSE(diagnosis->isVisible());

    // Anki quits while the step is shown: the next probe says so, with the reason.
    server.close();
    // Closing the server makes the next probe fail, and the box goes back to its not-detected
    // text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->text().startsWith("Not detected yet."); }, 5000));
    EXPECT_TRUE(check->isVisible());
    EXPECT_TRUE(diagnosis->isVisible());
    EXPECT_TRUE(diagnosis->text().startsWith("Nothing answers on 127.0.0.1:"))
        << diagnosis->text().toStdString();
}

TEST_F(OnboardingTest, DownloadLinkOpensThroughTheDesktop) {
    auto e = engine(server.url());
    OnboardingSheet sheet(*e, desktop.services());
    auto* hint = child<QLabel>(sheet, "ankiDownloadHint");
    // The signal is emitted directly, so no click is needed, and the link must reach the desktop's
    // opened links.
    emit hint->linkActivated(ankiDownloadUrl.toString());
    EXPECT_EQ(desktop.openedLinks, QList<QUrl>{ankiDownloadUrl});
    // The link shows the host name as its text.
    EXPECT_TRUE(hint->text().contains(">apps.ankiweb.net</a>"));
}

TEST_F(OnboardingTest, DeckAndTagsEditTheEngineAndResetShowsOnlyForAFetchedList) {
    auto e = engine(server.url());
    OnboardingSheet sheet(*e, desktop.services());
    sheet.setStep(Step::deckAndTags);
    sheet.show();
    auto* deck = child<QLineEdit>(sheet, "destinationDeckField");
    EXPECT_EQ(deck->text(), RunEngine::defaultDestinationDeck);
    deck->setFocus();
    deck->selectAll();
    // Typing updates the engine at each keystroke, before editing finishes.
    QTest::keyClicks(deck, "My Deck");
    EXPECT_EQ(e->destinationDeck(), "My Deck");
    deck->clear();
    // An empty deck name, once editing finishes, puts the default back in both the engine and the
    // field.
    emit deck->editingFinished();
    EXPECT_EQ(e->destinationDeck(), RunEngine::defaultDestinationDeck);
    EXPECT_EQ(deck->text(), RunEngine::defaultDestinationDeck);

    auto* reset = child<QPushButton>(sheet, "resetTagsButton");
    EXPECT_FALSE(reset->isVisible()) << "the built-in list is in use";
    QTest::mouseClick(child<QPushButton>(sheet, "fetchTagsButton"), Qt::LeftButton);
    auto* message = child<QLabel>(sheet, "lastFetchMessage");
    // Fetching goes through the server, so the test waits up to 10 s for the result message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->isVisible(); }, 10000));
    EXPECT_EQ(message->text(), e->statusMessage());
    // Reset is only checked when the fetch switched to a custom tag set.
    if (e->isUsingCustomTagSet()) {
        EXPECT_TRUE(reset->isVisible());
        QTest::mouseClick(reset, Qt::LeftButton);
        EXPECT_FALSE(reset->isVisible());
        // Resetting hides the reset button and the fetch message together.
        EXPECT_FALSE(message->isVisible());
    }
}
