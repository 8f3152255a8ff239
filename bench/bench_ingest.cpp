// Reading lecture decks: a 300-slide .pptx against libzip + QXmlStreamReader
// reading and tokenising the same parts, and a 300-page PDF read by the
// reader process against the PDF library in process plus one process start.
// Also the cleaning's cost per 3,000 slides within 24,000 against 3,000 alone:
// linear cleaning stays near 1x (a larger hash table costs some cache misses),
// a pass over all lines per slide would be 8x.

#include "DeckFixtures.h"
#include "ingest/PdfTextExtractor.h"
#include "ingest/PptxTextExtractor.h"
#include "ingest/SlideTextPreprocessor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

using namespace quillon;
using namespace quillon::testing;

namespace {

// Writes a 300-slide .pptx and a 300-page PDF into a temporary folder, then times the project's
// extractors against floors: libzip with QXmlStreamReader tokenising the same .pptx parts, and the
// PDF library in process plus the cost of starting one process. Each extractor must report kSlides
// slide markers before its time is reported. It then cleans 3,000 and 24,000 generated slides and
// reports the larger cost divided by 8 against the smaller. A QGuiApplication is created first, on
// the offscreen platform unless one is set.
constexpr int kSlides = 300;
constexpr int kRepeats = 7;

// Best of kRepeats runs in milliseconds; the first run always sets best.
double bestMs(const std::function<void()>& work) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Each figure has its own target multiple of the floor: 1.2 allows 20% over, so 12 ms against a 10
// ms floor holds.
void report(const char* name, double value, double reference, double target) {
    const bool holds = value <= target * reference;
    std::printf("%-44s %8.1f ms   (floor %8.1f ms, %.2fx)\n", name, value, reference, value / reference);
    std::printf("BENCH\t%s\t%.1f\t%.1f\tms\t<= %.1fx\t%s\n", name, value, reference, target,
                holds ? "yes" : "no");
}

QString bullet(int slide, int line) {
    return QStringLiteral(
               "Point %1.%2: the loop of Henle concentrates urine by countercurrent multiplication")
        .arg(slide)
        .arg(line);
}

// A lecture-sized deck: title, six bullets and a notes-like footer per slide,
// each slide with its own relationships part, and 40 MB of pictures.
QList<ZipEntry> lectureDeck() {
    // Each slide has a title, six bullets each given as two pieces split at character 30, and a
    // footer, which makes eight paragraphs.
    QList<Paragraphs> slides;
    for (int s = 1; s <= kSlides; ++s) {
        Paragraphs p{{QStringLiteral("Renal physiology, part %1").arg(s)}};
        for (int l = 1; l <= 6; ++l)
            p.append({bullet(s, l).left(30), bullet(s, l).mid(30)});
        p.append({QStringLiteral("University lecture series")});
        slides.append(p);
    }
    QList<ZipEntry> entries = simpleDeck(slides);
    // Each slide gets a relationships part that points at a layout and at image s % 40, so image0
    // to image39 are all referenced.
    for (int s = 1; s <= kSlides; ++s)
        entries.append(
            {QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(s),
             relationshipsXml(
                 {{"rId1", "../slideLayouts/slideLayout2.xml", "http://x/slideLayout"},
                  {"rId2", QStringLiteral("../media/image%1.png").arg(s % 40), "http://x/image"}})});
    for (int m = 0; m < 40; ++m) {
        // Forty pictures of 1 MiB each, about 40 MB in all. The bytes are random but seeded by m,
        // so every run builds the same deck.
        QByteArray picture(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(m);
        // The count is in 32-bit words: (1 << 20) / 4 = 262,144.
        generator.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
        entries.append({QStringLiteral("ppt/media/image%1.png").arg(m), picture, false});
    }
    return entries;
}

// The floor: the same parts read with libzip and tokenised, nothing kept.
qint64 readPartsOnly(const QString& path) {
    // Reads presentation.xml, its relationships part, and each slide with its relationships part,
    // which is 2 + 2 × 300 = 602 names. Absent entries are skipped and media is never opened.
    // Returns the token count, or -1 if the archive will not open.
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return -1;
    QStringList names{QStringLiteral("ppt/presentation.xml"),
                      QStringLiteral("ppt/_rels/presentation.xml.rels")};
    for (int s = 1; s <= kSlides; ++s)
        names << QStringLiteral("ppt/slides/slide%1.xml").arg(s)
              << QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(s);
    qint64 tokens = 0;
    for (const QString& name : names) {
        zip_file_t* entry = zip_fopen(archive, name.toUtf8().constData(), 0);
        if (!entry)
            continue;
        QByteArray data;
        char chunk[64 * 1024];
        zip_int64_t n;
        // Reads in 64 KiB chunks until zip_fread returns zero or a negative error.
        while ((n = zip_fread(entry, chunk, sizeof chunk)) > 0)
            data.append(chunk, qsizetype(n));
        zip_fclose(entry);
        QXmlStreamReader reader(data);
        // With namespace processing off, the reader only tokenises, which keeps the floor as low
        // as it can be.
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
    }
    // The archive was opened read-only, so it is closed without writing anything back.
    zip_discard(archive);
    return tokens;
}

// At 300 dpi on A4, coordinates are device pixels. The title sits at y 300, the twelve bullets at
// 520 through 1840 in steps of 120, and the footer at 3300. Returns false if painting could not
// start, otherwise whatever painter.end() reports.
bool writeLecturePdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QFont title(QStringLiteral("DejaVu Sans"), 20);
    QFont body(QStringLiteral("DejaVu Sans"), 12);
    for (int s = 1; s <= kSlides; ++s) {
        // A new page is started before every slide except the first, which gives exactly kSlides
        // pages.
        if (s > 1)
            writer.newPage();
        painter.setFont(title);
        painter.drawText(200, 300, QStringLiteral("Renal physiology, part %1").arg(s));
        painter.setFont(body);
        for (int l = 1; l <= 12; ++l)
            painter.drawText(200, 400 + l * 120, bullet(s, l));
        painter.drawText(200, 3300, QStringLiteral("University lecture series -- %1").arg(s));
    }
    return painter.end();
}

// The floor: every page's text from the PDF library in process.
std::size_t popplerInProcess(const QString& path) {
    // A file that fails to load gives a null document and a result of 0.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document)
        return 0;
    std::size_t bytes = 0;
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (page)
            bytes +=
                page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8().size();
    }
    return bytes;
}

// Each slide block has a "--- Slide N ---" marker, a title, six bullets each followed by a blank
// line, a footer repeated on every slide, and the slide number. Blocks are separated by an empty
// line.
QString cleaningInput(int slides) {
    QStringList blocks;
    for (int s = 1; s <= slides; ++s) {
        QStringList lines{QStringLiteral("--- Slide %1 ---").arg(s),
                          QStringLiteral("Renal physiology %1").arg(s)};
        for (int l = 1; l <= 6; ++l)
            lines << bullet(s, l) << QString();
        lines << QStringLiteral("University lecture series") << QString::number(s);
        blocks.append(lines.join(u'\n'));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace

int main(int argc, char** argv) {
    // QPdfWriter needs fonts, hence a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pptx = dir.filePath(QStringLiteral("lecture.pptx"));
    const QString pdf = dir.filePath(QStringLiteral("lecture.pdf"));
    if (!writeZip(pptx, lectureDeck()) || !writeLecturePdf(pdf)) {
        std::fprintf(stderr, "could not write the decks\n");
        return 1;
    }

    QString text;
    const double pptxMs = bestMs([&] { text = extractPPTXText(pptx); });
    // Counts the markers the extractor puts before each slide; any count other than 300 stops the
    // benchmark before its time is reported.
    if (text.count(QStringLiteral("--- Slide ")) != kSlides) {
        std::fprintf(stderr, "the .pptx gave %lld slides\n",
                     static_cast<long long>(text.count("--- Slide ")));
        return 1;
    }
    const double pptxFloor = bestMs([&] { readPartsOnly(pptx); });

    const double pdfMs = bestMs([&] { text = extractPDFText(pdf); });
    if (text.count(QStringLiteral("--- Slide ")) != kSlides) {
        std::fprintf(stderr, "the PDF gave %lld pages\n", static_cast<long long>(text.count("--- Slide ")));
        return 1;
    }
    const double popplerMs = bestMs([&] { popplerInProcess(pdf); });
    // Starting and waiting for /bin/true measures process launch alone, which is added to the
    // in-process floor.
    const double processStartMs = bestMs([] {
        QProcess process;
        process.start(QStringLiteral("/bin/true"), {});
        process.waitForFinished(-1);
    });

    // 24,000 is eight times 3,000, so largeMs / 8 is the cost per 3,000 slides inside the larger
    // text. For example, 40 ms small and 360 ms large give 45 ms, 1.125x, within the 2.0 target.
    const QString small = cleaningInput(3000);
    const QString large = cleaningInput(24000);
    const double smallMs = bestMs([&] { preprocessSlideText(small); });
    const double largeMs = bestMs([&] { preprocessSlideText(large); });

    std::printf(".pptx %.1f MB, PDF %.1f MB, %d slides each; best of %d\n", QFile(pptx).size() / 1e6,
                QFile(pdf).size() / 1e6, kSlides, kRepeats);
    report("pptx text, 300 slides (floor libzip+XML)", pptxMs, pptxFloor, 1.2);
    // The PDF floor is the sum of the in-process read and one process start, allowed 30% over.
    report("PDF text, 300 pages (floor in-process+start)", pdfMs, popplerMs + processStartMs, 1.3);
    report("cleaning per 3,000 slides at 24,000 (vs 3,000)", largeMs / 8, smallMs, 2.0);
    return 0;
}
