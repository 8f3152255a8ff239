#pragma once

// What the Upload screen hands its work to: the pipeline that reads slide
// decks, asks for their concepts and writes the searches text. The screen only
// collects the decks and starts it; progress and results come back through the
// engine's status line. Until a build carries the pipeline, `start` is empty
// and the screen says so instead of offering a button that cannot work.

#include <QList>
#include <QString>

#include <functional>

namespace quillon::ui {

struct SlideDeckUpload {
    QString fileURL; // a local file path
    QString lectureTitle;

    bool operator==(const SlideDeckUpload&) const = default;
};

struct UploadPipeline {
    // Decks in the order chosen, then the subject and objective (empty when none).
    std::function<void(QList<SlideDeckUpload>, QString, QString)> start;
    // One sentence saying where slide text goes when the pipeline runs.
    QString slideTextDestination;

    bool isAvailable() const { return bool(start); }
};

} // namespace quillon::ui
