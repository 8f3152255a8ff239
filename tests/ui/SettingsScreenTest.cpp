/*
 * Drives the settings screen against a real RunEngine backed by a temporary directory and a
 * simulated Anki server. The tests check that each control writes through to the engine and that
 * the screen follows engine changes made elsewhere. Widgets are found by object name, and edits
 * are committed by emitting the signals user input would emit. Asynchronous key-store work is
 * awaited with QTest::qWaitFor. Confirmation dialogs are replaced by a callback that records each
 * request and returns a preset answer, so a destructive action can be declined and then accepted
 * within one test. The static helpers for the bug-report mail link are checked without any
 * widgets.
 */
#include "UiTestSupport.h"
#include "ankisim/Server.h"
#include "concepts/ApiKeyStore.h"
#include "engine/RunEngine.h"
#include "history/HistoryStore.h"
#include "ui/UpdateController.h"
#include "ui/settings/SettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::ui;
using Scope = SettingsView::CollapseScope;

namespace {

// Members are destroyed in reverse order of declaration, so the engine goes before the server it
// talks to and before the temporary directory holding its files.
class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated server must be listening before the engine is built, because the engine's
        // config takes server.url().
        ASSERT_TRUE(server.listen());
        engine = std::make_unique<RunEngine>(quillon::ui::testing::engineConfig(dir, server.url()));
        // Waiting for the history load lets every test read or change history without racing the
        // initial load.
        engine->waitForHistory();
    }
    // Each call builds a fresh, shown view. The confirmation callback appends the request to asked
    // and returns answer, which stays false unless a test sets it, so confirmations are declined
    // by default.
    std::unique_ptr<SettingsView> view() {
        auto v = std::make_unique<SettingsView>(*engine, updates, desktop.services(),
                                                [this](QWidget*, const ConfirmationRequest& r) {
                                                    asked.append(r);
                                                    return answer;
                                                });
        v->show();
        return v;
    }
    // Looks up a widget by object name anywhere below w. A missing name is reported as a test
    // failure that names it, and the null result is returned to the caller.
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir dir;
    ankisim::Server server{quillon::ui::testing::smallCollection()};
    std::unique_ptr<RunEngine> engine;
    UpdateController updates;
    quillon::ui::testing::FakeDesktop desktop;
    QList<ConfirmationRequest> asked;
    bool answer = false;
};

// A keyring that is not running: the key is kept for the session only, as the real store does.
class SessionOnlyKeyStore : public ApiKeyStore {
public:
    // readKey returns whatever writeKey last stored, or a key set directly on key before the view
    // is built.
    Task<QString> readKey() override { co_return key; }
    Task<KeyStoreResult> writeKey(QString value) override {
        key = value;
        // The message in this result is what the screen is expected to show in its key note, as
        // the key test checks.
        co_return KeyStoreResult{true, false, QStringLiteral("kept only until Quillon quits")};
    }
    QString key;
};

} // namespace

TEST_F(SettingsScreenTest, ConceptSourceSwitchesTheEngineAndSaysWhereSlideTextGoes) {
    auto v = view();
    auto* offline = child<QRadioButton>(*v, "offlineSourceButton");
    auto* service = child<QRadioButton>(*v, "serviceSourceButton");
    auto* destination = child<QLabel>(*v, "slideTextDestination");
    auto* url = child<QLineEdit>(*v, "conceptServiceURLField");
    EXPECT_TRUE(offline->isChecked()) << "offline by default";
    // The address field is visible only for the service source; in offline mode it stays hidden.
    EXPECT_FALSE(url->isVisible());
    EXPECT_EQ(destination->text(), engine->slideTextDestination());

    service->click();
    EXPECT_TRUE(service->isChecked());
    EXPECT_EQ(engine->conceptSource(), RunEngine::serviceConceptSource);
    EXPECT_TRUE(url->isVisible());

    url->setText("https://concepts.example.org/v1");
    // setText alone does not commit. The view acts on editingFinished, which is emitted here as
    // leaving the field would.
    emit url->editingFinished();
    EXPECT_EQ(engine->conceptServiceURL(), "https://concepts.example.org/v1");
    EXPECT_TRUE(destination->text().contains("concepts.example.org")) << destination->text().toStdString();

    // The engine changed elsewhere (another window, a reset): the card follows.
    engine->setConceptSource(RunEngine::offlineConceptSource);
    EXPECT_TRUE(offline->isChecked());
    EXPECT_FALSE(url->isVisible());
    EXPECT_EQ(destination->text(), engine->slideTextDestination());
}

TEST_F(SettingsScreenTest, BadServiceAddressIsRefusedWithOneSentenceAndTheLastGoodOneKept) {
    engine->setConceptSource(RunEngine::serviceConceptSource);
    engine->setConceptServiceURL("https://good.example.org/v1");
    auto v = view();
    auto* url = child<QLineEdit>(*v, "conceptServiceURLField");
    auto* problem = child<QLabel>(*v, "conceptServiceURLProblem");
    // The four rejected inputs are text that is not a URL, a non-HTTP scheme, a scheme with no
    // host, and a host with no scheme.
    for (const char* bad : {"not a url", "ftp://files.example.org", "https://", "concepts.example.org"}) {
        url->setText(QString::fromLatin1(bad));
        emit url->editingFinished();
        EXPECT_EQ(engine->conceptServiceURL(), "https://good.example.org/v1") << bad;
        EXPECT_TRUE(problem->isVisible()) << bad;
        // The problem text must be non-empty and contain at least one period, a loose check that
        // it reads as a sentence.
        EXPECT_EQ(problem->text().count(QLatin1Char('.')) >= 1 && !problem->text().isEmpty(), true);
    }
    // A plain http address on the loopback interface, with a port and a path, is accepted. It
    // replaces the kept address and hides the problem label.
    url->setText("http://127.0.0.1:9000/concepts");
    emit url->editingFinished();
    EXPECT_EQ(engine->conceptServiceURL(), "http://127.0.0.1:9000/concepts");
    EXPECT_FALSE(problem->isVisible());
}

TEST_F(SettingsScreenTest, ApiKeyGoesToTheStoreNeverIntoSettingsAndCanBeRemoved) {
    auto store = std::make_unique<SessionOnlyKeyStore>();
    SessionOnlyKeyStore* keys = store.get();
    engine->setApiKeyStore(std::move(store));
    engine->setConceptSource(RunEngine::serviceConceptSource);
    engine->setConceptServiceURL("https://concepts.example.org/v1");
    auto v = view();
    auto* field = child<QLineEdit>(*v, "apiKeyField");
    auto* remove = child<QPushButton>(*v, "removeKeyButton");
    auto* note = child<QLabel>(*v, "apiKeyNote");
    // The field masks its input as a password.
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(remove->isEnabled()) << "nothing stored yet";

    QTest::keyClicks(field, "sk-secret-123");
    // Return submits the key. writeKey is a coroutine, so the remove button is polled for up to
    // five seconds until the write has finished.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return remove->isEnabled(); }, 5000));
    EXPECT_EQ(keys->key, "sk-secret-123");
    EXPECT_EQ(field->text(), QString()) << "the key does not stay on screen";
    EXPECT_TRUE(note->text().contains("only until Quillon quits")) << note->text().toStdString();
    EXPECT_TRUE(remove->isEnabled());
    // The placeholder may signal that a key is stored, but must contain none of the key's text.
    EXPECT_FALSE(field->placeholderText().contains("sk-secret"));

    // The view is destroyed before the engine it refers to. Destroying the engine then writes
    // settings.ini, which is read back as raw bytes.
    v.reset();
    engine.reset(); // flushes and closes the settings file
    QFile settings(dir.path() + "/settings.ini");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray written = settings.readAll();
    // The service address is persisted in the file while the key text is not, so the key lives
    // only in the store.
    EXPECT_TRUE(written.contains("concepts.example.org"));
    EXPECT_FALSE(written.contains("sk-secret-123"));
}

TEST_F(SettingsScreenTest, RemoveKeyEmptiesTheStoreAndSaysSo) {
    auto store = std::make_unique<SessionOnlyKeyStore>();
    // The key is placed in the store before the view exists, so the view has to read it
    // asynchronously; that is why the enabled state is awaited.
    store->key = "k-1";
    SessionOnlyKeyStore* keys = store.get();
    engine->setApiKeyStore(std::move(store));
    engine->setConceptSource(RunEngine::serviceConceptSource);
    auto v = view();
    auto* remove = child<QPushButton>(*v, "removeKeyButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return remove->isEnabled(); }, 5000)) << "a stored key can be removed";
    EXPECT_TRUE(child<QLineEdit>(*v, "apiKeyField")->placeholderText().startsWith("Stored"));
    // After the click, the test waits for the button to disable again and then finds the store's
    // key empty.
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !remove->isEnabled(); }, 5000));
    EXPECT_EQ(keys->key, QString());
}

TEST_F(SettingsScreenTest, KeepSwitchShowsOnlyWithOrganizationOnAndWithItsStoredValue) {
    auto v = view();
    auto* keep = child<QCheckBox>(*v, "keepSwitch");
    EXPECT_FALSE(keep->isVisible());
    // The keep switch stays hidden until subdeck organization is switched on. It then shows its
    // stored value, which defaults to on.
    QTest::mouseClick(child<QCheckBox>(*v, "organizeSwitch"), Qt::LeftButton);
    EXPECT_TRUE(engine->subdeckOrganizationEnabled());
    EXPECT_TRUE(keep->isVisible());
    EXPECT_TRUE(keep->isChecked()) << "on by default";
    QTest::mouseClick(keep, Qt::LeftButton);
    // Unchecking the keep switch writes through to the engine at once.
    EXPECT_FALSE(engine->preserveExistingSubdeckPlacement());
}

TEST_F(SettingsScreenTest, CleanupScopeEmptiesTheChoiceAndShowsTheEmptyListText) {
    // Index 2 selects "Renal", so the two subjects follow another entry at index 0. The move
    // button stays disabled until a value is chosen.
    engine->setKnownSubjects({"Cardio", "Renal"});
    auto v = view();
    auto* chooser = child<QComboBox>(*v, "cleanupChooser");
    auto* move = child<QPushButton>(*v, "moveBackButton");
    EXPECT_EQ(move->text(), "Move Back to Velmar Step Deck");
    EXPECT_FALSE(move->isEnabled());
    chooser->setCurrentIndex(2);
    // QComboBox emits activated only for user choices, not for setCurrentIndex, so the test emits
    // it to make the view take the choice.
    emit chooser->activated(2);
    EXPECT_EQ(v->collapseValue(), "Renal");
    EXPECT_TRUE(move->isEnabled());

    // Switching scope drops the chosen value and disables the move button again.
    v->setCollapseScope(Scope::lecture);
    EXPECT_EQ(v->collapseValue(), QString());
    EXPECT_FALSE(move->isEnabled());

    // With no objectives known, the chooser is hidden and the empty-list text shows in its place.
    v->setCollapseScope(Scope::objective);
    auto* empty = child<QLabel>(*v, "cleanupEmptyText");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(empty->text().startsWith("No objectives to show yet -- ")) << empty->text().toStdString();
}

TEST_F(SettingsScreenTest, MoveBackAsksFirstAndNamesScopeValueAndDeck) {
    engine->setKnownSubjects({"Cardio"});
    auto v = view();
    auto* chooser = child<QComboBox>(*v, "cleanupChooser");
    chooser->setCurrentIndex(1);
    emit chooser->activated(1);
    QTest::mouseClick(child<QPushButton>(*v, "moveBackButton"), Qt::LeftButton);
    // The recorded request names the destination deck, the scope and the chosen value, and says
    // that only deck placement changes.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Move all matching cards back to Velmar Step Deck?");
    EXPECT_EQ(asked[0].message,
              "Every subdeck under Velmar Step Deck matching subject “Cardio” will have its cards "
              "moved back to Velmar Step Deck. This only changes deck placement -- it doesn't "
              "suspend, unsuspend, or delete any cards.");
    // answer is still false, so the request is declined and no run starts.
    EXPECT_FALSE(engine->isRunning()) << "declined: nothing started";
}

TEST_F(SettingsScreenTest, ResetHistoryIsDisabledWhenEmptyAndConfirmsWithTheCount) {
    // With no history the reset button is disabled. The view made here is a temporary, destroyed
    // at the end of the statement.
    EXPECT_FALSE(child<QPushButton>(*view(), "resetHistoryButton")->isEnabled());

    // Runs reach the engine the way the program loads them: from its history file.
    const QDateTime t(QDate(2026, 3, 1), QTime(9, 0));
    QList<RunRecord> runs;
    for (int i = 0; i < 3; ++i)
        runs.append(quillon::ui::testing::record(QStringLiteral("L%1").arg(i), t.addDays(i)));
    // The first engine is destroyed before the history file is written. A second engine built on
    // the same directory then loads the three runs from it.
    engine.reset();
    ASSERT_TRUE(HistoryStore::save(dir.path() + QStringLiteral("/data/history.json"), runs));
    engine = std::make_unique<RunEngine>(quillon::ui::testing::engineConfig(dir, server.url()));
    engine->waitForHistory();
    ASSERT_EQ(engine->history().size(), 3);

    auto v = view();
    auto* reset = child<QPushButton>(*v, "resetHistoryButton");
    ASSERT_TRUE(reset->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Reset all history?");
    // The message carries the record count, 3 here.
    EXPECT_EQ(asked[0].message, "This permanently deletes all 3 run record(s). This can't be undone.");
    EXPECT_TRUE(asked[0].destructive);
    // The first click is declined because answer is false, so nothing is deleted.
    EXPECT_EQ(engine->history().size(), 3) << "declined";

    // With answer true, the same click clears the history, and the button turns disabled because
    // nothing is left to reset.
    answer = true;
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(engine->history().isEmpty());
    EXPECT_FALSE(reset->isEnabled());
}

TEST_F(SettingsScreenTest, ResetToDefaultOnlyWhileAFetchedListIsInUse) {
    auto v = view();
    auto* reset = child<QPushButton>(*v, "resetTagsButton");
    EXPECT_FALSE(reset->isVisible());
    QTest::mouseClick(child<QPushButton>(*v, "fetchTagsButton"), Qt::LeftButton);
    // Fetching tags runs against the simulated server. The wait ends once the engine has stopped
    // and its status has moved off "Idle", for up to ten seconds.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !engine->isRunning() && engine->statusMessage() != "Idle"; }, 10000));
    // The reset button is visible exactly when the engine reports a custom tag set in use,
    // whatever the fetch produced.
    EXPECT_EQ(reset->isVisible(), engine->isUsingCustomTagSet()) << engine->statusMessage().toStdString();
}

TEST_F(SettingsScreenTest, SetupAgainClearsCompletion) {
    engine->setHasCompletedOnboarding(true);
    auto v = view();
    // The "set up again" button clears the engine's onboarding completion flag.
    QTest::mouseClick(child<QPushButton>(*v, "setupAgainButton"), Qt::LeftButton);
    EXPECT_FALSE(engine->hasCompletedOnboarding());
}

TEST(SettingsBugReport, MailLinkCarriesVersionSystemConnectionAndDeck) {
    // versionText writes "?" for each empty part, separately for the version and for the build.
    EXPECT_EQ(SettingsView::versionText("1.4", "12"), "1.4 (12)");
    EXPECT_EQ(SettingsView::versionText("1.4", ""), "1.4 (?)");
    EXPECT_EQ(SettingsView::versionText("", ""), "? (?)");

    const struct {
        RunEngine::Connection state;
        const char* text;
    } cases[] = {{RunEngine::Connection::unknown, "unknown"},
                 {RunEngine::Connection::connected, "connected"},
                 {RunEngine::Connection::notConnected, "not connected"},
                 {RunEngine::Connection::notResponding, "not connected"}};
    for (const auto& c : cases) {
        // The deck name holds "&" and "+", which must be percent-encoded inside a query. Decoding
        // them back unchanged shows the body survives the encoding.
        const QUrl link = SettingsView::bugReportLink("1.4 (12)", "Debian GNU/Linux 12", c.state, "A & B+C");
        EXPECT_EQ(link.scheme(), "mailto");
        const QUrlQuery q(link);
        // The link carries exactly two query items: subject first, then body.
        ASSERT_EQ(q.queryItems().size(), 2);
        EXPECT_EQ(q.queryItems()[0].first, "subject");
        EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "Quillon bug report (1.4 (12))");
        EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded),
                  QStringLiteral("Describe what happened:\n\n\n\n\n---\nApp version: 1.4 (12)\nLinux: Debian "
                                 "GNU/Linux 12\nAnkiConnect: %1\nDestination deck: A & B+C")
                      .arg(QString::fromLatin1(c.text)));
    }
}
