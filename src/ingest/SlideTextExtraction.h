#pragma once

#include "ingest/PdfTextExtractor.h"

#include <QString>

namespace quillon {

// The marked text of a lecture deck, read by the extractor its extension
// names ("pdf" or "pptx", any letter case). Throws SlideTextExtractionError,
// `unsupportedFileType` for any other extension.
QString extractSlideText(const QString& path, const PdfTextOptions& pdfOptions);

} // namespace quillon
