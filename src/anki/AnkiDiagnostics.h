#pragma once

// Why AnkiConnect does or does not answer as it should, in words a user can
// act on. The monitor's yes/no cannot tell a closed Anki from a busy one or
// from some other program on the port; this probe can.

#include "async/Task.h"

#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace quillon {

struct AnkiDiagnosis {
    enum class Kind {
        ok,
        nothingListening, // Anki closed, or the add-on missing or disabled
        notAnkiConnect,   // something else answers on the address
        refused,          // the origin or the API key is refused
        tooOld,           // API version below 6
        notAnswering,     // connection taken, no answer in time
        noCollection,     // Anki open without a profile
        otherError,       // AnkiConnect answered with an error of its own
    };

    Kind kind = Kind::nothingListening;
    QString problem; // what happened, one sentence
    QString remedy;  // what to do about it, one sentence; empty when ok
    int version = 0; // the add-on's API version when it told us

    bool isOk() const { return kind == Kind::ok; }
    QString text() const { return remedy.isEmpty() ? problem : problem + QLatin1Char(' ') + remedy; }
    static QString kindName(Kind kind);
};

// How long a probe waits for an answer before calling Anki busy.
inline constexpr std::chrono::milliseconds diagnosisTimeout{5000};

// Asks "version", then "deckNames" (which needs an open collection).
Task<AnkiDiagnosis> diagnoseAnki(QNetworkAccessManager* network, QUrl endpoint,
                                 std::chrono::milliseconds timeout = diagnosisTimeout);

} // namespace quillon
