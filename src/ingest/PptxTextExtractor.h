#pragma once

#include <QString>

#include <optional>

namespace quillon {

// How much of a deck is read before an entry or the whole archive counts as
// hostile. A deck of text never comes near these; a ZIP bomb passes them
// within its first megabytes.
struct PptxReadLimits {
    qint64 maxEntryBytes = qint64(64) << 20;
    double maxCompressionRatio = 200.0;
    qint64 ratioFreeBytes = qint64(1) << 20; // small parts compress far better than 200:1
    qint64 maxArchiveBytes = qint64(512) << 20;
};

// Marked slide text of a .pptx file: one "--- Slide N ---" block per slide
// with text, N being the slide's place in the presentation. The archive is
// read in memory; nothing is written to disk.
class PptxTextExtractor {
public:
    explicit PptxTextExtractor(PptxReadLimits limits = {})
        : limits_(limits) {}

    // Throws SlideTextExtractionError.
    QString extract(const QString& path) const;

    // The archive entry a relationship target names, resolved against the
    // folder of the part that holds the relationship; nothing when the target
    // would leave the archive (a rising path, an absolute path, a drive letter).
    static std::optional<QString> resolveTarget(const QString& sourceFolder, const QString& target);

private:
    PptxReadLimits limits_;
};

QString extractPPTXText(const QString& path);

} // namespace quillon
