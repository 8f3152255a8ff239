/*
 * Drives a QXmlStreamReader over one XML part and hands each start tag, text run and end tag to a
 * listener, which keeps its results in public fields to be read after parseXml returns. The
 * slide-ID collector lists slide relationship IDs in document order, the relationship collector
 * maps IDs to targets, and the text collector turns a:p elements into trimmed, non-empty
 * paragraphs.
 */
#include "ingest/SlideXmlListeners.h"

#include "search/TrimmedOf.h"

#include <QXmlStreamReader>

namespace quillon {

void parseXml(const QByteArray& xml, XmlListener& listener) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            listener.startElement(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            listener.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            listener.endElement(reader.qualifiedName());
            break;
        default:
            break;
        }
    }
}

void SlideRelationshipIDCollector::startElement(QStringView name, const QXmlStreamAttributes& attributes) {
    if (name != u"p:sldId" || !attributes.hasAttribute(QStringLiteral("r:id")))
        return;
    // Slide order is the order of the sldId elements; an entry without r:id is skipped, and
    // duplicate IDs are kept.
    relationshipIDs.append(attributes.value(QStringLiteral("r:id")).toString());
}

void RelationshipTargetCollector::startElement(QStringView name, const QXmlStreamAttributes& attributes) {
    if (name != u"Relationship")
        return;
    if (!attributes.hasAttribute(QStringLiteral("Id")) || !attributes.hasAttribute(QStringLiteral("Target")))
        return;
    const QString target = attributes.value(QStringLiteral("Target")).toString();
    // A repeated Id replaces the earlier target in the hash, while diagramDataTargets keeps every
    // diagramData target, which also stays in targets.
    targets.insert(attributes.value(QStringLiteral("Id")).toString(), target);
    if (attributes.value(QStringLiteral("Type")).endsWith(u"/diagramData"))
        diagramDataTargets.append(target);
}

void SlideTextCollector::startElement(QStringView name, const QXmlStreamAttributes&) {
    if (name == u"a:p")
        currentParagraph.clear();
    else if (name == u"a:t")
        insideText = true;
}

void SlideTextCollector::characters(QStringView text) {
    // Only text inside a:t counts, so whitespace between elements is dropped, and the runs of one
    // paragraph are joined with nothing between them.
    if (insideText)
        currentParagraph.append(text);
}

void SlideTextCollector::endElement(QStringView name) {
    if (name == u"a:t") {
        insideText = false;
    } else if (name == u"a:p") {
        const QString paragraph = trimmedOf(currentParagraph, u" \t\n\r");
        if (!paragraph.isEmpty())
            paragraphs.append(paragraph);
        currentParagraph.clear();
    }
}

} // namespace quillon
