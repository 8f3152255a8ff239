#pragma once

// Decks built in memory for the ingestion tests and benchmarks: .pptx
// archives written with libzip and PDFs written byte by byte, so every fault
// a test needs can be placed exactly.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillon::testing {

// One archive entry; `compress` false stores it.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool compress = true;
};

// Writes the entries to `path` with libzip; returns false on any failure.
bool writeZip(const QString& path, const QList<ZipEntry>& entries);

// Paragraphs of runs: {{"Title"}, {"two ", "runs"}} is two a:p elements.
using Paragraphs = QList<QStringList>;

QByteArray slideXml(const Paragraphs& paragraphs);
// A SmartArt data part whose points hold these texts, one paragraph each.
QByteArray diagramDataXml(const QStringList& texts);

struct Relationship {
    QString id;
    QString target;
    QString type =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide");
};
QByteArray relationshipsXml(const QList<Relationship>& relationships);
// <p:sldIdLst> with one p:sldId per relationship id, in this order.
QByteArray presentationXml(const QStringList& relationshipIds);

// A well-formed deck: slide i (1-based) is ppt/slides/slide<i>.xml holding
// slides[i - 1], listed in that order.
QList<ZipEntry> simpleDeck(const QList<Paragraphs>& slides);

// PDF written object by object with a correct cross-reference table.
class PdfBuilder {
public:
    // Reserves the next object number; fill it with set().
    int reserve();
    int add(const QByteArray& body);
    void set(int object, const QByteArray& body);
    // A stream object; `deflate` compresses it with FlateDecode.
    int addStream(const QByteArray& data, bool deflate = false, const QByteArray& extraDict = {});
    QByteArray build(int catalog, const QByteArray& extraTrailer = {}) const;
    // Adds a catalog and a one-page tree around `content` and builds.
    QByteArray buildSinglePage(const QByteArray& resources, int content);

private:
    QList<QByteArray> objects_;
};

QByteArray ref(int object);

// A PDF with one page per entry of `pages`, each page showing its lines in
// Helvetica; an empty entry is a page without text.
QByteArray textPdf(const QList<QStringList>& pages);

bool writeFile(const QString& path, const QByteArray& data);

} // namespace quillon::testing
