/*
 * Drives the lecture-upload screen: choosing and dropping slide decks, titles taken from file
 * names, the derive button's state and label, handing the choice to the upload pipeline, and
 * creating subjects. Through the whole RootView it also covers dropping decks on the window and
 * deriving searches with the engine's own pipeline against the simulated Anki. The fixture starts
 * the simulator in SetUp and builds the view lazily on the first call to view(), so a test can
 * choose whether the pipeline is built. The pipeline's start only records its arguments in
 * started, and the file dialog answers with picked while counting calls in dialogs.
 */
#include "DeckFixtures.h"
#include "UiTestSupport.h"
#include "engine/RunEngine.h"
#include "ui/ProductInfo.h"
#include "ui/ProgressButton.h"
#include "ui/RootView.h"
#include "ui/UpdateController.h"
#include "ui/review/CustomKeywordsView.h"
#include "ui/upload/TaxonomyPicker.h"
#include "ui/upload/UploadLectureView.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

struct StartedUpload {
    QList<SlideDeckUpload> uploads;
    QString subject;
    QString objective;
};

class UploadScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()) << server.errorString().toStdString(); }

    // The first call decides everything: with pipelineBuilt false the pipeline gets no start and
    // no slideTextDestination, and later calls return the same view whatever they pass.
    UploadLectureView& view(bool pipelineBuilt = true) {
        if (!view_) {
            UploadPipeline pipeline;
            if (pipelineBuilt) {
                pipeline.start = [this](QList<SlideDeckUpload> uploads, QString subject, QString objective) {
                    started.append({std::move(uploads), std::move(subject), std::move(objective)});
                };
                pipeline.slideTextDestination = QStringLiteral("Slide text goes to the concept service.");
            }
            engine.waitForHistory();
            view_ = std::make_unique<UploadLectureView>(engine, std::move(pipeline), [this](QWidget*) {
                ++dialogs;
                return picked;
            });
            view_->resize(900, 800);
            view_->show();
        }
        return *view_;
    }
    QList<QLineEdit*> titleFields() {
        return view().findChildren<QLineEdit*>(QStringLiteral("lectureTitleField"));
    }
    QStringList titles() {
        QStringList result;
        for (const SelectedFile& file : view().selectedFiles())
            result.append(file.title);
        return result;
    }

    QTemporaryDir dir;
    ankisim::Server server{testing::smallCollection()};
    RunEngine engine{testing::engineConfig(dir, server.url())};
    QStringList picked;
    int dialogs = 0;
    QList<StartedUpload> started;

private:
    // Members are destroyed in reverse order of declaration, so this last one is destroyed first,
    // while the engine it was built on still exists.
    std::unique_ptr<UploadLectureView> view_; // goes before the engine
};

TEST_F(UploadScreenTest, PickedDecksAreListedOnceWithTitlesFromTheirNames) {
    picked = {QStringLiteral("/slides/Cardio_Block-2 Lecture.pdf"),
              QStringLiteral("/slides/ renal_ week.PPTX"), QStringLiteral("/slides/notes.docx"),
              QStringLiteral("/slides/Cardio_Block-2 Lecture.pdf")};
    view().findChild<QPushButton*>(QStringLiteral("chooseFilesButton"))->click();
    EXPECT_EQ(dialogs, 1);
    // The .docx file is skipped and the repeated path is listed once. Titles drop the folder and
    // the extension, turn _ and - into spaces and trim the ends, so " renal_ week.PPTX" becomes
    // "renal  week" with both inner spaces kept.
    EXPECT_EQ(titles(), (QStringList{"Cardio Block 2 Lecture", "renal  week"}));
    ASSERT_EQ(titleFields().size(), 2);
    EXPECT_EQ(titleFields()[0]->text(), QStringLiteral("Cardio Block 2 Lecture"));
    EXPECT_EQ(titleFields()[0]->placeholderText(), QStringLiteral("Lecture title"));

    // A second dialog with a file already listed adds only the new one.
    picked = {QStringLiteral("/slides/Cardio_Block-2 Lecture.pdf"), QStringLiteral("/slides/a.b-c.pdf")};
    view().chooseFiles();
    // Only the last extension goes, so "a.b-c.pdf" keeps its dot and becomes "a.b c"; the lecture
    // already listed is not added twice.
    EXPECT_EQ(titles(), (QStringList{"Cardio Block 2 Lecture", "renal  week", "a.b c"}));

    picked.clear(); // cancelled
    view().chooseFiles();
    // An empty answer from the dialog leaves the list as it was.
    EXPECT_EQ(view().selectedFiles().size(), 3);
    EXPECT_FALSE(view().findChild<QWidget*>(QStringLiteral("noFilesRow"))->isVisible());
}

TEST_F(UploadScreenTest, DroppedSlideDecksAreAddedAndOtherFilesIgnored) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/slides/Week_1.pptx")),
                  QUrl::fromLocalFile(QStringLiteral("/slides/photo.png")),
                  QUrl(QStringLiteral("https://x/y.pdf"))});
    // A drop arrives only where the drag entered and was welcomed.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The PNG and the remote https URL are ignored; only the local .pptx is taken, titled "Week
    // 1".
    EXPECT_EQ(titles(), QStringList{"Week 1"});
}

TEST_F(UploadScreenTest, DeriveButtonFollowsFilesTitlesAndTheEngine) {
    ProgressButton* derive = view().deriveButton();
    EXPECT_FALSE(derive->isEnabled()) << "no file";
    EXPECT_EQ(derive->text(), QStringLiteral("Derive Searches"));

    view().addFiles({QStringLiteral("/s/one.pdf")});
    EXPECT_TRUE(derive->isEnabled());
    EXPECT_EQ(derive->text(), QStringLiteral("Derive Searches"));
    view().addFiles({QStringLiteral("/s/two.pdf"), QStringLiteral("/s/three.pdf")});
    // With one file the label stays plain; with three files it names the count.
    EXPECT_EQ(derive->text(), QStringLiteral("Derive Searches for 3 Lectures"));

    for (const char* title : {"", " \t ", "ok"}) {
        // The second file's title is replaced with each string in turn; empty and whitespace-only
        // titles turn the button off, and only "ok" turns it on.
        QLineEdit* field = titleFields()[1];
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromUtf8(title));
        EXPECT_EQ(derive->isEnabled(), QByteArray(title) == "ok") << '"' << title << '"';
    }

    // 300 ms of simulated latency keeps the run going long enough to check the busy state and to
    // confirm that derive() starts nothing meanwhile.
    server.setLatency(std::chrono::milliseconds(300));
    engine.setCustomKeywordsText(testing::twoLectureSearches());
    engine.startRun();
    ASSERT_TRUE(engine.isRunning());
    EXPECT_FALSE(derive->isEnabled());
    EXPECT_TRUE(derive->isBusy());
    view().derive();
    EXPECT_TRUE(started.isEmpty()) << "nothing starts while the engine runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isRunning(); }, 15000));
    EXPECT_TRUE(derive->isEnabled());
}

TEST_F(UploadScreenTest, DeriveHandsOverTheDecksInOrderAndClearsTheChoice) {
    engine.setKnownSubjects({QStringLiteral("Renal")});
    view().addFiles({QStringLiteral("/s/b_lecture.pdf"), QStringLiteral("/s/a_lecture.pptx")});
    view().setTitle(view().selectedFiles()[1].id, QStringLiteral("Renamed"));
    // With one known subject the menu reads None, a separator, then Renal, so index 2 is Renal.
    view().subjectPicker()->menu()->actions().at(2)->trigger(); // "Renal"
    EXPECT_EQ(view().selectedSubject(), QStringLiteral("Renal"));

    QTest::mouseClick(view().deriveButton(), Qt::LeftButton);
    ASSERT_EQ(started.size(), 1);
    // Uploads keep the order in which the files were added and carry the second file's edited
    // title; no objective is passed.
    EXPECT_EQ(started[0].uploads,
              (QList<SlideDeckUpload>{{QStringLiteral("/s/b_lecture.pdf"), QStringLiteral("b lecture")},
                                      {QStringLiteral("/s/a_lecture.pptx"), QStringLiteral("Renamed")}}));
    EXPECT_EQ(started[0].subject, QStringLiteral("Renal"));
    EXPECT_EQ(started[0].objective, QString());
    // A started derive clears the files and the subject, which turns the button off again.
    EXPECT_TRUE(view().selectedFiles().isEmpty());
    EXPECT_TRUE(view().selectedSubject().isEmpty());
    EXPECT_FALSE(view().deriveButton()->isEnabled());
}

TEST_F(UploadScreenTest, WithoutThePipelineDeriveStaysOffAndTheScreenSaysSo) {
    // This first view() call fixes the pipeline as unbuilt, and the later calls reuse that same
    // view.
    view(false).addFiles({QStringLiteral("/s/one.pdf")});
    EXPECT_FALSE(view().deriveButton()->isEnabled());
    view().derive();
    EXPECT_TRUE(started.isEmpty());
    // Without a pipeline, the destination label shows text containing this phrase instead of a
    // sentence supplied by the pipeline.
    EXPECT_TRUE(view()
                    .findChild<QLabel*>(QStringLiteral("slideTextDestination"))
                    ->text()
                    .contains(QStringLiteral("leaves this computer")));
}

TEST_F(UploadScreenTest, ANewSubjectIsTrimmedSelectedAndRemembered) {
    TaxonomyPicker* picker = view().subjectPicker();
    EXPECT_EQ(picker->text(), QStringLiteral("None"));
    QStringList entries;
    for (QAction* action : picker->menu()->actions())
        entries.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    // With no known subjects, the menu holds only None, two separators with nothing between them,
    // and the create entry.
    EXPECT_EQ(entries, (QStringList{"None", "--", "--", "Create New Subject…"}));

    picker->showNewValuePrompt();
    ASSERT_NE(picker->newValueField(), nullptr);
    EXPECT_FALSE(picker->addButton()->isEnabled());
    QTest::keyClicks(picker->newValueField(), QStringLiteral("  "));
    EXPECT_FALSE(picker->addButton()->isEnabled()) << "only spaces";
    // The field now holds "  Neuro  "; the add button turns on once something other than spaces
    // has been typed.
    QTest::keyClicks(picker->newValueField(), QStringLiteral("Neuro  "));
    EXPECT_TRUE(picker->addButton()->isEnabled());
    QTest::keyClick(picker->newValueField(), Qt::Key_Return);

    // The value is trimmed to "Neuro", selected, stored in the engine's known subjects and offered
    // by the picker.
    EXPECT_EQ(view().selectedSubject(), QStringLiteral("Neuro"));
    EXPECT_EQ(picker->text(), QStringLiteral("Neuro"));
    EXPECT_EQ(engine.knownSubjects(), QStringList{"Neuro"});
    EXPECT_TRUE(picker->options().contains(QStringLiteral("Neuro")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->newValuePrompt() == nullptr; }, 2000));

    picker->menu()->actions().at(0)->trigger(); // "None"
    EXPECT_TRUE(view().selectedSubject().isEmpty());
}

TEST_F(UploadScreenTest, DecksDroppedOnTheWindowOpenUploadAndLeavingItForgetsThem) {
    engine.setHasCompletedOnboarding(true);
    engine.setAcceptedTermsVersion(currentTermsVersion);
    UpdateController updates;
    testing::FakeDesktop desktop;
    RootView root(engine, updates, desktop.services());
    root.resize(1000, 700);
    root.show();
    // Starting on another section shows that a drop switches the window to the upload screen.
    root.setSelection(RootView::Section::runs);
    auto* upload = static_cast<UploadLectureView*>(root.screen(RootView::Section::upload));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/slides/Renal_1.pdf"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drag enters and drops on the RootView itself, not on the upload screen.
    QCoreApplication::sendEvent(&root, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root, &drop);
    EXPECT_EQ(root.selection(), RootView::Section::upload);
    ASSERT_EQ(upload->selectedFiles().size(), 1);
    EXPECT_EQ(upload->selectedFiles()[0].title, QStringLiteral("Renal 1"));

    upload->subjectPicker()->setSelection(QStringLiteral("Renal"));
    // Leaving the upload screen and coming back clears both the files and the subject chosen
    // earlier.
    root.setSelection(RootView::Section::custom);
    root.setSelection(RootView::Section::upload);
    EXPECT_TRUE(upload->selectedFiles().isEmpty());
    EXPECT_TRUE(upload->selectedSubject().isEmpty());
}

// The whole way through the window: a real deck read by the engine's own
// pipeline, with the simulator as Anki.
TEST_F(UploadScreenTest, DerivingFromTheWindowFillsReviewAndRunAndIgnoresTheScreenMeanwhile) {
    const QString deck = dir.filePath(QStringLiteral("Heart_Failure-1.pptx"));
    // A three-slide .pptx is written as a zip; its file name gives the lecture title "Heart
    // Failure 1".
    ASSERT_TRUE(quillon::testing::writeZip(
        deck, quillon::testing::simpleDeck({{{"Heart Failure"}, {"Dr. Amelia Hart, MD"}},
                                            {{"Heart failure"}, {"Heart failure lowers cardiac output"}},
                                            {{"Heart failure treatment"}, {"ACE inhibitors"}}})));
    const QString second = dir.filePath(QStringLiteral("Renal.pptx"));
    ASSERT_TRUE(
        quillon::testing::writeZip(second, quillon::testing::simpleDeck({{{"Acute kidney injury"}}})));
    engine.setHasCompletedOnboarding(true);
    engine.setAcceptedTermsVersion(currentTermsVersion);
    UpdateController updates;
    testing::FakeDesktop desktop;
    desktop.pickedDecks = {deck};
    RootView root(engine, updates, desktop.services());
    root.resize(1000, 700);
    root.show();
    auto* upload = static_cast<UploadLectureView*>(root.screen(RootView::Section::upload));
    // Inside RootView, the upload screen shows the engine's slideTextDestination.
    EXPECT_EQ(upload->findChild<QLabel*>(QStringLiteral("slideTextDestination"))->text(),
              engine.slideTextDestination());

    // The action opens the fake file dialog, which answers with desktop.pickedDecks.
    root.addSlidesAction()->trigger();
    ASSERT_EQ(upload->selectedFiles().size(), 1);
    upload->subjectPicker()->setSelection(QStringLiteral("Cardio"));
    ASSERT_TRUE(upload->deriveButton()->isEnabled());
    QTest::mouseClick(upload->deriveButton(), Qt::LeftButton);
    ASSERT_TRUE(engine.isRunning());
    EXPECT_TRUE(upload->selectedFiles().isEmpty()) << "the choice is cleared as soon as it starts";

    // While it runs the screen takes a new choice but starts nothing with it.
    desktop.pickedDecks = {second};
    // A second deck picked while the run is going is listed, but the button stays off and derive()
    // leaves the deck in place.
    root.addSlidesAction()->trigger();
    ASSERT_EQ(upload->selectedFiles().size(), 1);
    EXPECT_FALSE(upload->deriveButton()->isEnabled());
    upload->derive();
    EXPECT_EQ(upload->selectedFiles().size(), 1) << "a refused derive keeps the choice";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isRunning(); }, 20000));
    const QString text = engine.customKeywordsText();
    // The derived text opens with the subject header, followed by the lecture header taken from
    // the file name.
    EXPECT_TRUE(text.startsWith(QLatin1String("# SUBJECT: Cardio\n\n# --- Heart Failure 1 ---\n")))
        << text.toStdString();
    // The tag's underscore appears backslash-escaped in the search text, and nothing from the
    // second deck was derived.
    EXPECT_TRUE(text.contains(QLatin1String("Heart\\_Failure"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Renal")));
    const QString status = upload->findChild<QLabel*>(QStringLiteral("uploadStatusLine"))->text();
    EXPECT_TRUE(status.startsWith(QLatin1String("Derived "))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(QLatin1String("review and run from Review & Run."))) << status.toStdString();
    // The screen stays put; the status line sends the user on.
    EXPECT_EQ(root.selection(), RootView::Section::upload);
    EXPECT_TRUE(upload->deriveButton()->isEnabled()) << "the choice made meanwhile can be derived next";

    root.sectionAction(RootView::Section::custom)->trigger();
    // The review screen's editor shows exactly the text the engine now holds.
    EXPECT_EQ(root.screen(RootView::Section::custom)->findChild<QPlainTextEdit*>()->toPlainText(), text);
}

} // namespace
} // namespace quillon::ui
