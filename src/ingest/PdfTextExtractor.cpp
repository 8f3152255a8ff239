/*
 * Reads a PDF's text by running a separate helper process on it, capped in address space, with
 * core dumps off and a deadline. Every way the helper can end becomes either its standard output
 * as UTF-8 text or a SlideTextExtractionError. The outcome is decided by the exit status, the exit
 * code, and an out-of-memory marker on standard error. The codes and the marker are those the
 * pdftext protocol defines.
 */
#include "ingest/PdfTextExtractor.h"

#include "ingest/SlideTextExtractionError.h"
#include "pdftext/PdfTextProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <climits>

#include <sys/resource.h>

namespace quillon {

QString PdfTextExtractor::helperPath() const {
    if (!options_.helperPath.isEmpty())
        return options_.helperPath;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillon-pdftext");
}

QString PdfTextExtractor::extract(const QString& path) const {
    // One deadline covers both starting and running; each wait gets only what is left of it.
    QDeadlineTimer deadline(options_.deadline);
    QProcess reader;
    reader.setProgram(helperPath());
    reader.setArguments({path});
    reader.setStandardInputFile(QProcess::nullDevice());
    // The limit is converted before the lambda so the child does nothing but the two setrlimit
    // calls.
    const rlim_t limit = rlim_t(options_.addressSpaceLimit);
    // Runs in the child between fork and exec: only async-signal-safe calls.
    reader.setChildProcessModifier([limit] {
        const rlimit addressSpace{limit, limit};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    reader.start(QIODevice::ReadOnly);
    const auto remaining = [&] {
        // remainingTime() is -1 for a forever timer and 0 once expired. Clamping to at least 1
        // keeps an expired deadline from turning into the -1 "wait forever" of the wait calls.
        return int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX));
    };
    const bool started = reader.waitForStarted(remaining());
    // Only a failure to launch means the helper is unavailable; a start still pending at the
    // deadline counts as too slow.
    if (!started && reader.error() == QProcess::FailedToStart)
        throw SlideTextExtractionError::pdfReaderUnavailable(reader.errorString());
    if (!started || !reader.waitForFinished(remaining())) {
        // Killing and then waiting without limit reaps the child, so no process outlives the call.
        reader.kill();
        reader.waitForFinished(-1);
        throw SlideTextExtractionError::pdfTookTooLong();
    }

    // A crash with the marker present is taken as hitting the address-space cap and reported as
    // too slow, like the helper's own out-of-memory exit.
    const bool ranOutOfMemory = reader.readAllStandardError().contains(pdftext::outOfMemoryMarker);
    if (reader.exitStatus() == QProcess::CrashExit) {
        if (ranOutOfMemory)
            throw SlideTextExtractionError::pdfTookTooLong();
        throw SlideTextExtractionError::unreadablePDF();
    }
    // Any exit code the protocol does not name counts as an unreadable PDF.
    switch (reader.exitCode()) {
    case pdftext::exitOk:
        return QString::fromUtf8(reader.readAllStandardOutput());
    case pdftext::exitNeedsPassword:
        throw SlideTextExtractionError::passwordProtectedPDF();
    case pdftext::exitOutOfMemory:
        throw SlideTextExtractionError::pdfTookTooLong();
    default:
        throw SlideTextExtractionError::unreadablePDF();
    }
}

QString extractPDFText(const QString& path, const PdfTextOptions& options) {
    return PdfTextExtractor(options).extract(path);
}

} // namespace quillon
