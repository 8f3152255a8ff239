/*
 * Tests the PDF text extractor against PDFs built object by object. The cases cover page numbering
 * and skipped empty pages, a page tree with a loop and a dangling reference, files that cannot be
 * opened or are encrypted, a helper that crashes or does not exist, and two inputs built to
 * exhaust time or memory. Every call runs the helper executable named by PDFTEXT_EXE through
 * PdfTextOptions. Failures are compared by their SlideTextExtractionError kind and by the
 * user-facing description.
 */
#include "ingest/PdfTextExtractor.h"
#include "DeckFixtures.h"
#include "ingest/SlideTextExtractionError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testing;
using Kind = SlideTextExtractionError::Kind;

namespace {

class PdfTextExtractorTest : public ::testing::Test {
protected:
    // A failed write is reported without aborting the test, and the path is returned so the write
    // can sit inside a call.
    QString write(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, data));
        return path;
    }

    // Thirty seconds is ample for ordinary fixtures; the bomb tests pass their own deadline.
    static PdfTextOptions options(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        PdfTextOptions o;
        o.helperPath = QStringLiteral(PDFTEXT_EXE);
        o.deadline = deadline;
        return o;
    }

    // The failure's kind, or nothing when the extraction succeeded.
    static std::optional<Kind> failureOf(const QString& path, const PdfTextOptions& o) {
        // Only SlideTextExtractionError is caught; any other exception escapes and fails the test.
        try {
            extractPDFText(path, o);
        } catch (const SlideTextExtractionError& e) {
            return e.kind();
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
};

// Every draw of form k draws form k-1 twice: a few hundred bytes that ask for
// 2^depth draws, like the nested streams of real decompression bombs.
QByteArray exponentialFormsPdf(int depth) {
    // With a depth of 2, the page's single /X Do runs level 2, which runs level 1 twice, which
    // runs the base line four times in all. A depth of 40 asks for about 1.1 × 10^12 line draws.
    PdfBuilder pdf;
    int form = pdf.addStream("0 0 m 1 1 l S", false, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    for (int level = 1; level <= depth; ++level)
        form = pdf.addStream("/X Do /X Do", false,
                             "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X " +
                                 ref(form) + " >> >>");
    // Each level's resources bind /X only to the level below it, so each Do resolves exactly one
    // level down.
    return pdf.buildSinglePage("<< /XObject << /X " + ref(form) + " >> >>", pdf.addStream("/X Do"));
}

// A deflated page whose text inflates to tens of millions of glyphs: a few
// tens of kilobytes on disk, gigabytes inside the PDF library.
QByteArray glyphFloodPdf() {
    PdfBuilder pdf;
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Each line shows 200 glyphs and then moves down a tiny step. Repeated 150000 times, that
    // gives 200 × 150000 = 30,000,000 glyphs.
    const QByteArray show = "(" + QByteArray(200, 'W') + ") Tj 0 -0.004 Td\n";
    // Passing true deflates the stream, which is why such repetitive text stays small on disk.
    const int content = pdf.addStream("BT /F1 8 Tf 10 700 Td\n" + show.repeated(150000) + "ET", true);
    return pdf.buildSinglePage("<< /Font << /F1 " + ref(font) + " >> >>", content);
}

} // namespace

TEST_F(PdfTextExtractorTest, BlocksAreNumberedByPagePositionAndEmptyPagesSkipped) {
    // Page 4 holds only spaces and is skipped just like the empty page 2, so slide numbers keep
    // their page positions.
    const QString path = write("lecture.pdf", textPdf({{"Cardiac cycle", "Systole and diastole"},
                                                       {},
                                                       {"Preload"},
                                                       {"   "},
                                                       {"Afterload (resistance)"}}));
    // Blocks are separated by one blank line, and no newline follows the last block.
    EXPECT_EQ(extractPDFText(path, options()), "--- Slide 1 ---\nCardiac cycle\nSystole and diastole\n\n"
                                               "--- Slide 3 ---\nPreload\n\n"
                                               "--- Slide 5 ---\nAfterload (resistance)");
}

TEST_F(PdfTextExtractorTest, PdfWithoutTextGivesEmptyText) {
    EXPECT_EQ(extractPDFText(write("blank.pdf", textPdf({{}, {}})), options()), QString());
}

TEST_F(PdfTextExtractorTest, LoopedPageTreeAndNullPagesYieldTheReadablePages) {
    PdfBuilder pdf;
    // The catalog and both tree nodes are reserved first, because the pages and nodes refer to one
    // another before their bodies exist.
    const int catalog = pdf.reserve();
    const int root = pdf.reserve();
    const int inner = pdf.reserve();
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto textPage = [&](int parent, const QByteArray& text) {
        const int content = pdf.addStream("BT /F1 20 Tf 72 720 Td (" + text + ") Tj ET");
        return pdf.add("<< /Type /Page /Parent " + ref(parent) +
                       " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + ref(font) +
                       " >> >> /Contents " + ref(content) + " >>");
    };
    const int first = textPage(root, "First page");
    const int last = textPage(inner, "Last page");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    // The inner node lists the root again (a loop) and a missing object.
    pdf.set(inner, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(root) + " 99 0 R " + ref(last) +
                       "] /Count 3 >>");
    // The /Count values (4 and 3) do not match the two readable pages, so the extractor has to
    // walk the kids rather than trust the counts.
    pdf.set(root, "<< /Type /Pages /Kids [" + ref(first) + " " + ref(inner) + "] /Count 4 >>");
    const QString text = extractPDFText(write("looped.pdf", pdf.build(catalog)), options());
    // Only the first page's number is pinned; the loop and the missing kid may shift the numbers
    // that come after it.
    EXPECT_TRUE(text.startsWith("--- Slide 1 ---\nFirst page")) << text.toStdString();
    EXPECT_TRUE(text.contains("Last page")) << text.toStdString();
}

TEST_F(PdfTextExtractorTest, UnreadableFilesFailWithTheirOwnDescriptions) {
    // Standard security handler whose user password is not empty: without it
    // nothing of the file can be decrypted.
    PdfBuilder locked;
    const int catalog = locked.reserve();
    // The page tree is empty, so the expected kind can come only from the encryption entry.
    const int pages = locked.add("<< /Type /Pages /Kids [] /Count 0 >>");
    locked.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    const int encrypt = locked.add("<< /Filter /Standard /V 1 /R 2 /P -44 /O <" + QByteArray(64, 'a') +
                                   "> /U <" + QByteArray(64, 'b') + "> >>");
    const QByteArray id = "<0123456789abcdef0123456789abcdef>";
    // /Encrypt and the /ID pair go into the trailer; the test expects this file to be reported as
    // password-protected rather than unreadable.
    const QByteArray lockedPdf =
        locked.build(catalog, "/Encrypt " + ref(encrypt) + " /ID [" + id + " " + id + "]");

    // Plain text, an empty file and a real PDF cut to its first 12 bytes all share one
    // description; only the encrypted file gets its own.
    const struct {
        const char* name;
        QByteArray data;
        Kind kind;
        const char* description;
    } cases[] = {
        {"notes.pdf", "These are lecture notes, not a PDF.\n", Kind::unreadablePDF,
         "Could not open this file as a PDF."},
        {"empty.pdf", "", Kind::unreadablePDF, "Could not open this file as a PDF."},
        {"cut.pdf", textPdf({{"Cut short"}}).left(12), Kind::unreadablePDF,
         "Could not open this file as a PDF."},
        {"locked.pdf", lockedPdf, Kind::passwordProtectedPDF,
         "This PDF is password-protected -- save a copy without a password and upload that."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            extractPDFText(write(c.name, c.data), options());
            // ADD_FAILURE is used instead of FAIL so the loop goes on to check the remaining
            // cases.
            ADD_FAILURE() << "no error";
        } catch (const SlideTextExtractionError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.description(), QString::fromUtf8(c.description));
        }
    }
    // A path that does not exist reports unreadablePDF as well, not a separate kind.
    EXPECT_EQ(failureOf(dir.filePath("missing.pdf"), options()), Kind::unreadablePDF);
}

TEST_F(PdfTextExtractorTest, DeadlineStopsAPdfBomb) {
    const QString path = write("bomb.pdf", exponentialFormsPdf(40));
    QElapsedTimer timer;
    timer.start();
    try {
        // With a 1.5-second deadline, the 2^40 draws cannot finish, so the only passing outcome is
        // the timeout kind.
        extractPDFText(path, options(std::chrono::milliseconds(1500)));
        FAIL() << "the bomb was read to the end";
    } catch (const SlideTextExtractionError& e) {
        EXPECT_EQ(e.kind(), Kind::pdfTookTooLong);
        EXPECT_EQ(e.description(),
                  "This PDF took too long to read -- it may be damaged. Try exporting it again.");
    }
    // Not a speed target: a reader that ignored the deadline would take hours.
    EXPECT_LT(timer.elapsed(), 60000);
}

TEST_F(PdfTextExtractorTest, AddressSpaceLimitStopsAMemoryBombAsTooCostly) {
    const QByteArray bomb = glyphFloodPdf();
    // The file must stay under 200 KB on disk, so its size alone cannot give it away.
    EXPECT_LT(bomb.size(), 200 * 1024);
    PdfTextOptions o = options(std::chrono::minutes(5));
    // 384 << 20 is 402,653,184 bytes, that is 384 MiB of address space. Running out of that space
    // is reported with the same kind as the timeout.
    o.addressSpaceLimit = qint64(384) << 20;
    EXPECT_EQ(failureOf(write("flood.pdf", bomb), o), Kind::pdfTookTooLong);
}

TEST_F(PdfTextExtractorTest, ReaderCrashIsUnreadableAndMissingReaderSaysSo) {
    const QString pdf = write("fine.pdf", textPdf({{"Fine"}}));
    // A shell script that kills itself with SIGSEGV, so the extractor sees its helper die by a
    // signal.
    const QString crasher = write("crashing-reader", "#!/bin/sh\nkill -SEGV $$\n");
    // Owner read and execute permissions are enough for the script to be started as the helper.
    QFile::setPermissions(crasher, QFile::ReadOwner | QFile::ExeOwner);
    PdfTextOptions o = options();
    o.helperPath = crasher;
    // A helper killed by a signal is reported as unreadablePDF, the same as a bad file.
    EXPECT_EQ(failureOf(pdf, o), Kind::unreadablePDF);

    // When no program exists at the helper path, the kind is pdfReaderUnavailable. Only the start
    // of the description is checked, since details follow inside the parentheses.
    o.helperPath = dir.filePath("no-such-reader");
    try {
        extractPDFText(pdf, o);
        FAIL() << "no error";
    } catch (const SlideTextExtractionError& e) {
        EXPECT_EQ(e.kind(), Kind::pdfReaderUnavailable);
        EXPECT_TRUE(e.description().startsWith("Could not start Quillon's PDF reader (")) << e.what();
    }
}
