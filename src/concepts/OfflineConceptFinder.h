#pragma once

// Names a lecture's concepts on this computer, from its cleaned slide text and
// the active tag vocabulary; nothing is sent anywhere. The candidates are the
// topic names of the vocabulary (its tag components, with resource and
// version prefixes and section leaves such as Clinical_Features left out) and
// the abbreviations that the slides themselves define. A candidate counts by
// how much the lecture dwells on it: slide titles weigh more than bullets, and
// title slides, objectives, logistics and footer lines weigh nothing. A name
// said once in passing is not a concept of the lecture.

#include "concepts/ConceptRecords.h"
#include "concepts/KeywordDeriver.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillon {

class TagPreFilter;

class OfflineConceptFinder {
public:
    // The vocabulary's tags; an empty list finds nothing.
    explicit OfflineConceptFinder(const QStringList& tags);
    ~OfflineConceptFinder();
    OfflineConceptFinder(OfflineConceptFinder&&) noexcept;
    OfflineConceptFinder& operator=(OfflineConceptFinder&&) noexcept;

    // One entry per lecture, in order, under the titles given.
    QList<LectureConcepts> find(const QList<KeywordDeriver::LectureInput>& lectures) const;

    // How much the lecture dwells on each topic name it mentions (the names
    // as the vocabulary writes them, underscores as spaces).
    QHash<QString, double> scores(const QString& slideText) const;

    // The concepts for topics already known to be covered: the topic's own
    // name, and one concept for each further tag family that files the topic,
    // so that its cards are found whichever family tags them.
    QList<ExtractedConcept> conceptsForTopics(const QStringList& topicNames) const;

    // Names of every topic in the vocabulary.
    QStringList topicNames() const;

    // Tuning: a topic counts from this score on, or from twoSlideScore when it
    // is spread over at least two slides.
    struct Thresholds {
        double minScore = 4.0;
        double twoSlideScore = 3.0;
    };
    void setThresholds(Thresholds thresholds) { thresholds_ = thresholds; }

    struct Data; // the vocabulary's topics and their phrase index

private:
    std::unique_ptr<Data> d_;
    Thresholds thresholds_;
};

} // namespace quillon
