/*
 * Builds what the widget tests share: a simulated Anki collection of tagged cards with search text
 * over it, an engine configuration kept inside a temporary folder, a fake desktop whose callbacks
 * write into its own fields, and builders for match outcomes and run records. smallCollection and
 * twoLectureSearches fit together: the three searches cover all 20 cards (10 + 6 + 4).
 */
#include "UiTestSupport.h"

#include "engine/RunEngine.h"

#include <QSet>
#include <QTcpServer>

namespace quillon::ui::testing {

void addTaggedCards(ankisim::Collection& collection, const QString& tag, qint64 firstCard, int count,
                    const QString& text) {
    for (int i = 0; i < count; ++i) {
        const qint64 card = firstCard + i;
        // Each note is numbered 1,000,000 above its card, which keeps note IDs apart from the card
        // ranges used here (100, 200 and 300 upward).
        const qint64 note = card + 1'000'000;
        // The flag set to i % 2 == 0 is true for indices 0, 2, 4 and so on; for count 10 from 100,
        // that is cards 100, 102, 104, 106 and 108. text.arg(card) turns the default "fact %1"
        // into "fact 100" and so on.
        collection.addNote(note, QStringLiteral("Velmar"), {{QStringLiteral("Text"), text.arg(card)}}, {tag},
                           {ankisim::Card{card, note, 0, deck, i % 2 == 0, {}}});
    }
}

ankisim::Collection smallCollection() {
    ankisim::Collection c;
    // The model and the deck are added before the cards that name them.
    c.addModel(QStringLiteral("Velmar"), {QStringLiteral("Text"), QStringLiteral("Extra")});
    c.addDeck(deck);
    addTaggedCards(c, QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Heart_Failure"), 100, 10);
    addTaggedCards(c, QStringLiteral("#VM_Step1_v12::#B&B::Cardio::Valves"), 200, 6);
    addTaggedCards(c, QStringLiteral("#VM_Step1_v12::#B&B::Renal::AKI"), 300, 4);
    return c;
}

QString twoLectureSearches() {
    return QStringLiteral("# --- Heart Failure ---\n"
                          "# Confidence: 95% match for \"heart failure\" -> \"HF\"\n"
                          "deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Cardio::Heart_Failure\n"
                          "# Confidence: 75% match for \"valves\" -> \"Valves\"\n"
                          "deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Cardio::Valves\n"
                          "\n"
                          "# --- Acute Kidney Injury ---\n"
                          "deck:\"Velmar Step Deck\" tag:#VM_Step1_v12::#B&B::Renal::AKI\n");
}

EngineConfig engineConfig(const QTemporaryDir& dir, const QUrl& endpoint) {
    EngineConfig config;
    // Data and settings both live under dir, so each test starts empty and nothing outlasts the
    // QTemporaryDir.
    config.dataDir = dir.path() + QStringLiteral("/data");
    config.settingsFile = dir.path() + QStringLiteral("/settings.ini");
    config.ankiEndpoint = endpoint;
    config.ankiTimeout = std::chrono::milliseconds(10000);
    config.probeInterval = std::chrono::milliseconds(100);
    return config;
}

QUrl closedPortUrl() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port; once the probe is closed, nothing listens there, so
    // the URL refuses connections.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

DesktopServices FakeDesktop::services() {
    DesktopServices s;
    // Each callback captures this, so the FakeDesktop must outlive the DesktopServices it hands
    // out.
    s.openLink = [this](const QUrl& url) {
        openedLinks.append(url);
    };
    s.isSystemTrayAvailable = [this] {
        return trayAvailable;
    };
    s.quit = [this] {
        ++quitCalls;
    };
    s.chooseSlideDecks = [this](QWidget*) {
        ++fileDialogs;
        return pickedDecks;
    };
    return s;
}

KeywordResult row(const QString& keyword, qint64 matched, const QString& lecture) {
    KeywordResult r;
    r.keyword = keyword;
    r.matchedCount = matched;
    r.lectureTitle = lecture;
    return r;
}

MatchOutcome outcomeOf(const QList<std::pair<KeywordResult, QList<qint64>>>& rows,
                       const QList<qint64>& newly) {
    MatchOutcome outcome;
    QSet<qint64> all;
    for (const auto& [r, cards] : rows) {
        outcome.results.append(r);
        outcome.keywordCardIDs.insert(r.keyword, cards);
        for (qint64 id : cards)
            all.insert(id);
    }
    // Card IDs are gathered in a set, so matched counts distinct cards: rows with {1, 2} and {2,
    // 3} give matched 3. The order of the IDs follows the set, not the rows.
    outcome.matchedCardIDs = QList<qint64>(all.cbegin(), all.cend());
    outcome.matched = all.size();
    outcome.newlyUnsuspendedCardIDs = newly;
    outcome.unsuspended = newly.size();
    return outcome;
}

RunRecord record(const QString& source, const QDateTime& timestamp, qint64 matched, qint64 newly) {
    RunRecord r;
    r.id = QUuid::createUuid();
    r.timestamp = timestamp;
    r.sourceFile = source;
    r.totalMatched = matched;
    r.totalUnsuspended = newly;
    // Matched IDs run from 100 upward, and the newly unsuspended IDs are the first of those: the
    // defaults 3 and 1 give {100, 101, 102} and {100}.
    for (qint64 i = 0; i < matched; ++i)
        r.matchedCardIDs.append(100 + i);
    for (qint64 i = 0; i < newly; ++i)
        r.newlyUnsuspendedCardIDs.append(100 + i);
    return r;
}

} // namespace quillon::ui::testing
