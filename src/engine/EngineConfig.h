#pragma once

#include "ingest/PdfTextExtractor.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace quillon {

// Where the engine keeps its state and whom it talks to. The desktop program
// uses production(); tests and the command line override what they need.
struct EngineConfig {
    QString dataDir;      // holds history.json, Results/, Concepts/, custom_tags.txt
    QString settingsFile; // INI file holding the "Tessaro.*" keys
    QUrl ankiEndpoint = QUrl(QStringLiteral("http://127.0.0.1:8765"));
    std::chrono::milliseconds ankiTimeout{60000};
    std::chrono::milliseconds probeInterval{5000};
    // A connection probe waiting longer than this reads as "Anki not responding".
    std::chrono::milliseconds probeTimeout{5000};
    QString builtInTagsFile = QStringLiteral(":/quillon/VelmarTags.txt");
    int tagFetchBatchSize = 2000; // notes per notesInfo request when fetching the deck's tags
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // The PDF reader process: where it is, its address-space limit, its deadline.
    PdfTextOptions pdfText;

    // The user's data location + "Tessaro", the user's preferences file and
    // AnkiConnect on 127.0.0.1:8765.
    static EngineConfig production();
    static QString defaultDataDir();
    static QString defaultSettingsFile();
};

} // namespace quillon
