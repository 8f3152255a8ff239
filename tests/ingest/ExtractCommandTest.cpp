/*
 * Runs the extract command line in process on decks written into a temporary directory, and
 * compares its exit code, standard output and standard error against whole expected strings. A
 * second test calls both extractors directly with TMPDIR pointed at an empty directory, then
 * checks that no entry of any kind is left there. The `extractCommand` helper gathers every piece
 * the command writes into an `Outcome`, so each case compares complete output.
 */
#include "DeckFixtures.h"
#include "cli/Cli.h"
#include "ingest/PdfTextExtractor.h"
#include "ingest/PptxTextExtractor.h"
#include "ingest/SlideTextExtractionError.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testing;

namespace {

// Exit code plus everything written to each stream, concatenated in the order it was written.
struct Outcome {
    int exit;
    QString out;
    QString err;
};

// The command line in process; it finds quillon-pdftext beside this test
// executable, as the program finds it beside itself.
Outcome extractCommand(const QString& file) {
    // The strings start empty, so a command that prints nothing compares equal to "".
    Outcome o{0, {}, {}};
    cli::Streams streams;
    streams.out = [&](const QString& t) {
        o.out += t;
    };
    streams.err = [&](const QString& t) {
        o.err += t;
    };
    // Standard input always yields empty bytes, so the command can never wait on input during a
    // test.
    streams.readStdin = [] {
        return QByteArray();
    };
    o.exit = cli::run({"extract", file}, streams);
    return o;
}

} // namespace

TEST(ExtractCommand, PrintsCleanedTextOrTheReasonByExtension) {
    QTemporaryDir dir;
    // Each slide repeats a footer (one of them in upper case), and the first slide also has a lone
    // "3". The expected output keeps only the titles, so the command must print cleaned text
    // rather than raw extraction.
    const QList<Paragraphs> deck = {{{"Heart"}, {"3"}, {"Footer"}},
                                    {{"Lungs"}, {"Footer"}},
                                    {{"Kidney"}, {"FOOTER"}},
                                    {{"Liver"}, {"Footer"}}};
    // The upper-case extension still reads as a deck, so the extension is matched without regard
    // to case.
    ASSERT_TRUE(writeZip(dir.filePath("Lecture.PPTX"), simpleDeck(deck)));
    ASSERT_TRUE(writeZip(dir.filePath("blank.pptx"), simpleDeck({{}})));
    // Page 2 has no text, so the expected output jumps from Slide 1 to Slide 3. Neither "Page 1"
    // nor "- 3 -" appears in that output.
    ASSERT_TRUE(writeFile(dir.filePath("Scan.Pdf"), textPdf({{"Heart", "Page 1"}, {}, {"Lungs", "- 3 -"}})));
    ASSERT_TRUE(writeFile(dir.filePath("notes.Docx"), "not a deck"));
    ASSERT_TRUE(writeFile(dir.filePath("README"), "no extension"));
    ASSERT_TRUE(writeFile(dir.filePath("broken.pdf"), "%PDF-1.4 and nothing else"));

    const struct {
        const char* file;
        int exit;
        const char* out;
        const char* err;
    } cases[] = {
        {"Lecture.PPTX", 0,
         "--- Slide 1 ---\nHeart\n\n--- Slide 2 ---\nLungs\n\n--- Slide 3 ---\nKidney\n\n--- Slide 4 "
         "---\nLiver\n",
         ""},
        {"Scan.Pdf", 0, "--- Slide 1 ---\nHeart\n\n--- Slide 3 ---\nLungs\n", ""},
        {"blank.pptx", 0, "", ""},
        {"notes.Docx", 1, "",
         "Unsupported file type \"Docx\" -- only .pdf and .pptx lecture slide decks are supported.\n"},
        {"README", 1, "",
         "Unsupported file type \"\" -- only .pdf and .pptx lecture slide decks are supported.\n"},
        {"broken.pdf", 1, "", "Could not open this file as a PDF.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome o = extractCommand(dir.filePath(c.file));
        EXPECT_EQ(o.exit, c.exit);
        EXPECT_EQ(o.out, QString::fromUtf8(c.out));
        EXPECT_EQ(o.err, QString::fromUtf8(c.err));
    }
}

TEST(SlideExtraction, LeavesNoTemporaryFileOrDirectoryBehind) {
    QTemporaryDir decks;
    QTemporaryDir tmp;
    ASSERT_TRUE(writeZip(decks.filePath("deck.pptx"), simpleDeck({{{"Text"}}})));
    // These are the same eight header bytes the PPTX tests use for a password-protected deck.
    ASSERT_TRUE(writeFile(decks.filePath("locked.pptx"), QByteArray::fromHex("D0CF11E0A1B11AE1")));
    ASSERT_TRUE(writeFile(decks.filePath("junk.pptx"), "junk"));
    ASSERT_TRUE(writeFile(decks.filePath("deck.pdf"), textPdf({{"Text"}})));
    ASSERT_TRUE(writeFile(decks.filePath("junk.pdf"), "junk"));

    // TMPDIR is saved so it can be restored below. isNull tells an unset variable apart from one
    // set to an empty value.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // If QDir::tempPath did not follow TMPDIR, the final listing would examine a directory the
    // extractors never used.
    ASSERT_EQ(QDir::tempPath(), QDir(tmp.path()).canonicalPath());
    PdfTextOptions pdf;
    pdf.helperPath = QStringLiteral(PDFTEXT_EXE);
    // "missing.pptx" is never written, so the failure to open a file is covered too. Errors are
    // swallowed because only leftover files matter here.
    for (const char* name : {"deck.pptx", "locked.pptx", "junk.pptx", "missing.pptx"}) {
        try {
            extractPPTXText(decks.filePath(name));
        } catch (const SlideTextExtractionError&) {
        }
    }
    for (const char* name : {"deck.pdf", "junk.pdf"}) {
        try {
            extractPDFText(decks.filePath(name), pdf);
        } catch (const SlideTextExtractionError&) {
        }
    }
    // A reader stopped by its deadline leaves nothing either.
    pdf.deadline = std::chrono::milliseconds(1);
    // The test expects a one-millisecond deadline to end the read with an error, so the cleanup
    // after a timeout is covered as well.
    EXPECT_THROW(extractPDFText(decks.filePath("deck.pdf"), pdf), SlideTextExtractionError);
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);

    // The Hidden and System flags make dot-files and special files count, so any leftover at all
    // fails the check.
    EXPECT_EQ(
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
}
