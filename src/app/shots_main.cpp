// quillon-shots OUTDIR
//
// Renders every built screen of the desktop program in seeded states to PNG
// files, offscreen. The states come from a real engine talking to an
// in-process simulated Anki (or to a closed port for the failure states).

#include "ankisim/Collection.h"
#include "ankisim/Server.h"
#include "concepts/ApiKeyStore.h"
#include "engine/RunEngine.h"
#include "ui/AnkiStatusIndicator.h"
#include "ui/DesktopServices.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/OnboardingSheet.h"
#include "ui/ProductInfo.h"
#include "ui/RootView.h"
#include "ui/TessaroApp.h"
#include "ui/Theme.h"
#include "ui/history/HistoryView.h"
#include "ui/history/RunDetailView.h"
#include "ui/lectures/LecturesView.h"
#include "ui/review/CustomKeywordsView.h"
#include "ui/upload/TaxonomyPicker.h"
#include "ui/upload/UploadLectureView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace quillon;
using namespace quillon::ui;

namespace {

const QString deck = QStringLiteral("Velmar Step Deck");
// Tag prefix of every note except the twelve low-yield ones. demoSearches puts it in front of each
// tag, giving for example tag:#VM_Step1_v12::#B&B::Renal::AKI.
const QString root = QStringLiteral("#VM_Step1_v12::#B&B::");

// A few hundred cards: one broad topic (over 250 cards), a lecture's own tag
// inside it, a renal block with a phrase, half of everything suspended.
ankisim::Collection demoCollection() {
    ankisim::Collection c;
    c.addModel(QStringLiteral("Velmar"), {QStringLiteral("Text"), QStringLiteral("Extra")});
    c.addDeck(deck);
    // Note and card ids come from one counter, so no two repeat: the first note takes the starting
    // value and its card the one after.
    qint64 next = 1'700'000'000'000;
    auto add = [&](const QString& tag, int count, const QString& text) {
        for (int i = 0; i < count; ++i) {
            const qint64 noteId = next++;
            const qint64 cardId = next++;
            // Each note gets one card, with ordinal 0, in the deck. The card's boolean field is i
            // % 3 != 0: false for i = 0, 3, 6… and true for the other two of every three.
            c.addNote(noteId, QStringLiteral("Velmar"), {{QStringLiteral("Text"), text.arg(i)}}, {root + tag},
                      {ankisim::Card{cardId, noteId, 0, deck, i % 3 != 0, {}}});
        }
    };
    // The three Cardio tags total 24 + 120 + 110 = 254 cards, the broad topic over 250. The two
    // Renal tags add 24 more.
    add(QStringLiteral("Cardio::Heart_Failure"), 24, QStringLiteral("Heart failure fact %1"));
    add(QStringLiteral("Cardio::Arrhythmia"), 120, QStringLiteral("Arrhythmia fact %1"));
    add(QStringLiteral("Cardio::Valves"), 110, QStringLiteral("Valve fact %1"));
    add(QStringLiteral("Renal::AKI"), 18, QStringLiteral("Acute kidney injury fact %1"));
    add(QStringLiteral("Renal::CKD"), 6, QStringLiteral("Chronic renal failure fact %1"));
    // Twelve more notes carry a tag outside the root prefix, under #Low/HighYield, and every one
    // of their cards has the boolean field false.
    for (int i = 0; i < 12; ++i) {
        const qint64 noteId = next++;
        c.addNote(noteId, QStringLiteral("Velmar"),
                  {{QStringLiteral("Text"), QStringLiteral("Rare fact %1").arg(i)}},
                  {QStringLiteral("#VM_Step1_v12::#Low/HighYield::5-LowYield")},
                  {ankisim::Card{next++, noteId, 0, deck, false, {}}});
    }
    return c;
}

// One .arg(deck, root) call fills %1 with the deck name and %2 with the tag prefix. No note in
// demoCollection carries Cardio::Cardiomyopathy, and the last line searches for a phrase instead
// of a tag.
QString demoSearches() {
    return QStringLiteral("# SUBJECT: Cardiology\n"
                          "# --- Heart Failure ---\n"
                          "# WHOLE-TOPIC: heart failure is this lecture's central topic\n"
                          "# Confidence: 96% match for \"heart failure\" -> \"%2Cardio::Heart_Failure\"\n"
                          "deck:\"%1\" tag:%2Cardio::Heart_Failure\n"
                          "# Confidence: 78% match for \"cardiology\" -> \"%2Cardio\"\n"
                          "deck:\"%1\" tag:%2Cardio\n"
                          "# Confidence: 61% match for \"cardiomyopathy\" -> \"%2Cardio::Cardiomyopathy\"\n"
                          "deck:\"%1\" tag:%2Cardio::Cardiomyopathy\n"
                          "\n"
                          "# --- Acute Kidney Injury ---\n"
                          "deck:\"%1\" tag:%2Renal::AKI\n"
                          "deck:\"%1\" \"renal failure\"\n")
        .arg(deck, root);
}

// Runs five rounds of posted-event delivery and event processing without blocking. Work queued by
// earlier queued work, such as layouts, repaints and queued resumptions, lands before a picture is
// grabbed or a state is checked.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Polls condition, and each round blocks for at most 50 ms waiting for events. It returns false
// once more than timeoutMs has passed; otherwise it settles, so the screens catch up with the
// state that satisfied the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    settle();
    return true;
}

// Listening on port 0 lets the system pick a free local port. Closing it at once leaves a URL
// where nothing listens, which gives the refused-connection states.
QUrl closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// Writes the pictures and counts failures instead of stopping, so one missing state still lets
// every other picture render. main turns a nonzero count into exit status 1.
class Shots {
public:
    explicit Shots(QString outDir)
        : outDir_(std::move(outDir)) {}

    // Settles first so that pending layout and paint reach the widget. The file is outDir/name +
    // suffix + .png, for example review-ready-dark.png during the dark pass. Each written path is
    // printed on stdout.
    void save(QWidget* widget, const QString& name) {
        settle();
        const QString path = QDir(outDir_).filePath(name + suffix_ + QStringLiteral(".png"));
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "quillon-shots: could not write %s\n", qPrintable(path));
            ++failures_;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    }

    // A timed-out wait is only reported and counted. The picture that follows is still taken, in
    // whatever state the screen is in.
    void expect(bool ok, const char* what) {
        if (ok)
            return;
        std::fprintf(stderr, "quillon-shots: timed out waiting for %s\n", what);
        ++failures_;
    }

    int failures() const { return failures_; }
    // Appended to every name: one set of pictures per colour scheme.
    void setSuffix(const QString& suffix) { suffix_ = suffix; }

private:
    QString outDir_;
    QString suffix_;
    int failures_ = 0;
};

// One program over a fresh data folder.
struct Session {
    // Declared before app, and members are destroyed in reverse order, so the program is torn down
    // before its temporary data folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<TessaroApp> app;

    // Points a fresh engine at endpoint, with data and settings inside the temporary folder, a 5 s
    // request timeout and a 100 ms probe interval. The desktop services are stubs, so nothing
    // opens a link, shows a tray icon or quits. With onboarded false the onboarding flags stay
    // unset, which renderAll uses to bring up the sheet.
    explicit Session(const QUrl& endpoint, bool onboarded = true) {
        EngineConfig config;
        config.dataDir = dir.path() + QStringLiteral("/data");
        config.settingsFile = dir.path() + QStringLiteral("/settings.ini");
        config.ankiEndpoint = endpoint;
        config.ankiTimeout = std::chrono::milliseconds(5000);
        config.probeInterval = std::chrono::milliseconds(100);
        DesktopServices services;
        services.openLink = [](const QUrl&) {
        };
        services.isSystemTrayAvailable = [] {
            return false;
        };
        services.quit = [] {
        };
        app = std::make_unique<TessaroApp>(config, services);
        engine().waitForHistory();
        if (onboarded) {
            engine().setHasCompletedOnboarding(true);
            engine().setAcceptedTermsVersion(currentTermsVersion);
        }
        // 1120×760 is the default picture size, and the sessions that resize the window return to
        // it.
        window().resize(1120, 760);
    }

    RunEngine& engine() { return app->engine(); }
    MainWindow& window() { return app->mainWindow(); }
    RootView& root() { return *window().rootView(); }
    // The custom section's screen is cast to CustomKeywordsView without a check. review(),
    // history() and the upload cast in renderAll all rely on RootView handing back those types.
    CustomKeywordsView& review() {
        return *static_cast<CustomKeywordsView*>(root().screen(RootView::Section::custom));
    }
    // The widget inside the screen's scroll area. The -full pictures grab it, so they include
    // content below the visible part.
    QWidget* reviewContent() { return review().findChild<QScrollArea*>()->widget(); }
    HistoryView& history() { return *static_cast<HistoryView*>(root().screen(RootView::Section::runs)); }
    QWidget* historyDetail() { return history().detail(); }
    QWidget* lecturesContent() {
        return root().screen(RootView::Section::lectures)->findChild<QScrollArea*>()->widget();
    }
    bool idle() { return !engine().isRunning(); }
};

} // namespace

// Every screen in its seeded states, in the current colour scheme.
bool renderAll(Shots& shots) {
    // One simulator serves every session of this pass, so faults and latency set on it carry over;
    // that is why each session clears them again. If the simulator cannot listen, the pass returns
    // false and main exits with 1.
    ankisim::Server server(demoCollection());
    if (!server.listen()) {
        std::fprintf(stderr, "quillon-shots: simulator: %s\n", qPrintable(server.errorString()));
        return false;
    }
    // Computed once and reused by the not-detected, not-running and failed-check sessions.
    const QUrl closed = closedPortUrl();

    // The onboarding sheet on a first start.
    {
        // onboarded false keeps the first-start flags unset, so the onboarding sheet appears when
        // the window opens.
        Session s(server.url(), false);
        s.app->openWindow();
        shots.expect(
            waitUntil([&] { return s.root().onboardingSheet() && s.root().onboardingSheet()->isVisible(); }),
            "the onboarding sheet");
        if (OnboardingSheet* sheet = s.root().onboardingSheet()) {
            shots.save(sheet, QStringLiteral("onboarding-sheet"));
            // Ticks the terms box, so the next picture shows the accepted state.
            sheet->findChild<QCheckBox*>(QStringLiteral("termsCheckBox"))->click();
            shots.save(sheet, QStringLiteral("onboarding-sheet-accepted"));
            // Steps are set directly rather than through the sheet's buttons. The Anki step waits
            // for the simulator's probe answer before its picture is taken.
            sheet->setStep(OnboardingSheet::Step::ankiConnect);
            shots.expect(
                waitUntil([&] { return s.engine().ankiConnected() == RunEngine::Connection::connected; }),
                "Anki connected in setup");
            shots.save(sheet, QStringLiteral("onboarding-anki-connect"));
            sheet->setStep(OnboardingSheet::Step::deckAndTags);
            shots.save(sheet, QStringLiteral("onboarding-deck-and-tags"));
            // Waits until the fetch has finished and the engine reports a custom tag set.
            sheet->findChild<QPushButton*>(QStringLiteral("fetchTagsButton"))->click();
            shots.expect(
                waitUntil([&] { return !s.engine().isRunning() && s.engine().isUsingCustomTagSet(); }),
                "the tag fetch");
            shots.save(sheet, QStringLiteral("onboarding-deck-and-tags-fetched"));
            sheet->setStep(OnboardingSheet::Step::tour);
            shots.save(sheet, QStringLiteral("onboarding-tour"));
        }
    }
    // The connection box when nothing answers, and when Anki takes the connection but stays silent.
    {
        // This server listens but never reads or answers, so the request stays open until
        // Session's 5 s ankiTimeout, well inside the 15 s wait below. The closed port, by
        // contrast, fails at once.
        QTcpServer silent;
        silent.listen(QHostAddress::LocalHost, 0);
        const QUrl silentUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        for (const auto& [url, name] :
             {std::pair{closed, QStringLiteral("onboarding-anki-not-detected")},
              std::pair{silentUrl, QStringLiteral("onboarding-anki-not-responding")}}) {
            Session s(url, false);
            s.app->openWindow();
            waitUntil([&] { return s.root().onboardingSheet() && s.root().onboardingSheet()->isVisible(); });
            if (OnboardingSheet* sheet = s.root().onboardingSheet()) {
                sheet->setStep(OnboardingSheet::Step::ankiConnect);
                shots.expect(
                    waitUntil([&] { return s.engine().ankiConnected() != RunEngine::Connection::unknown; },
                              15000),
                    "a probe's answer");
                shots.save(sheet, name);
                // Only the silent endpoint also gets a sidebar picture, taken with the sheet
                // hidden.
                if (url == silentUrl) {
                    sheet->hide();
                    shots.save(&s.window(), QStringLiteral("sidebar-not-responding"));
                }
            }
        }
    }

    // The sidebar's Anki states, and the sections not built yet.
    {
        Session s(server.url());
        // A slow first answer keeps the indicator at "Checking Anki…" for the picture.
        server.setLatency(std::chrono::milliseconds(400));
        s.app->openWindow();
        // settle does not wait for new events, so the 400 ms answer has not arrived yet and the
        // state should still be unknown.
        settle();
        shots.expect(s.engine().ankiConnected() == RunEngine::Connection::unknown,
                     "the first probe to be pending");
        shots.save(&s.window(), QStringLiteral("sidebar-checking"));
        server.setLatency(std::chrono::milliseconds(0));
        shots.expect(
            waitUntil([&] { return s.engine().ankiConnected() == RunEngine::Connection::connected; }),
            "Anki connected");
        shots.save(&s.window(), QStringLiteral("sidebar-connected"));
        // The same window state is saved a second time under the upload-empty name.
        shots.save(&s.window(), QStringLiteral("upload-empty"));
        s.root().setSelection(RootView::Section::settings);
        shots.save(&s.window(), QStringLiteral("screen-settings"));
        // Subdeck organisation and two known subjects fill the settings screen for the full-length
        // picture.
        s.engine().setSubdeckOrganizationEnabled(true);
        s.engine().setKnownSubjects({QStringLiteral("Cardio"), QStringLiteral("Renal")});
        shots.save(s.root().screen(RootView::Section::settings)->findChild<QScrollArea*>()->widget(),
                   QStringLiteral("settings-full"));
        // The keyring of the machine taking the pictures is none of their business.
        s.engine().setApiKeyStore(std::make_unique<InMemoryApiKeyStore>());
        // Switching to the service source brings up its fields, and only the conceptSourceCard
        // widget is grabbed. The source is set back to offline afterwards.
        s.engine().setConceptSource(RunEngine::serviceConceptSource);
        s.engine().setConceptServiceURL(QStringLiteral("https://concepts.example.org/v1"));
        shots.save(s.root()
                       .screen(RootView::Section::settings)
                       ->findChild<QWidget*>(QStringLiteral("conceptSourceCard")),
                   QStringLiteral("settings-concept-service"));
        s.engine().setConceptSource(RunEngine::offlineConceptSource);
        s.root().setSelection(RootView::Section::runs);
        shots.save(&s.window(), QStringLiteral("history-empty"));
        s.root().setSelection(RootView::Section::lectures);
        shots.save(&s.window(), QStringLiteral("lectures-empty"));
    }
    {
        // This session is onboarded but pointed at the closed port, so the probe ends in
        // notConnected.
        Session s(closed);
        s.app->openWindow();
        shots.expect(
            waitUntil([&] { return s.engine().ankiConnected() == RunEngine::Connection::notConnected; }),
            "Anki not running");
        shots.save(&s.window(), QStringLiteral("sidebar-not-running"));
    }

    // Review & Run against the simulator.
    {
        Session s(server.url());
        s.app->openWindow();
        s.root().setSelection(RootView::Section::custom);
        shots.save(&s.window(), QStringLiteral("review-empty"));

        // Already on screen: a new text waits for "Check Matches".
        s.engine().setCustomKeywordsText(demoSearches());
        shots.save(&s.window(), QStringLiteral("review-ready"));

        // A 150 ms latency keeps the check running long enough for the review-checking picture.
        server.setLatency(std::chrono::milliseconds(150));
        s.review().startCheck();
        shots.save(&s.window(), QStringLiteral("review-checking"));
        shots.expect(waitUntil([&] { return s.idle() && s.review().previewOutcome().has_value(); }),
                     "the check");
        server.setLatency(std::chrono::milliseconds(0));
        shots.save(&s.window(), QStringLiteral("review-results"));
        shots.save(s.reviewContent(), QStringLiteral("review-results-full"));
        // The smallest window and a wide screen, where the column stays readable.
        s.window().resize(s.window().minimumSizeHint().expandedTo(QSize(940, 580)));
        shots.save(&s.window(), QStringLiteral("review-940x580"));
        s.window().resize(2560, 1440);
        shots.save(&s.window(), QStringLiteral("review-2560x1440"));
        // Back to the default size for the pictures that follow.
        s.window().resize(1120, 760);

        // Appending a search makes the text differ from the one just checked, for the list-changed
        // picture.
        s.engine().setCustomKeywordsText(s.engine().customKeywordsText() +
                                         QStringLiteral("\"ejection fraction\"\n"));
        shots.save(&s.window(), QStringLiteral("review-list-changed"));

        // Unsuspend, undo it, run again, and a run that fails half-way.
        s.engine().setCustomKeywordsText(demoSearches());
        s.review().startCheck();
        shots.expect(waitUntil([&] { return s.idle() && s.review().previewOutcome().has_value(); }),
                     "the re-check");
        s.review().startUnsuspend(false);
        shots.save(&s.window(), QStringLiteral("review-running"));
        // Each run adds one history record, so the waits count records: 1 after the unsuspend, 2
        // after the second run and 3 after the failed one.
        shots.expect(waitUntil([&] { return s.idle() && s.engine().history().size() == 1; }),
                     "the first run");
        shots.save(&s.window(), QStringLiteral("review-after-run"));
        // Undoes the first record of history() in newlyUnsuspended mode, then waits until that
        // record is marked undone.
        s.engine().startUndo(s.engine().history().first().id, UndoMode::newlyUnsuspended);
        shots.expect(waitUntil([&] { return s.idle() && s.engine().history().first().isUndone; }),
                     "the undo");
        s.engine().startRun();
        shots.expect(waitUntil([&] { return s.idle() && s.engine().history().size() == 2; }),
                     "the second run");
        // findCards now fails with the given message, so this run ends in an error. clearFaults
        // then restores the shared simulator for the later sessions.
        server.failAction(QStringLiteral("findCards"), QStringLiteral("collection is not available"));
        s.engine().startRun();
        shots.expect(waitUntil([&] { return s.idle() && s.engine().history().size() == 3; }),
                     "the failed run");
        server.clearFaults();
        s.review().setRawEditorShown(true);
        shots.save(s.reviewContent(), QStringLiteral("review-recent-runs-full"));
        shots.save(&s.window(), QStringLiteral("review-after-runs"));
        // This uses minimumSizeHint alone, without the 940×580 floor used above.
        s.window().resize(s.window().minimumSizeHint());
        shots.save(&s.window(), QStringLiteral("review-smallest-window"));
    }

    // History and Lectures over three runs: one filed into subdecks, one not, one failed.
    {
        Session s(server.url());
        s.app->openWindow();
        // Three runs in order: one failing, one plain and one with subdeck organisation, giving
        // three records with different outcomes.
        s.engine().setCustomKeywordsText(demoSearches());
        server.failAction(QStringLiteral("findCards"), QStringLiteral("collection is not available"));
        s.engine().startRun();
        shots.expect(waitUntil([&] { return s.idle() && s.engine().history().size() == 1; }),
                     "the failed run");
        server.clearFaults();
        s.engine().startRun();
        shots.expect(waitUntil([&] { return s.idle() && s.engine().history().size() == 2; }),
                     "the plain run");
        s.engine().setSubdeckOrganizationEnabled(true);
        s.engine().startRun();
        shots.expect(waitUntil([&] { return s.idle() && s.engine().history().size() == 3; }),
                     "the organized run");
        // A copy taken after the three runs, so its ids stay fixed while the yield request below
        // changes the live history. The picture names treat at(0) as the organised run and at(2)
        // as the failed one.
        const QList<RunRecord> runs = s.engine().history();

        s.root().setSelection(RootView::Section::runs);
        shots.save(&s.window(), QStringLiteral("history-no-selection"));
        s.history().selectRecord(runs.at(0).id);
        shots.save(&s.window(), QStringLiteral("history-populated"));
        shots.save(s.historyDetail(), QStringLiteral("history-populated-full"));
        s.history().selectRecord(runs.at(1).id);
        shots.save(s.historyDetail(), QStringLiteral("history-not-organized-full"));
        s.history().selectRecord(runs.at(2).id);
        shots.save(&s.window(), QStringLiteral("history-error"));

        s.history().selectRecord(runs.at(0).id);
        // A 300 ms latency keeps the yield request busy for the history-busy picture. The confirm
        // hook answers yes at once, so no dialog blocks the offscreen run.
        server.setLatency(std::chrono::milliseconds(300));
        s.history().setConfirm([](QWidget*, const ConfirmationRequest&) { return true; });
        s.history().requestYield(YieldSuspendTarget::lowYield, std::nullopt);
        shots.save(&s.window(), QStringLiteral("history-busy"));
        shots.expect(waitUntil([&] { return s.idle(); }), "the yield suspension");
        server.setLatency(std::chrono::milliseconds(0));
        shots.save(&s.window(), QStringLiteral("history-after-yield"));

        s.root().setSelection(RootView::Section::lectures);
        shots.save(&s.window(), QStringLiteral("lectures-populated"));
        shots.save(s.lecturesContent(), QStringLiteral("lectures-populated-full"));
        // The smallest size stays in effect for the history picture that follows.
        s.window().resize(s.window().minimumSizeHint());
        shots.save(&s.window(), QStringLiteral("lectures-smallest-window"));
        s.root().setSelection(RootView::Section::runs);
        s.history().selectRecord(runs.at(0).id);
        shots.save(&s.window(), QStringLiteral("history-smallest-window"));
    }

    // Upload Lecture with decks chosen, while another operation runs, and after one failed.
    {
        Session s(server.url());
        s.app->openWindow();
        // Cast without a check, like review().
        auto& upload = *static_cast<UploadLectureView*>(s.root().screen(RootView::Section::upload));
        // Remembering the subject makes Cardiology a choice the picker can select.
        s.engine().rememberSubject(QStringLiteral("Cardiology"));
        upload.addFiles(
            {QStringLiteral("/home/student/Lectures/Cardio_Block-2 Heart-Failure.pdf"),
             QStringLiteral("/home/student/Lectures/Renal_week3_diuretics_and_the_nephron_final_v2.pptx")});
        upload.subjectPicker()->setSelection(QStringLiteral("Cardiology"));
        shots.save(&s.window(), QStringLiteral("upload-files"));
        // A run started beside the upload screen under 300 ms latency shows that screen during
        // another operation.
        server.setLatency(std::chrono::milliseconds(300));
        s.engine().setCustomKeywordsText(demoSearches());
        s.engine().startRun();
        shots.save(&s.window(), QStringLiteral("upload-busy"));
        shots.expect(waitUntil([&] { return s.idle(); }), "the run beside Upload");
        server.setLatency(std::chrono::milliseconds(0));
        // A failing findCards makes the next run fail, which gives the upload-error picture.
        server.failAction(QStringLiteral("findCards"), QStringLiteral("collection is not available"));
        s.engine().startRun();
        shots.expect(waitUntil([&] { return s.idle(); }), "the failed run beside Upload");
        server.clearFaults();
        shots.save(&s.window(), QStringLiteral("upload-error"));
    }

    // A check that cannot reach Anki.
    {
        Session s(closed);
        // The text is set before the window opens, and nothing here calls startCheck. The wait
        // relies on a previewOutcome appearing once the section is shown against the closed port.
        s.engine().setCustomKeywordsText(demoSearches());
        s.app->openWindow();
        s.root().setSelection(RootView::Section::custom);
        shots.expect(waitUntil([&] { return s.idle() && s.review().previewOutcome().has_value(); }),
                     "the failed check");
        shots.save(&s.window(), QStringLiteral("review-error"));
    }

    // Stops this pass's simulator; the next pass builds its own.
    server.close();
    return true;
}

int main(int argc, char** argv) {
    // Uses offscreen rendering unless the environment already names a platform, so the pictures
    // need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setWindowIcon(appIcon());
    theme::apply(qapp);

    // An option is never a folder name: "--help" used to be created as one.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: quillon-shots OUTDIR (renders every screen, light and dark, as PNG files)\n");
        // --help and -h exit with 0 after printing the usage line. Any other wrong call exits with
        // 2.
        return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? 0 : 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent folders. If it fails, the program exits with 1.
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "quillon-shots: cannot create %s\n", argv[1]);
        return 1;
    }
    Shots shots(outDir);

    // Two full passes, light then dark, each with its own simulator and sessions. The dark pass
    // adds -dark to every file name.
    for (const auto& [scheme, suffix] : {std::pair{theme::Scheme::light, QString()},
                                         std::pair{theme::Scheme::dark, QStringLiteral("-dark")}}) {
        theme::apply(qapp, scheme);
        shots.setSuffix(suffix);
        if (!renderAll(shots))
            return 1;
    }
    // Exits with 1 if any picture or wait failed in either pass.
    return shots.failures() == 0 ? 0 : 1;
}
