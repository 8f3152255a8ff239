// Labelled lecture decks in the style of medical school slides, made from the
// same topics as the demo collection, so that what a lecture covers is known
// exactly: its ground truth is the collection's notes about those topics.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace demodata {

struct LectureDeck {
    QString title;
    QString fileName; // "<nn>_<slug>.pptx" or ".pdf"
    bool pdf = false;
    QList<QStringList> slides; // each slide's lines, its title first
    // The covered topics as the tag vocabulary names them (tag components
    // with underscores as spaces), and the demo topics behind them.
    QStringList truthTopics;
    QStringList truthTopicNames;
    // Topics the slides mention only in passing; not covered.
    QStringList passingTopicNames;
};

// count decks, the same on every run.
QList<LectureDeck> generateLectureDecks(int count = 24);

// The demo collection's note ids (of a collection of noteCount notes) whose
// topic is one of topicNames.
QList<qint64> noteIdsForTopics(const QStringList& topicNames, int noteCount = 30000);

// A .pptx archive and a text PDF of a deck's slides.
QByteArray pptxBytes(const LectureDeck& deck);
QByteArray pdfBytes(const LectureDeck& deck);

// Writes every deck into folder plus "lectures.json" with their ground truth.
bool writeLectureDecks(const QString& folder, const QList<LectureDeck>& decks, QString* error = nullptr);

} // namespace demodata
