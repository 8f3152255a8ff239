/*
 * Defines the error thrown when a deck yields no text: one kind from a fixed set plus a payload
 * string. The constructor is private, so instances come only from the named factories. The
 * factories for unsupportedFileType, unzipFailed and pdfReaderUnavailable store the extension, the
 * library message or the launch reason as payload; the others leave it empty. description()
 * combines kind and payload into the message shown for the file.
 */
#pragma once

#include "anki/QuillonError.h"

namespace quillon {

// Why a slide deck gave no text. The description is what the upload summary
// and the command line show for the file.
class SlideTextExtractionError : public QuillonError {
public:
    // Each kind has its own message in description(). A kind added without a case there falls out
    // of the switch and gets the reader-unavailable text.
    enum class Kind {
        unsupportedFileType,
        unzipFailed,
        unreadablePDF,
        noSlidesFound,
        passwordProtectedPPTX,
        passwordProtectedPDF,
        pdfTookTooLong,
        pdfReaderUnavailable,
    };

    static SlideTextExtractionError unsupportedFileType(QString extension) {
        return {Kind::unsupportedFileType, std::move(extension)};
    }
    static SlideTextExtractionError unzipFailed(QString message) {
        return {Kind::unzipFailed, std::move(message)};
    }
    static SlideTextExtractionError unreadablePDF() { return {Kind::unreadablePDF, {}}; }
    static SlideTextExtractionError noSlidesFound() { return {Kind::noSlidesFound, {}}; }
    static SlideTextExtractionError passwordProtectedPPTX() { return {Kind::passwordProtectedPPTX, {}}; }
    static SlideTextExtractionError passwordProtectedPDF() { return {Kind::passwordProtectedPDF, {}}; }
    static SlideTextExtractionError pdfTookTooLong() { return {Kind::pdfTookTooLong, {}}; }
    static SlideTextExtractionError pdfReaderUnavailable(QString reason) {
        return {Kind::pdfReaderUnavailable, std::move(reason)};
    }

    Kind kind() const { return kind_; }
    const QString& payload() const { return payload_; }

    QString description() const override {
        switch (kind_) {
        case Kind::unsupportedFileType:
            // The extension is quoted as given, so "key" reads: Unsupported file type "key" --
            // only .pdf and .pptx ...
            return QStringLiteral("Unsupported file type \"") + payload_ +
                   QStringLiteral("\" -- only .pdf and .pptx lecture slide decks are supported.");
        case Kind::unzipFailed:
            return QStringLiteral("Could not open the .pptx file (it's a zip archive under the hood): ") +
                   payload_;
        case Kind::unreadablePDF:
            return QStringLiteral("Could not open this file as a PDF.");
        case Kind::noSlidesFound:
            return QStringLiteral(
                "No slides found in this .pptx file -- it may be corrupted or in an unexpected format.");
        case Kind::passwordProtectedPPTX:
            return QStringLiteral(
                "This .pptx is password-protected -- save a copy without a password and upload that.");
        case Kind::passwordProtectedPDF:
            return QStringLiteral(
                "This PDF is password-protected -- save a copy without a password and upload that.");
        case Kind::pdfTookTooLong:
            return QStringLiteral(
                "This PDF took too long to read -- it may be damaged. Try exporting it again.");
        // Breaks out so its message is built after the switch, which also gives every path through
        // the function a return.
        case Kind::pdfReaderUnavailable:
            break;
        }
        // With payload "No such file" this reads: Could not start Quillon's PDF reader (No such
        // file) -- reinstall Quillon and try again.
        return QStringLiteral("Could not start Quillon's PDF reader (") + payload_ +
               QStringLiteral(") -- reinstall Quillon and try again.");
    }

private:
    // Private, so the payload a kind carries is fixed by its factory.
    SlideTextExtractionError(Kind kind, QString payload)
        : kind_(kind)
        , payload_(std::move(payload)) {}
    Kind kind_;
    QString payload_;
};

} // namespace quillon
