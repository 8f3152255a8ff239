/*
 * Picks the PDF or PPTX extractor by the file's last suffix, compared in lower case. The error
 * keeps the suffix as written, so "Deck.KEY" reports "KEY".
 */
#include "ingest/SlideTextExtraction.h"

#include "ingest/PptxTextExtractor.h"
#include "ingest/SlideTextExtractionError.h"

#include <QFileInfo>

namespace quillon {

QString extractSlideText(const QString& path, const PdfTextOptions& pdfOptions) {
    const QString extension = QFileInfo(path).suffix();
    const QString lower = extension.toLower();
    if (lower == u"pdf")
        return extractPDFText(path, pdfOptions);
    if (lower == u"pptx")
        return extractPPTXText(path);
    throw SlideTextExtractionError::unsupportedFileType(extension);
}

} // namespace quillon
