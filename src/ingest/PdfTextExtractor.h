#pragma once

#include <QString>

#include <chrono>

namespace quillon {

// How the PDF reader process is run. A decompression bomb keeps the PDF
// library busy for minutes at gigabytes; these stop it long before.
struct PdfTextOptions {
    // Empty: quillon-pdftext beside the running executable.
    QString helperPath;
    qint64 addressSpaceLimit = qint64(1) << 30;
    std::chrono::milliseconds deadline{30000};
};

// Marked page text of a PDF, "--- Slide N ---" blocks numbered by page
// position, read by the quillon-pdftext process.
class PdfTextExtractor {
public:
    explicit PdfTextExtractor(PdfTextOptions options = {})
        : options_(std::move(options)) {}

    // Throws SlideTextExtractionError.
    QString extract(const QString& path) const;

    QString helperPath() const;

private:
    PdfTextOptions options_;
};

QString extractPDFText(const QString& path, const PdfTextOptions& options = {});

} // namespace quillon
