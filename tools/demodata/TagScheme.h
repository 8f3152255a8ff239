// How the premade deck names its tags: one set of tags per topic, in every
// resource, version and step that covers it.
#pragma once

#include "MedicalTopics.h"
#include "Rng.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace demodata::detail {

inline constexpr char kLowYieldTag[] = "#VM_Step1_v12::#Low/HighYield::5-LowYield";
inline constexpr char kLowerYieldTag[] = "#VM_Step1_v12::#Low/HighYield::4-LowerYield";

// The aspects a note about a topic of this kind can be about; they end the
// most specific tags.
std::span<const char* const> facetNames(TopicKind kind);

struct TopicTags {
    QString systems;           // #VM_Step1_v12::^Systems::<system>::<path>
    QStringList systemsFacets; // the same, one per facet
    QString bb;                // #VM_Step1_v12::#B&B::<system>::<path>
    QStringList bbFacets;
    QString resource; // the resource for the topic's kind; may be empty
    QString qbank;
    // Leftovers of the previous version; all empty for topics new in this one.
    QString v11Systems;
    QStringList v11SystemsFacets;
    QString v11bb;
    // The clinical step's tags; empty for topics it does not test.
    QString step2Rotation;
    QString step2Qbank;
};

TopicTags tagsFor(const Topic& topic);

// The tags of one note about the topic: one to four of them, sorted, at most
// one from each family. facet < 0: the note is about the topic as a whole.
QStringList chooseNoteTags(const TopicTags& tags, int facet, bool withYield, Rng& rng);

// Every tag of every topic, their parent tags and the two yield tags; sorted.
QStringList buildVocabulary(const std::vector<TopicTags>& all);

} // namespace demodata::detail
