#pragma once

// What the Upload screen hands its work to: the pipeline that reads slide
// decks, asks for their concepts and writes the searches text. The screen only
// collects the decks and starts it; progress and results come back through the
// engine's status line. Without `start` (a build or test that has no pipeline)
// the screen says so instead of offering a button that cannot work.

#include "engine/RunEngine.h"

#include <QList>
#include <QString>

#include <functional>

namespace quillon::ui {

using SlideDeckUpload = RunEngine::SlideDeckUpload;

struct UploadPipeline {
    // Decks in the order chosen, then the subject and objective (empty when none).
    std::function<void(QList<SlideDeckUpload>, QString, QString)> start;
    // One sentence saying where slide text goes when the pipeline runs.
    QString slideTextDestination;

    bool isAvailable() const { return bool(start); }
};

} // namespace quillon::ui
