#pragma once

#include "ankisim/Collection.h"
#include "ankisim/Server.h"
#include "engine/EngineConfig.h"
#include "engine/MatchOutcome.h"
#include "history/RunRecord.h"
#include "ui/DesktopServices.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace quillon::ui::testing {

inline const QString deck = QStringLiteral("Velmar Step Deck");

// Cards tagged tag, numbered from firstCard; every other one suspended.
void addTaggedCards(ankisim::Collection& collection, const QString& tag, qint64 firstCard, int count,
                    const QString& text = QStringLiteral("fact %1"));

// Two lectures' worth of cards: Cardio::Heart_Failure (10 cards, 5 suspended),
// Cardio::Valves (6, 3 suspended), Renal::AKI (4, 2 suspended), all in the deck.
ankisim::Collection smallCollection();

// Searches of two lectures: two over the heart-failure lecture (with
// confidence notes), one over the renal one.
QString twoLectureSearches();

// An engine's data folder and settings in a temporary folder, AnkiConnect at endpoint.
EngineConfig engineConfig(const QTemporaryDir& dir, const QUrl& endpoint);

// A port nothing listens on.
QUrl closedPortUrl();

// The desktop as tests want it: links recorded, the tray chosen, quitting
// counted, file dialogs counted and answered with `pickedDecks`.
struct FakeDesktop {
    QList<QUrl> openedLinks;
    bool trayAvailable = false;
    int quitCalls = 0;
    int fileDialogs = 0;
    QStringList pickedDecks;

    DesktopServices services();
};

KeywordResult row(const QString& keyword, qint64 matched, const QString& lecture = {});

// An outcome whose rows find the given cards; newly lists the suspended ones.
MatchOutcome outcomeOf(const QList<std::pair<KeywordResult, QList<qint64>>>& rows,
                       const QList<qint64>& newly = {});

RunRecord record(const QString& source, const QDateTime& timestamp, qint64 matched = 3, qint64 newly = 1);

} // namespace quillon::ui::testing
