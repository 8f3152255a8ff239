/*
 * Builds input files for ingest tests: zip archives through libzip, the parts of a minimal
 * PowerPoint package, and hand-assembled PDFs. simpleDeck produces the list of entries that
 * writeZip stores, with the content types, presentation and relationships parts placed ahead of
 * the slides. PdfBuilder numbers objects from 1 in the order they are reserved, so an object can
 * be referenced before its body is set. build then lays out every object, the cross-reference
 * table and the trailer. textPdf uses it to make one page per string list, drawn in Helvetica.
 */
#include "DeckFixtures.h"

#include <QFile>

#include <zip.h>

namespace quillon::testing {

namespace {

// toHtmlEscaped turns &, <, > and " into entities, which covers both element text and attribute
// values.
QByteArray escapedXml(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// Produces a PDF literal string. Parentheses and backslashes get a backslash, so "a(b" becomes
// "(a\(b)". Text goes through toLatin1, so only Latin-1 characters come out as written.
QByteArray pdfString(const QString& text) {
    QByteArray out = "(";
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

} // namespace

bool writeZip(const QString& path, const QList<ZipEntry>& entries) {
    int error = 0;
    // ZIP_TRUNCATE replaces any file already at the path instead of adding to it.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntry& entry : entries) {
        // libzip reads the buffer at zip_close; the list outlives that.
        zip_source_t* source =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // On any failure the archive is discarded without writing and false is returned.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        // Each entry chooses its own method: deflated, or stored as is.
        zip_set_file_compression(archive, zip_uint64_t(index), entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
    }
    return zip_close(archive) == 0;
}

// Each inner list is one paragraph and each string one run, all inside a single shape's text body.
QByteArray slideXml(const Paragraphs& paragraphs) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
        "<p:sp><p:txBody><a:bodyPr/>";
    for (const QStringList& runs : paragraphs) {
        xml += "<a:p>";
        for (const QString& run : runs)
            xml += "<a:r><a:rPr lang=\"en-US\"/><a:t>" + escapedXml(run) + "</a:t></a:r>";
        xml += "</a:p>";
    }
    return xml + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

QByteArray diagramDataXml(const QStringList& texts) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
                     "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst>";
    int id = 0;
    // Diagram points are numbered 1, 2, 3 and so on, in text order.
    for (const QString& text : texts)
        xml += "<dgm:pt modelId=\"" + QByteArray::number(++id) +
               "\"><dgm:prSet/><dgm:t><a:bodyPr/><a:p><a:r><a:t>" + escapedXml(text) +
               "</a:t></a:r></a:p></dgm:t></dgm:pt>";
    return xml + "</dgm:ptLst></dgm:dataModel>";
}

QByteArray relationshipsXml(const QList<Relationship>& relationships) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const Relationship& r : relationships)
        xml += "<Relationship Id=\"" + escapedXml(r.id) + "\" Type=\"" + escapedXml(r.type) + "\" Target=\"" +
               escapedXml(r.target) + "\"/>";
    return xml + "</Relationships>";
}

QByteArray presentationXml(const QStringList& relationshipIds) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                     "<p:sldIdLst>";
    // Slide ids count up from 256, one per relationship id and in list order. The master entry is
    // fixed at rId1.
    int id = 256;
    for (const QString& rel : relationshipIds)
        xml += "<p:sldId id=\"" + QByteArray::number(id++) + "\" r:id=\"" + escapedXml(rel) + "\"/>";
    return xml + "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/></p:presentation>";
}

QList<ZipEntry> simpleDeck(const QList<Paragraphs>& slides) {
    QList<Relationship> relationships{
        {"rId1", "slideMasters/slideMaster1.xml",
         "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster"}};
    QStringList ids;
    QList<ZipEntry> entries;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        const QString n = QString::number(i + 1);
        // Slide i is linked as rId(i + 10), so the first slide is rId10, clear of the rId1 used
        // for the master.
        relationships.append({"rId" + QString::number(i + 10), "slides/slide" + n + ".xml"});
        ids.append("rId" + QString::number(i + 10));
        entries.append({"ppt/slides/slide" + n + ".xml", slideXml(slides[i])});
    }
    // Each prepend puts its part ahead of the last, so the final order is content types,
    // presentation, its relationships, then the slides.
    entries.prepend({"ppt/_rels/presentation.xml.rels", relationshipsXml(relationships)});
    entries.prepend({"ppt/presentation.xml", presentationXml(ids)});
    entries.prepend({"[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    return entries;
}

int PdfBuilder::reserve() {
    // An empty placeholder keeps the number taken until set fills it in.
    objects_.append(QByteArray());
    // Object numbers are 1-based: the first reserve returns 1.
    return int(objects_.size());
}

int PdfBuilder::add(const QByteArray& body) {
    const int object = reserve();
    set(object, body);
    return object;
}

void PdfBuilder::set(int object, const QByteArray& body) {
    // set takes the 1-based object number, hence the minus one.
    objects_[object - 1] = body;
}

int PdfBuilder::addStream(const QByteArray& data, bool deflate, const QByteArray& extraDict) {
    // qCompress prefixes a 4-byte length to the zlib stream FlateDecode wants.
    const QByteArray payload = deflate ? qCompress(data, 9).mid(4) : data;
    // /Length is the size of the bytes actually written, after compression when deflate is on.
    return add("<< /Length " + QByteArray::number(payload.size()) + (deflate ? " /Filter /FlateDecode" : "") +
               (extraDict.isEmpty() ? "" : " " + extraDict) + " >>\nstream\n" + payload + "\nendstream");
}

QByteArray PdfBuilder::build(int catalog, const QByteArray& extraTrailer) const {
    // The second line is a comment of high bytes that marks the file as binary.
    QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects_.size(); ++i) {
        // Records each object's byte offset for the cross-reference table.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the required free head. Size is the object count plus that entry.
    out += "xref\n0 " + QByteArray::number(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects_.size() + 1) + " /Root " + ref(catalog) +
           (extraTrailer.isEmpty() ? "" : " " + extraTrailer) + " >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray PdfBuilder::buildSinglePage(const QByteArray& resources, int content) {
    // The page tree is reserved first so the page can name its parent. Its body is filled in once
    // the page's number is known.
    const int pageTree = reserve();
    // 612 by 792 points is a US Letter page.
    const int page = add("<< /Type /Page /Parent " + ref(pageTree) + " /MediaBox [0 0 612 792] /Resources " +
                         resources + " /Contents " + ref(content) + " >>");
    set(pageTree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return build(add("<< /Type /Catalog /Pages " + ref(pageTree) + " >>"));
}

QByteArray ref(int object) {
    return QByteArray::number(object) + " 0 R";
}

QByteArray textPdf(const QList<QStringList>& pages) {
    PdfBuilder pdf;
    // The catalog and page tree take objects 1 and 2 before their contents are known, and the font
    // is object 3.
    const int catalog = pdf.reserve();
    const int pageTree = pdf.reserve();
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QByteArray kids;
    for (const QStringList& lines : pages) {
        // The font is set to 20 points, text starts at (72, 720), and lines are spaced 24 points
        // apart. T* after each Tj moves down one line.
        QByteArray content = "BT /F1 20 Tf 72 720 Td 24 TL";
        for (const QString& line : lines)
            content += " " + pdfString(line) + " Tj T*";
        content += " ET";
        const int stream = pdf.addStream(content);
        const int page = pdf.add("<< /Type /Page /Parent " + ref(pageTree) +
                                 " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + ref(font) +
                                 " >> >> /Contents " + ref(stream) + " >>");
        kids += ref(page) + " ";
    }
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pageTree) + " >>");
    pdf.set(pageTree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    return pdf.build(catalog);
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    // Succeeds only if the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace quillon::testing
