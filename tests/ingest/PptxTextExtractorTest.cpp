/*
 * Tests the .pptx extractor on archives built with libzip. Slides are taken in the order of the
 * presentation's slide list, each resolved through its relationship, numbered by that position,
 * and skipped when they have no text. Relationship targets may resolve only to parts inside the
 * archive. Entries that are oversized, inflate at too high a ratio, or are damaged are dropped as
 * unreadable slides while the rest still reads, and an archive-wide inflation budget stops reading
 * altogether once it is spent. SmartArt data reached through a slide's relationships adds its text
 * after the slide's own. Errors are checked through `failure`, which builds a PptxTextExtractor
 * with the given PptxReadLimits.
 */
#include "ingest/PptxTextExtractor.h"
#include "DeckFixtures.h"
#include "ingest/SlideTextExtractionError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

using namespace quillon;
using namespace quillon::testing;
using Kind = SlideTextExtractionError::Kind;

namespace {

const QString slideType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide");
// This relationship type is what marks a slide's SmartArt data part in the SmartArt test.
const QString diagramDataType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData");

// Text that compresses about as well as prose: no bound may mistake it for a bomb.
QString proseOfSize(qsizetype size) {
    static const char* const words[] = {"aorta",   "ventricle", "preload", "renin",
                                        "nephron", "sodium",    "of",      "the"};
    QString text;
    quint32 state = 12345;
    // The loop stops at the first word that reaches `size`, so the result is shorter than size +
    // 10: the longest word, "ventricle", plus its space is 10 characters.
    while (text.size() < size) {
        // The arithmetic is quint32, so the product wraps modulo 2^32. Taking the middle bits (>>
        // 16) then % 8 picks one of the eight words.
        state = state * 1103515245u + 12345u;
        text += QLatin1String(words[(state >> 16) % 8]) + QLatin1Char(' ');
    }
    return text;
}

class PptxTextExtractorTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QList<ZipEntry>& entries) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }

    // A deck whose presentation lists `ids` and whose relationships are `relationships`.
    static QList<ZipEntry> deck(const QStringList& ids, const QList<Relationship>& relationships,
                                const QList<ZipEntry>& parts) {
        // The presentation part and its relationships come first; callers supply everything else,
        // slides included, in `parts`.
        return QList<ZipEntry>{{"ppt/presentation.xml", presentationXml(ids)},
                               {"ppt/_rels/presentation.xml.rels", relationshipsXml(relationships)}} +
               parts;
    }

    // If no error is thrown, the test records a failure and returns a noSlidesFound error, so the
    // caller still has a value to compare.
    static SlideTextExtractionError failure(const QString& path, PptxReadLimits limits = {}) {
        try {
            PptxTextExtractor(limits).extract(path);
        } catch (const SlideTextExtractionError& e) {
            return e;
        }
        ADD_FAILURE() << "no error for " << path.toStdString();
        return SlideTextExtractionError::noSlidesFound();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PptxTextExtractorTest, SlidesFollowThePresentationOrderAndKeepTheirNumbers) {
    // The tab and the surrounding spaces are trimmed. The spaces-only paragraph and the empty a:p
    // produce no line.
    const QByteArray titleSlide = "<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree><p:sp><p:txBody>"
                                  "<a:p><a:r><a:t>  Renal physiology\t</a:t></a:r></a:p>"
                                  "<a:p><a:r><a:t>   </a:t></a:r></a:p><a:p/>"
                                  "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    // Runs are joined as written; text outside a:t never enters a paragraph;
    // entities and character references are resolved.
    const QByteArray runsSlide = "<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree><p:sp><p:txBody>"
                                 "<a:p><a:r><a:t>Loop</a:t></a:r><a:r><a:t> diuretics</a:t></a:r></a:p>"
                                 "<a:p><a:r><a:t>Na</a:t></a:r><a:r><a:t>Cl</a:t></a:r>stray<a:br/></a:p>"
                                 "<a:p><a:fld><a:t>K&amp;Cl &#x3B1;&lt;2</a:t></a:fld></a:p>"
                                 "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    // File names run against the presentation's order; rId7 has no
    // relationship and takes no place.
    const QString path =
        write("order.pptx", deck({"rId3", "rId2", "rId7", "rId1"},
                                 {{"rId1", "slides/slide1.xml"},
                                  {"rId2", "slides/slide2.xml"},
                                  {"rId3", "slides/slide3.xml"},
                                  {"rId9", "slideMasters/slideMaster1.xml", "http://x/slideMaster"}},
                                 {{"ppt/slides/slide1.xml", runsSlide},
                                  {"ppt/slides/slide2.xml", slideXml({{""}, {" \n "}})},
                                  {"ppt/slides/slide3.xml", titleSlide}}));
    // The presentation order is rId3, rId2, rId7, rId1. So slide3.xml becomes Slide 1. slide2.xml,
    // which holds only blank paragraphs, would be Slide 2 and is skipped. rId7 takes no place, and
    // slide1.xml becomes Slide 3. The master under rId9 is not in the list and is never read. The
    // text "stray" and the a:br produce nothing, and &#x3B1; becomes α.
    EXPECT_EQ(extractPPTXText(path),
              QString::fromUtf8("--- Slide 1 ---\nRenal physiology\n\n"
                                "--- Slide 3 ---\nLoop diuretics\nNaCl\nK&Cl \u03b1<2"));
}

TEST_F(PptxTextExtractorTest, DeckWithoutTextGivesEmptyText) {
    // One slide has no paragraphs and the other has one empty run. The result is empty text, not
    // the "No slides found" error.
    EXPECT_EQ(extractPPTXText(write("blank.pptx", simpleDeck({{}, {{""}}}))), QString());
}

TEST_F(PptxTextExtractorTest, FilesThatAreNoReadableDeckSayWhy) {
    const QString zipPrefix =
        QStringLiteral("Could not open the .pptx file (it's a zip archive under the hood): ");
    const QString noSlides = QStringLiteral(
        "No slides found in this .pptx file -- it may be corrupted or in an unexpected format.");

    // A plain text file that has only the .pptx extension.
    writeFile(dir.filePath("notes.pptx"), "Lecture notes typed as plain text, saved as .pptx by mistake.\n");
    // A zip archive's central directory sits at its end, so halving the file removes it. This
    // gives the same libzip message as plain text.
    QFile::copy(write("whole.pptx", simpleDeck({{{"Kept"}}})), dir.filePath("truncated.pptx"));
    QFile truncated(dir.filePath("truncated.pptx"));
    truncated.resize(truncated.size() / 2);
    // An encrypted deck: an OLE compound file, whatever follows its header.
    writeFile(dir.filePath("locked.pptx"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(4096, '\0'));
    // A slide part alone is not enough; without presentation.xml there is no slide list to follow.
    write("nopresentation.pptx", {{"ppt/slides/slide1.xml", slideXml({{"Orphan"}})}});
    // The presentation lists rId1, but the archive has no relationships part to resolve it.
    write("norels.pptx", {{"ppt/presentation.xml", presentationXml({"rId1"})}});
    // The only slide list entry, rId5, matches no relationship, so the slide under rId1 is never
    // reached.
    write("unresolved.pptx", deck({"rId5"}, {{"rId1", "slides/slide1.xml"}},
                                  {{"ppt/slides/slide1.xml", slideXml({{"Unlisted"}})}}));

    const struct {
        const char* file;
        Kind kind;
        QString description;
    } cases[] = {
        {"notes.pptx", Kind::unzipFailed, zipPrefix + "Not a zip archive"},
        {"truncated.pptx", Kind::unzipFailed, zipPrefix + "Not a zip archive"},
        {"missing.pptx", Kind::unzipFailed, zipPrefix + "No such file"},
        {"locked.pptx", Kind::passwordProtectedPPTX,
         "This .pptx is password-protected -- save a copy without a password and upload that."},
        {"nopresentation.pptx", Kind::noSlidesFound, noSlides},
        {"norels.pptx", Kind::noSlidesFound, noSlides},
        {"unresolved.pptx", Kind::noSlidesFound, noSlides},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case builds a new extractor with default limits.
        const SlideTextExtractionError e = failure(dir.filePath(c.file));
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.description(), c.description);
    }
}

// The folder is that of the part owning the relationship, and a target is resolved against it. For
// example, "ppt" with "../docProps/app.xml" climbs once to the root and gives "docProps/app.xml".
// "ppt" with "../../etc/passwd" would climb above the root, so it gives nothing. "./" and a
// doubled "/" collapse. Backslashes, leading slashes, drive letters, URL schemes, an empty target,
// and a bare ".." that lands on the root folder all give nothing.
TEST_F(PptxTextExtractorTest, RelationshipTargetsResolveInsideTheArchiveOnly) {
    const struct {
        const char* folder;
        const char* target;
        std::optional<QString> part;
    } cases[] = {
        {"ppt", "slides/slide1.xml", "ppt/slides/slide1.xml"},
        {"ppt", "./slides//slide1.xml", "ppt/slides/slide1.xml"},
        {"ppt/slides", "../diagrams/data1.xml", "ppt/diagrams/data1.xml"},
        {"ppt", "../docProps/app.xml", "docProps/app.xml"},
        {"ppt", "../../etc/passwd", std::nullopt},
        {"ppt", "slides/../../../x.xml", std::nullopt},
        {"ppt", "..\\..\\x.xml", std::nullopt},
        {"ppt", "/ppt/slides/slide1.xml", std::nullopt},
        {"ppt", "\\\\server\\share\\slide1.xml", std::nullopt},
        {"ppt", "C:/Users/slide1.xml", std::nullopt},
        {"ppt", "c:slide1.xml", std::nullopt},
        {"ppt", "https://example.org/slide1.xml", std::nullopt},
        {"ppt", "", std::nullopt},
        {"ppt", "..", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(PptxTextExtractor::resolveTarget(c.folder, c.target), c.part);
    }

    // An escaping target counts as a missing slide even when the archive holds
    // an entry spelled exactly like it.
    const QString path = write("escape.pptx", deck({"rId1", "rId2", "rId3", "rId4"},
                                                   {{"rId1", "slides/slide1.xml"},
                                                    {"rId2", "../../outside.xml"},
                                                    {"rId3", "/ppt/slides/slide1.xml"},
                                                    {"rId4", "../ppt/slides/slide2.xml"}},
                                                   {{"ppt/slides/slide1.xml", slideXml({{"Inside"}})},
                                                    {"ppt/slides/slide2.xml", slideXml({{"Also inside"}})},
                                                    {"../../outside.xml", slideXml({{"Outside"}})},
                                                    {"outside.xml", slideXml({{"Outside"}})}}));
    // rId1 gives Slide 1. rId2 climbs past the root, and rId3 starts with "/", so slides 2 and 3
    // count as missing. rId4 goes up from ppt and back into it, resolving to
    // ppt/slides/slide2.xml, so it reads as Slide 4.
    EXPECT_EQ(extractPPTXText(path), "--- Slide 1 ---\nInside\n\n--- Slide 4 ---\nAlso inside");
}

TEST_F(PptxTextExtractorTest, BombEntriesAreSkippedLikeUnreadableSlides) {
    // Slide 5 holds 3 MiB of prose, as large as the second flood (3 << 20 = 3,145,728). Only the
    // compression ratio tells the two apart.
    QList<ZipEntry> entries =
        simpleDeck({{{"First"}}, {}, {}, {{"Fourth"}}, {{"Long"}, {proseOfSize(3 << 20)}}});
    const auto flood = [](qsizetype size) {
        return "<a:p><a:t>" + QByteArray(size, 'A') + "</a:t></a:p>";
    };
    // 65 << 20 is 68,157,440 bytes of a single letter.
    entries[4].data = flood(65 << 20); // past the entry size
    entries[5].data = flood(3 << 20);  // small enough, but 1000:1
    const QString path = write("bomb.pptx", entries);
    const QString text = extractPPTXText(path);
    // Only the prefix is compared because slide 5's prose follows it. Slides 2 and 3, whose
    // entries hold the floods, add nothing, and the slides after them still read.
    EXPECT_TRUE(
        text.startsWith("--- Slide 1 ---\nFirst\n\n--- Slide 4 ---\nFourth\n\n--- Slide 5 ---\nLong\n"))
        << text.left(200).toStdString();
    EXPECT_FALSE(text.contains("AAAA"));
}

TEST_F(PptxTextExtractorTest, ArchiveStopsOnceItsInflatedBudgetIsSpent) {
    // Each of the first three slides carries about 100,000 characters of prose, so One and Two
    // alone inflate to over 200,000 bytes.
    const QString path = write("large.pptx", simpleDeck({{{"One"}, {proseOfSize(100000)}},
                                                         {{"Two"}, {proseOfSize(100000)}},
                                                         {{"Three"}, {proseOfSize(100000)}},
                                                         {{"Four"}}}));
    PptxReadLimits limits;
    limits.maxArchiveBytes = 250000;
    // Inflating slide 3 would pass the 250,000-byte budget. Reading then stops, so even the small
    // slide 4 is dropped instead of skipped.
    const QString text = PptxTextExtractor(limits).extract(path);
    EXPECT_TRUE(text.contains("--- Slide 2 ---\nTwo"));
    EXPECT_FALSE(text.contains("Three"));
    EXPECT_FALSE(text.contains("Four"));
    // With default limits, all four slides are read.
    EXPECT_EQ(PptxTextExtractor().extract(path).count("--- Slide"), 4);

    // Inflating a rejected entry spends the budget too: many small bombs
    // cannot add up to unbounded work.
    QList<ZipEntry> bombs = simpleDeck({{}, {}, {{"After the bombs"}}});
    // Two entries of 3 MiB of spaces each, which compress far beyond the ratio bound.
    bombs[3].data = bombs[4].data = QByteArray(3 << 20, ' ');
    const QString bombsPath = write("bombs.pptx", bombs);
    limits.maxArchiveBytes = 2 << 20;
    // Inflating the first entry alone spends the whole 2 MiB budget (2,097,152 bytes), so the
    // slide after the bombs is never read and the result is empty.
    EXPECT_EQ(PptxTextExtractor(limits).extract(bombsPath), QString());
    // With default limits, the entries full of spaces add nothing and slide 3 still reads.
    EXPECT_EQ(PptxTextExtractor().extract(bombsPath), "--- Slide 3 ---\nAfter the bombs");
}

TEST_F(PptxTextExtractorTest, LocalHeadersThatDisagreeWithTheDirectoryAreNotDamage) {
    const QString path = write("producer.pptx", simpleDeck({{{"Deck from another producer"}}}));
    // Local headers whose fields differ from the central directory's, as some
    // producers write them: every entry still reads.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    int patched = 0;
    // Each match is a zip local file header signature, and the search restarts 4 bytes past the
    // current one so every header is patched once.
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        bytes[at + 10] = char(bytes[at + 10] ^ 0x01); // modification time
        ++patched;
    }
    ASSERT_GT(patched, 0);
    file.seek(0);
    file.write(bytes);
    file.close();

    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so a null
    // result confirms the mismatch the extractor must tolerate.
    zip_t* strict = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_EQ(strict, nullptr) << "the fixture no longer shows the fault";
    if (strict)
        zip_discard(strict);
    EXPECT_EQ(extractPPTXText(path), "--- Slide 1 ---\nDeck from another producer");
}

TEST_F(PptxTextExtractorTest, DamagedOrMalformedSlidesGiveWhatCanBeRead) {
    QList<ZipEntry> entries = simpleDeck({{{"Intact"}}, {{"Corruptible words"}}, {}, {{"Last"}}});
    // A stored entry keeps its text verbatim in the file, so the text can be found and altered
    // below. The expected output shows this entry is slide 2.
    entries[4].compress = false;
    // The expected output shows this entry is slide 3. Its XML stops inside the second paragraph.
    entries[5].data = "<p:sld><a:p><a:t>Kept</a:t></a:p><a:p><a:t>Cut off mid-para";
    const QString path = write("damaged.pptx", entries);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // indexOf returns the first match, which is the stored slide text itself.
    const qsizetype at = bytes.indexOf("Corruptible");
    ASSERT_GE(at, 0);
    bytes[at] = 'X'; // the stored entry now fails its checksum
    file.seek(0);
    file.write(bytes);
    file.close();
    // Slide 2 fails its checksum and vanishes. Slide 3 keeps its one complete paragraph and drops
    // the cut-off one. Reading goes on to slide 4.
    EXPECT_EQ(extractPPTXText(path),
              "--- Slide 1 ---\nIntact\n\n--- Slide 3 ---\nKept\n\n--- Slide 4 ---\nLast");
}

TEST_F(PptxTextExtractorTest, SmartArtTextFollowsTheSlideText) {
    const QByteArray drawing =
        "<dsp:drawing xmlns:dsp=\"d\" xmlns:a=\"a\"><a:p><a:t>Drawn copy</a:t></a:p></dsp:drawing>";
    const QList<Relationship> slide1Rels{
        {"rId1", "../slideLayouts/slideLayout1.xml", "http://x/slideLayout"},
        {"rId2", "../diagrams/data1.xml", diagramDataType},
        {"rId3", "../diagrams/drawing1.xml",
         "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing"},
        {"rId4", "../../../data9.xml", diagramDataType},
        {"rId5", "../diagrams/data1.xml", diagramDataType},
        {"rId6", "../diagrams/data2.xml", diagramDataType},
    };
    // Slide 2 has no text of its own, and slide 3 has no relationships part.
    QList<ZipEntry> entries = simpleDeck({{{"Diuretics"}}, {}, {{"No diagram"}}});
    entries += {
        {"ppt/slides/_rels/slide1.xml.rels", relationshipsXml(slide1Rels)},
        {"ppt/slides/_rels/slide2.xml.rels",
         relationshipsXml({{"rId1", "../diagrams/data3.xml", diagramDataType}})},
        {"ppt/diagrams/data1.xml", diagramDataXml({"Loop", "Thiazide"})},
        {"ppt/diagrams/data2.xml", diagramDataXml({"Potassium-sparing"})},
        {"ppt/diagrams/data3.xml", diagramDataXml({"Only SmartArt here"})},
        {"ppt/diagrams/drawing1.xml", drawing},
        {"data9.xml", diagramDataXml({"Outside"})},
    };
    // Slide 1's data parts follow relationship order: data1 and then data2. The layout and the
    // drawing part are not diagram data, so "Drawn copy" never appears. rId4 climbs above the root
    // and is skipped, even though data9.xml exists. rId5 repeats data1, and its texts appear only
    // once. Slide 2 is kept only because of its SmartArt text.
    EXPECT_EQ(extractPPTXText(write("smartart.pptx", entries)),
              "--- Slide 1 ---\nDiuretics\nLoop\nThiazide\nPotassium-sparing\n\n"
              "--- Slide 2 ---\nOnly SmartArt here\n\n"
              "--- Slide 3 ---\nNo diagram");
}
