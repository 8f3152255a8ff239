// Sentence templates that turn a topic's facts into cloze notes.
#pragma once

#include "MedicalTopics.h"
#include "Rng.h"

#include <QString>

namespace demodata::detail {

struct ComposedNote {
    QString text;
    QString extra;
    int facet = -1; // index into facetNames(topic.kind); -1 for a note about the whole topic
    int clozes = 1; // highest cloze number in the text
};

// other: a different topic of the same system, for comparisons; pearl: when
// set, its text is used as it is.
ComposedNote composeNote(const Topic& topic, const Topic& other, const Pearl* pearl, Rng& rng);

} // namespace demodata::detail
