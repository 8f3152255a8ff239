#include "ingest/PptxTextExtractor.h"

#include "ingest/SlideTextExtractionError.h"
#include "ingest/SlideXmlListeners.h"

#include <QFile>
#include <QSet>

#include <zip.h>

#include <memory>

namespace quillon {

namespace {

// A password-protected deck is an encrypted package inside an OLE compound
// file, not a ZIP; calling it damaged would send the user looking for a fault.
bool isOleCompoundFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray oleMagic = QByteArray::fromHex("D0CF11E0A1B11AE1");
    return file.read(oleMagic.size()) == oleMagic;
}

QString libzipMessage(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString message = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return message;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Reads entries by name within the limits; an entry past them reads as
// missing, like a damaged one, and once the archive's budget is spent every
// further entry does.
class BoundedArchive {
public:
    BoundedArchive(zip_t* archive, const PptxReadLimits& limits)
        : archive_(archive)
        , limits_(limits) {}

    std::optional<QByteArray> read(const QString& name) {
        if (archiveSpent_)
            return std::nullopt;
        const QByteArray rawName = name.toUtf8();
        const zip_int64_t index = zip_name_locate(archive_.get(), rawName.constData(), 0);
        if (index < 0)
            return std::nullopt;
        zip_stat_t stat;
        if (zip_stat_index(archive_.get(), zip_uint64_t(index), 0, &stat) != 0)
            return std::nullopt;
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(limits_.maxEntryBytes))
            return std::nullopt;
        const double compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? double(stat.comp_size) : 0.0;
        std::unique_ptr<zip_file_t, EntryCloser> entry(
            zip_fopen_index(archive_.get(), zip_uint64_t(index), 0));
        if (!entry)
            return std::nullopt;

        QByteArray data;
        // The declared size only sizes the first allocation; it is not trusted.
        if (stat.valid & ZIP_STAT_SIZE)
            data.reserve(qsizetype(std::min<zip_uint64_t>(stat.size, zip_uint64_t(4) << 20)));
        char chunk[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), chunk, sizeof chunk);
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            data.append(chunk, qsizetype(n));
            // Bytes of a rejected entry were inflated all the same: they count.
            inflated_ += n;
            if (inflated_ > limits_.maxArchiveBytes) {
                archiveSpent_ = true;
                return std::nullopt;
            }
            const qint64 size = data.size();
            if (size > limits_.maxEntryBytes)
                return std::nullopt;
            if (size > limits_.ratioFreeBytes && double(size) > limits_.maxCompressionRatio * compressed)
                return std::nullopt;
        }
        return data;
    }

private:
    std::unique_ptr<zip_t, ArchiveCloser> archive_;
    PptxReadLimits limits_;
    qint64 inflated_ = 0;
    bool archiveSpent_ = false;
};

// "ppt/slides/slide3.xml" -> "ppt/slides/_rels/slide3.xml.rels"
QString relationshipsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString folderOf(const QString& part) {
    return part.left(std::max<qsizetype>(part.lastIndexOf(u'/'), 0));
}

} // namespace

std::optional<QString> PptxTextExtractor::resolveTarget(const QString& sourceFolder, const QString& target) {
    QString path = target;
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0)))
        return std::nullopt;
    // A drive letter or a URL scheme: nothing inside the archive.
    const qsizetype colon = path.indexOf(u':');
    if (colon >= 0 && (path.indexOf(u'/') < 0 || colon < path.indexOf(u'/')))
        return std::nullopt;
    QStringList segments = sourceFolder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (segments.isEmpty())
                return std::nullopt;
            segments.removeLast();
        } else if (segment != u".") {
            segments.append(segment);
        }
    }
    if (segments.isEmpty())
        return std::nullopt;
    return segments.join(u'/');
}

QString PptxTextExtractor::extract(const QString& path) const {
    if (isOleCompoundFile(path))
        throw SlideTextExtractionError::passwordProtectedPPTX();

    // No ZIP_CHECKCONS: decks from the most common producer pad their local
    // headers differently from the central directory, which that check calls
    // damage although every entry reads fine.
    int openError = 0;
    zip_t* handle = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &openError);
    if (!handle)
        throw SlideTextExtractionError::unzipFailed(libzipMessage(openError));
    BoundedArchive archive(handle, limits_);

    const std::optional<QByteArray> presentation = archive.read(QStringLiteral("ppt/presentation.xml"));
    const std::optional<QByteArray> presentationRels =
        archive.read(QStringLiteral("ppt/_rels/presentation.xml.rels"));
    if (!presentation || !presentationRels)
        throw SlideTextExtractionError::noSlidesFound();
    SlideRelationshipIDCollector ids;
    parseXml(*presentation, ids);
    RelationshipTargetCollector relationships;
    parseXml(*presentationRels, relationships);
    QStringList slideOrder;
    for (const QString& id : std::as_const(ids.relationshipIDs)) {
        const auto target = relationships.targets.constFind(id);
        if (target != relationships.targets.constEnd())
            slideOrder.append(*target);
    }
    if (slideOrder.isEmpty())
        throw SlideTextExtractionError::noSlidesFound();

    QStringList blocks;
    for (qsizetype i = 0; i < slideOrder.size(); ++i) {
        const std::optional<QString> part = resolveTarget(QStringLiteral("ppt"), slideOrder[i]);
        if (!part)
            continue;
        const std::optional<QByteArray> slide = archive.read(*part);
        if (!slide)
            continue;
        SlideTextCollector text;
        parseXml(*slide, text);

        // SmartArt keeps its text in data parts named by the slide's own
        // relationships; read after the slide's paragraphs, like a last shape.
        if (const std::optional<QByteArray> slideRels = archive.read(relationshipsPartOf(*part))) {
            RelationshipTargetCollector slideRelationships;
            parseXml(*slideRels, slideRelationships);
            QSet<QString> seen;
            for (const QString& target : std::as_const(slideRelationships.diagramDataTargets)) {
                const std::optional<QString> dataPart = resolveTarget(folderOf(*part), target);
                if (!dataPart || seen.contains(*dataPart))
                    continue;
                seen.insert(*dataPart);
                if (const std::optional<QByteArray> data = archive.read(*dataPart)) {
                    SlideTextCollector diagramText;
                    parseXml(*data, diagramText);
                    text.paragraphs.append(diagramText.paragraphs);
                }
            }
        }

        const QString joined = text.paragraphs.join(u'\n');
        if (joined.isEmpty())
            continue;
        blocks.append(QStringLiteral("--- Slide ") + QString::number(i + 1) + QStringLiteral(" ---\n") +
                      joined);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString extractPPTXText(const QString& path) {
    return PptxTextExtractor().extract(path);
}

} // namespace quillon
