/*
 * Exercises the application shell: RootView's sidebar and screen stack, the history-save warning,
 * the Anki status indicator and its connection monitor, the onboarding gate and its sheet, and
 * TessaroApp with its tray menu and window. Each test builds a RunEngine on a temporary directory,
 * pointed at a simulated Anki server, a silent TCP listener or a closed port. It then watches
 * widgets react to engine state. Most tests first mark onboarding complete with the current terms
 * so the gate stays out of the way; the gate tests start from fresh engines instead. Asynchronous
 * probes are awaited with QTest::qWaitFor, and desktop actions such as opening links and quitting
 * are recorded by a fake desktop.
 */
#include "UiTestSupport.h"
#include "engine/RunEngine.h"
#include "ui/AnkiStatusIndicator.h"
#include "ui/MainWindow.h"
#include "ui/OnboardingSheet.h"
#include "ui/ProductInfo.h"
#include "ui/RootView.h"
#include "ui/SidebarButton.h"
#include "ui/TessaroApp.h"
#include "ui/Theme.h"
#include "ui/UpdateController.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace quillon::ui {
namespace {

using namespace std::chrono_literals;
using Section = RootView::Section;
using Connection = RunEngine::Connection;

class ShellTest : public ::testing::Test {
protected:
    // The simulated server must be listening before any engine takes its URL; its error string
    // explains a failed listen.
    void SetUp() override { ASSERT_TRUE(server.listen()) << server.errorString().toStdString(); }

    // An engine whose user has been through onboarding, so no sheet gets in the way.
    std::unique_ptr<RunEngine> onboardedEngine(const QUrl& endpoint) {
        auto engine = std::make_unique<RunEngine>(testing::engineConfig(dir, endpoint));
        engine->waitForHistory();
        // Setting both the completion flag and the current terms version is what the gate tests
        // below show is needed to keep the sheet away; either one alone still presents it.
        engine->setHasCompletedOnboarding(true);
        engine->setAcceptedTermsVersion(currentTermsVersion);
        return engine;
    }

    QTemporaryDir dir;
    ankisim::Server server{testing::smallCollection()};
    UpdateController updates;
    testing::FakeDesktop desktop;
};

TEST_F(ShellTest, SidebarListsTheFiveSectionsInOrderAndSwitchesScreens) {
    auto engine = onboardedEngine(server.url());
    RootView root(*engine, updates, desktop.services());
    root.resize(1000, 640);
    root.show();

    // The expected sidebar order and labels. "Review & Run" also checks that the "&" is shown
    // literally rather than taken as a mnemonic.
    const std::pair<Section, const char*> expected[] = {{Section::upload, "Upload Lecture"},
                                                        {Section::custom, "Review & Run"},
                                                        {Section::runs, "History"},
                                                        {Section::lectures, "Lectures"},
                                                        {Section::settings, "Settings"}};
    int previousY = -1;
    for (const auto& [section, label] : expected) {
        SidebarButton* button = root.sidebarButton(section);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(label));
        // The Go menu shows the same name, not a mnemonic made of its "&".
        EXPECT_EQ(root.sectionAction(section)->iconText(), QString::fromUtf8(label));
        // Each button must sit strictly lower than the one before it, so the list order is the
        // screen order.
        EXPECT_GT(button->y(), previousY) << label << " is out of order";
        previousY = button->y();
    }
    // The status indicator must sit below the last section button, and the sidebar must be 220
    // pixels wide.
    EXPECT_GT(root.ankiStatusIndicator()->y(), previousY);
    EXPECT_EQ(root.findChild<QWidget*>(QStringLiteral("sidebar"))->width(), 220);

    auto* stack = root.findChild<QStackedWidget*>(QStringLiteral("screenStack"));
    // The shell opens on the upload screen with its button checked.
    EXPECT_EQ(root.selection(), Section::upload);
    EXPECT_TRUE(root.sidebarButton(Section::upload)->isChecked());
    EXPECT_EQ(stack->currentWidget(), root.screen(Section::upload));

    QTest::mouseClick(root.sidebarButton(Section::runs), Qt::LeftButton);
    EXPECT_EQ(root.selection(), Section::runs);
    EXPECT_EQ(stack->currentWidget(), root.screen(Section::runs));
    // Selecting another section unchecks the previous button, leaving only one checked.
    EXPECT_FALSE(root.sidebarButton(Section::upload)->isChecked());
}

TEST_F(ShellTest, AFailedSaveStaysInViewUntilASaveGoesThrough) {
    auto engine = onboardedEngine(server.url());
    RootView root(*engine, updates, desktop.services());
    EXPECT_TRUE(root.saveWarningLabel()->isHidden());

    // No file can be written at all: not even the lock beside the history.
    rlimit saved{};
    // The current file-size limit is saved so it can be restored once the failure has been forced.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit none = saved;
    // A soft limit of zero makes every write that would grow a file fail.
    none.rlim_cur = 0;
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignoring it turns the
    // overrun into a failed write the engine can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    // Clearing and then flushing while the limit holds forces a history save that fails.
    engine->clearHistory();
    engine->flushHistory();
    // The limit and the old handler are restored before any assertion, so later writes work
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(root.saveWarningLabel()->isHidden());
    EXPECT_TRUE(root.saveWarningLabel()->text().startsWith("The history could not be saved: "))
        << root.saveWarningLabel()->text().toStdString();
    // Unrelated engine changes must not hide the warning.
    engine->setCustomKeywordsText("anything"); // other operations leave it in view
    EXPECT_FALSE(root.saveWarningLabel()->isHidden());

    // A run is deleted with a fresh random id and history is flushed again. That save succeeds,
    // which hides the warning and leaves the history file on disk.
    engine->deleteRun(QUuid::createUuid());
    engine->flushHistory();
    EXPECT_TRUE(root.saveWarningLabel()->isHidden());
    EXPECT_TRUE(QFile::exists(engine->historyURL()));
}

TEST_F(ShellTest, StatusIndicatorShowsEachConnectionState) {
    auto engine = onboardedEngine(server.url());
    AnkiStatusIndicator indicator(*engine);
    // Each state's dot color, caption and tooltip. When the state is set directly, not-responding
    // carries fixed help text with no measured timeout.
    const struct {
        Connection state;
        QColor color;
        const char* caption;
        const char* help;
    } cases[] = {
        {Connection::unknown, theme::secondaryText(), "Checking Anki…",
         "Probing AnkiConnect on 127.0.0.1:8765."},
        {Connection::connected, theme::green(), "Anki connected",
         "AnkiConnect is responding. You're good to run searches."},
        {Connection::notConnected, theme::orange(), "Anki not running",
         "Open the Anki desktop app (with the AnkiConnect add-on installed) -- searching, unsuspending, and "
         "subdecks all need it. Click to check again."},
        {Connection::notResponding, theme::orange(), "Anki not responding",
         "Anki is open but did not answer in time -- close any dialog it shows or wait for its sync to "
         "finish. "
         "Click to check again."},
    };
    // Walk the states in a loop so every transition into each one is seen.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            // Setting the state directly on the engine is enough for the indicator to update; no
            // probe is involved.
            engine->setAnkiConnected(c.state);
            EXPECT_EQ(indicator.caption(), QString::fromUtf8(c.caption));
            EXPECT_EQ(indicator.toolTip(), QString::fromUtf8(c.help));
            EXPECT_EQ(indicator.dotColor(), c.color);
        }
}

TEST_F(ShellTest, ClickingTheIndicatorProbesAndGoesStraightBetweenDefiniteStates) {
    auto engine = onboardedEngine(server.url());
    AnkiStatusIndicator indicator(*engine);
    indicator.show();
    // A fresh engine reports unknown until a probe completes.
    ASSERT_EQ(engine->ankiConnected(), Connection::unknown);

    // A click starts a probe, which the simulated server logs as a "version" action.
    QTest::mouseClick(&indicator, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->ankiConnected() != Connection::unknown; }, 10000));
    EXPECT_EQ(engine->ankiConnected(), Connection::connected);
    EXPECT_EQ(indicator.caption(), QStringLiteral("Anki connected"));
    EXPECT_TRUE(server.loggedActions().contains(QStringLiteral("version")));

    // Anki quits: the next click turns it orange without "Checking Anki…" in between.
    server.close();
    // Captions are collected on every ankiConnectedChanged emission, so any passage through
    // unknown would add "Checking Anki…" to the list.
    QStringList captions;
    QObject::connect(engine.get(), &RunEngine::ankiConnectedChanged, &indicator,
                     [&] { captions.append(indicator.caption()); });
    QTest::mouseClick(&indicator, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->ankiConnected() == Connection::notConnected; }, 10000));
    // Exactly one emission is seen, going straight from connected to not running.
    EXPECT_EQ(captions, QStringList{QStringLiteral("Anki not running")});
}

TEST_F(ShellTest, AnkiThatTakesTheConnectionButNeverAnswersReadsNotRespondingWithTheDiagnosisAsHelp) {
    QTcpServer silent; // accepts and keeps quiet, like Anki behind a modal dialog
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir data;
    EngineConfig config =
        testing::engineConfig(data, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    // The short probe timeout keeps the test fast and is echoed in the help text as "300 ms".
    config.probeTimeout = std::chrono::milliseconds(300);
    RunEngine engine(config);
    AnkiStatusIndicator indicator(engine);
    indicator.show();
    QTest::mouseClick(&indicator, Qt::LeftButton);
    // The listener accepts the connection but never replies. The probe therefore ends by timeout
    // and reports notResponding rather than notConnected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.ankiConnected() != Connection::unknown; }, 10000));
    EXPECT_EQ(engine.ankiConnected(), Connection::notResponding);
    EXPECT_EQ(indicator.caption(), QStringLiteral("Anki not responding"));
    EXPECT_TRUE(
        indicator.toolTip().startsWith("Anki is open but did not answer within 300 ms. Close any dialog"))
        << indicator.toolTip().toStdString();
}

TEST_F(ShellTest, ClickOnAClosedPortReadsNotRunning) {
    // With nothing listening, the connection is refused; that reads as notConnected with an orange
    // dot.
    auto engine = onboardedEngine(testing::closedPortUrl());
    AnkiStatusIndicator indicator(*engine);
    indicator.show();
    QTest::mouseClick(&indicator, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->ankiConnected() != Connection::unknown; }, 10000));
    EXPECT_EQ(engine->ankiConnected(), Connection::notConnected);
    EXPECT_EQ(indicator.dotColor(), theme::orange());
}

TEST_F(ShellTest, MonitorStartsWhenTheWindowFirstAppearsAndTurnsGreenWithoutAClick) {
    const QUrl url = server.url();
    const quint16 port = server.port();
    // The server is closed before the engine exists, so the first automatic probe fails. Its URL
    // and port are kept so it can be reopened later.
    server.close();
    auto engine = onboardedEngine(url);
    RootView root(*engine, updates, desktop.services());
    // Building the RootView alone does not start monitoring; showing it does.
    EXPECT_FALSE(engine->isMonitorRunning());
    root.show();
    EXPECT_TRUE(engine->isMonitorRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->ankiConnected() == Connection::notConnected; }, 10000));

    // Listening again on the same port lets the running monitor reach connected on its own,
    // without a click, within ten seconds.
    ASSERT_TRUE(server.listen(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->ankiConnected() == Connection::connected; }, 10000));
    EXPECT_EQ(root.ankiStatusIndicator()->caption(), QStringLiteral("Anki connected"));
}

// --- onboarding gate ---------------------------------------------------------

class OnboardingGateTest : public ShellTest {
protected:
    // Shows the root and waits up to five seconds for the gate to create and show its sheet.
    void present(RootView& root) {
        root.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return root.onboardingSheet() && root.onboardingSheet()->isVisible(); }, 5000));
    }
    // Looks up a widget inside the current onboarding sheet by object name.
    template <typename T> T* sheetChild(RootView& root, const char* name) {
        return root.onboardingSheet()->findChild<T*>(QString::fromLatin1(name));
    }
    void finish(RootView& root) {
        // From the first step, stepCount - 1 Continue clicks reach the last step, where Get
        // Started ends onboarding.
        for (int i = 1; i < OnboardingSheet::stepCount; ++i)
            QTest::mouseClick(sheetChild<QPushButton>(root, "continueButton"), Qt::LeftButton);
        QTest::mouseClick(sheetChild<QPushButton>(root, "getStartedButton"), Qt::LeftButton);
    }
};

TEST_F(OnboardingGateTest, PresentsTheSheetUnlessDoneWithTheCurrentTerms) {
    // Of these six combinations, only the last, completed with one exact accepted version, keeps
    // the sheet away. A missing completion, an empty version or any other version string each
    // presents it.
    const struct {
        bool completed;
        const char* accepted;
        bool sheet;
    } cases[] = {
        {false, "", true},          {false, "2026-07-20", true}, {true, "", true},
        {true, "2025-01-15", true}, {true, "2026-07-21", true},  {true, "2026-07-20", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.completed << " " << c.accepted);
        // Each case gets its own data directory, so settings stored by an earlier case cannot
        // carry over.
        QTemporaryDir fresh;
        RunEngine engine(testing::engineConfig(fresh, server.url()));
        engine.waitForHistory();
        engine.setHasCompletedOnboarding(c.completed);
        engine.setAcceptedTermsVersion(QString::fromUtf8(c.accepted));
        RootView root(engine, updates, desktop.services());
        root.show();
        QCoreApplication::processEvents(); // the gate is evaluated once the window is up
        EXPECT_EQ(root.onboardingSheet() != nullptr, c.sheet);
        // onboardingGateHolds must agree with whether a sheet exists.
        EXPECT_EQ(root.onboardingGateHolds(), c.sheet);
    }
}

TEST_F(OnboardingGateTest, AcceptingTheTermsAndGettingStartedDismissesItForGood) {
    QTemporaryDir fresh;
    RunEngine engine(testing::engineConfig(fresh, server.url()));
    engine.waitForHistory();
    RootView root(engine, updates, desktop.services());
    present(root);

    auto* terms = sheetChild<QCheckBox>(root, "termsCheckBox");
    auto* next = sheetChild<QPushButton>(root, "continueButton");
    // A fresh start shows the terms unchecked, and Continue stays disabled until they are
    // accepted.
    EXPECT_FALSE(terms->isChecked());
    EXPECT_TRUE(terms->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    QTest::mouseClick(terms, Qt::LeftButton);
    // Ticking the box stores currentTermsVersion on the engine immediately.
    EXPECT_EQ(engine.acceptedTermsVersion(), currentTermsVersion);
    EXPECT_TRUE(terms->isChecked());
    EXPECT_FALSE(terms->isEnabled()) << "acceptance cannot be taken back";
    ASSERT_TRUE(next->isEnabled());

    // A QPointer turns null once the object it watches is destroyed, which lets the test see the
    // dismissed sheet go away.
    QPointer<OnboardingSheet> sheet = root.onboardingSheet();
    finish(root);
    EXPECT_EQ(root.onboardingSheet(), nullptr);
    EXPECT_TRUE(engine.hasCompletedOnboarding());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "the dismissed sheet is released";

    // Stored at once: a later start sees both.
    QSettings stored(fresh.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(stored.value(RunEngine::acceptedTermsVersionKey).toString(), currentTermsVersion);
    // The completion flag is read back from the INI file as the string "true".
    EXPECT_EQ(stored.value(RunEngine::hasCompletedOnboardingKey).toString(), QStringLiteral("true"));
}

TEST_F(OnboardingGateTest, ClosingWithoutAcceptingBringsTheSheetBack) {
    // First start, and a returning user who accepted older terms (completion does not change then).
    for (bool completedBefore : {false, true}) {
        SCOPED_TRACE(completedBefore ? "completed before" : "first start");
        QTemporaryDir fresh;
        RunEngine engine(testing::engineConfig(fresh, server.url()));
        engine.waitForHistory();
        engine.setHasCompletedOnboarding(completedBefore);
        // The first start has no accepted terms; the returning user has an older version string.
        engine.setAcceptedTermsVersion(completedBefore ? QStringLiteral("2025-11-02") : QString());
        RootView root(engine, updates, desktop.services());
        present(root);

        QPointer<OnboardingSheet> first = root.onboardingSheet();
        // Closing without accepting leaves the gate holding, so a new sheet object replaces the
        // closed one and is shown again. In both cases the completion flag reads true afterwards.
        first->close(); // the window system's close
        EXPECT_TRUE(engine.hasCompletedOnboarding());
        ASSERT_NE(root.onboardingSheet(), nullptr);
        EXPECT_NE(root.onboardingSheet(), first.data());
        EXPECT_TRUE(QTest::qWaitFor([&] { return root.onboardingSheet()->isVisible(); }, 2000));
    }
}

TEST_F(OnboardingGateTest, OlderAcceptedTermsPresentTheSheetEvenAfterCompletion) {
    QTemporaryDir fresh;
    RunEngine engine(testing::engineConfig(fresh, server.url()));
    engine.waitForHistory();
    engine.setHasCompletedOnboarding(true);
    engine.setAcceptedTermsVersion(QStringLiteral("2025-11-02"));
    RootView root(engine, updates, desktop.services());
    present(root);
    auto* terms = sheetChild<QCheckBox>(root, "termsCheckBox");
    EXPECT_FALSE(terms->isChecked()) << "an older acceptance does not count";

    // Accepting the current terms and walking to the last step opens the gate.
    QTest::mouseClick(terms, Qt::LeftButton);
    finish(root);
    EXPECT_EQ(root.onboardingSheet(), nullptr);
    EXPECT_FALSE(root.onboardingGateHolds());
}

TEST_F(OnboardingGateTest, AskingForSetupAgainPresentsItWithTheTermsAlreadyAccepted) {
    auto engine = onboardedEngine(server.url());
    RootView root(*engine, updates, desktop.services());
    root.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(root.onboardingSheet(), nullptr);

    // Clearing completion presents the sheet at once, with no event-loop pass. The current terms
    // are already accepted, so their box is ticked and locked and Continue is enabled.
    engine->setHasCompletedOnboarding(false);
    ASSERT_NE(root.onboardingSheet(), nullptr);
    auto* terms = sheetChild<QCheckBox>(root, "termsCheckBox");
    EXPECT_TRUE(terms->isChecked());
    EXPECT_FALSE(terms->isEnabled());
    EXPECT_TRUE(sheetChild<QPushButton>(root, "continueButton")->isEnabled());
}

TEST_F(OnboardingGateTest, TermsLinksOpenThroughTheDesktop) {
    QTemporaryDir fresh;
    RunEngine engine(testing::engineConfig(fresh, server.url()));
    engine.waitForHistory();
    RootView root(engine, updates, desktop.services());
    present(root);
    // Both links go through the fake desktop, which records them in click order.
    QTest::mouseClick(sheetChild<QPushButton>(root, "termsLink"), Qt::LeftButton);
    QTest::mouseClick(sheetChild<QPushButton>(root, "privacyLink"), Qt::LeftButton);
    EXPECT_EQ(desktop.openedLinks, (QList<QUrl>{termsOfServiceUrl, privacyPolicyUrl}));
    EXPECT_EQ(sheetChild<QPushButton>(root, "termsLink")->text(),
              QStringLiteral("Read the Terms of Service"));
    EXPECT_EQ(sheetChild<QPushButton>(root, "privacyLink")->text(),
              QStringLiteral("Read the Privacy Policy"));
}

// --- the application object ---------------------------------------------------

class TessaroAppTest : public ShellTest {
protected:
    std::unique_ptr<TessaroApp> makeApp(bool tray) {
        // Tray availability is set on the fake desktop before the app is built from its services.
        desktop.trayAvailable = tray;
        auto app = std::make_unique<TessaroApp>(testing::engineConfig(dir, server.url()), desktop.services());
        // Onboarding is completed on the app's own engine so the gate does not hold.
        app->engine().setHasCompletedOnboarding(true);
        app->engine().setAcceptedTermsVersion(currentTermsVersion);
        return app;
    }

    // Collects the text of a menu's actions, skipping separators.
    static QStringList entries(const QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts.append(action->text());
        return texts;
    }
};

TEST_F(TessaroAppTest, TrayMenuHoldsOpenWindowTheLiveStatusAndQuit) {
    auto app = makeApp(true);
    // The tray menu lists opening the window, the engine's current status ("Idle" at start) and
    // quitting.
    EXPECT_EQ(entries(app->trayMenu()), (QStringList{QStringLiteral("Open Window"), QStringLiteral("Idle"),
                                                     QStringLiteral("Quit Quillon")}));
    EXPECT_FALSE(app->statusAction()->isEnabled()) << "the status line is read only";

    // A run with nothing to run says so in the status line, and the tray follows.
    app->engine().waitForHistory();
    // Starting a run with no keywords fails at once with a message, and the disabled status entry
    // shows that same text.
    app->engine().startRun();
    EXPECT_EQ(app->statusAction()->text(),
              QStringLiteral("Enter at least one keyword to run a custom search."));

    app->trayMenu()->findChild<QAction*>(QStringLiteral("quitAction"))->trigger();
    // Quitting goes through the desktop's quit, counted once.
    EXPECT_EQ(desktop.quitCalls, 1);
}

TEST_F(TessaroAppTest, ClosingTheWindowQuitsOnlyWhereNoTrayCanBringItBack) {
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        // The quit counter is reset because both rounds share the fixture's fake desktop.
        desktop.quitCalls = 0;
        auto app = makeApp(tray);
        app->openWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
        EXPECT_EQ(app->mainWindow().windowTitle(), QStringLiteral("Quillon"));
        // The central widget must keep a minimum size of at least 940 by 580.
        EXPECT_GE(app->mainWindow().centralWidget()->minimumWidth(), 940);
        EXPECT_GE(app->mainWindow().centralWidget()->minimumHeight(), 580);

        app->mainWindow().close();
        EXPECT_FALSE(app->mainWindow().isVisible());
        // Closing hides the window. Only when no tray is available does it also quit, and only
        // then is there no tray icon.
        EXPECT_EQ(desktop.quitCalls, tray ? 0 : 1);
        EXPECT_EQ(app->trayIcon() != nullptr, tray);

        if (tray) {
            // With a tray, the Open Window entry shows the hidden window again.
            app->trayMenu()->findChild<QAction*>(QStringLiteral("openWindowAction"))->trigger();
            EXPECT_TRUE(app->mainWindow().isVisible());
        }
    }
}

TEST_F(TessaroAppTest, CheckForUpdatesIsGreyedOutWithoutAnUpdater) {
    auto app = makeApp(false);
    // Without an updater, the controller reports notBuiltIn and cannot check. The menu action
    // keeps its label but is disabled.
    EXPECT_EQ(app->updateController().status(), UpdateController::Status::notBuiltIn);
    EXPECT_FALSE(app->updateController().canCheckForUpdates());
    QAction* check = app->mainWindow().checkForUpdatesAction();
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(check->isEnabled());
}

} // namespace
} // namespace quillon::ui
