#pragma once

// The listeners that pull slide order and slide text out of a deck's XML
// parts. Names arrive qualified exactly as the file writes them ("p:sldId",
// "a:t"): decks use fixed prefixes, and comparing the written names keeps the
// parse free of namespace bookkeeping.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

namespace quillon {

class XmlListener {
public:
    virtual ~XmlListener() = default;
    virtual void startElement(QStringView name, const QXmlStreamAttributes& attributes) = 0;
    virtual void characters(QStringView) {}
    virtual void endElement(QStringView) {}
};

// Feeds every token of `xml` to the listener; a parse error ends the feed and
// keeps what the listener collected so far.
void parseXml(const QByteArray& xml, XmlListener& listener);

class SlideRelationshipIDCollector : public XmlListener {
public:
    void startElement(QStringView name, const QXmlStreamAttributes& attributes) override;

    QStringList relationshipIDs;
};

class RelationshipTargetCollector : public XmlListener {
public:
    void startElement(QStringView name, const QXmlStreamAttributes& attributes) override;

    QHash<QString, QString> targets;
    // Targets of the relationships whose type names a SmartArt data part, in
    // the order written: their text belongs to the slide but lives outside it.
    QStringList diagramDataTargets;
};

class SlideTextCollector : public XmlListener {
public:
    void startElement(QStringView name, const QXmlStreamAttributes& attributes) override;
    void characters(QStringView text) override;
    void endElement(QStringView name) override;

    QStringList paragraphs;
    QString currentParagraph;
    bool insideText = false;
};

} // namespace quillon
