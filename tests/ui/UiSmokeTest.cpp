// The program on a real X display, end to end: the window opens, the check
// against a simulated Anki fills the results, and "Unsuspend" runs.
// scripts/ui-smoke runs it under Xvfb against the simulator's server; anywhere
// else (offscreen) it is skipped.

#include "UiTestSupport.h"
#include "engine/RunEngine.h"
#include "ui/MainWindow.h"
#include "ui/ProductInfo.h"
#include "ui/RootView.h"
#include "ui/SidebarButton.h"
#include "ui/TessaroApp.h"
#include "ui/review/AnalyzedKeywordRow.h"
#include "ui/review/CustomKeywordsView.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

TEST(UiSmoke, WindowChecksAndUnsuspendsOnARealDisplay) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display; scripts/ui-smoke provides one";

    // The simulator scripts/ui-smoke started, or one of our own.
    QUrl endpoint(qEnvironmentVariable("QUILLON_SMOKE_ANKI"));
    std::unique_ptr<ankisim::Server> local;
    if (endpoint.isEmpty()) {
        local = std::make_unique<ankisim::Server>(testing::smallCollection());
        ASSERT_TRUE(local->listen());
        endpoint = local->url();
    }

    QTemporaryDir dir;
    testing::FakeDesktop desktop;
    TessaroApp app(testing::engineConfig(dir, endpoint), desktop.services());
    RunEngine& engine = app.engine();
    engine.setHasCompletedOnboarding(true);
    engine.setAcceptedTermsVersion(currentTermsVersion);
    engine.setCustomKeywordsText(testing::twoLectureSearches());

    app.openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    RootView& root = *app.mainWindow().rootView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.ankiConnected() == RunEngine::Connection::connected; }, 15000));

    QTest::mouseClick(root.sidebarButton(RootView::Section::custom), Qt::LeftButton);
    auto& review = *static_cast<CustomKeywordsView*>(root.screen(RootView::Section::custom));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !engine.isRunning() && review.panel() == CustomKeywordsView::Panel::results; }, 15000));
    EXPECT_EQ(review.findChildren<AnalyzedKeywordRow*>().size(), 3);

    QTest::mouseClick(review.findChild<QPushButton*>(QStringLiteral("unsuspendButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isRunning() && engine.history().size() == 1; }, 15000));
    const RunRecord& run = engine.history().first();
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.totalMatched, 20);
    EXPECT_EQ(run.totalUnsuspended, 10);
    if (local) {
        EXPECT_FALSE(local->collection().isSuspended(100));
    }

    const QString shot = qEnvironmentVariable("QUILLON_SMOKE_SCREENSHOT");
    if (!shot.isEmpty()) {
        // The new "Recent runs" card grows the page: let the scroll area catch up and repaint.
        QWidget* page = review.findChild<QScrollArea*>()->widget();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return page->height() >= page->heightForWidth(page->width()); }, 5000));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // What the X server shows, not a re-render.
        const QPixmap pixels = app.mainWindow().screen()->grabWindow(app.mainWindow().winId());
        EXPECT_TRUE(pixels.save(shot)) << shot.toStdString();
    }
}

} // namespace
} // namespace quillon::ui
