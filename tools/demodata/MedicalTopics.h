// The hand-written medical word lists the demo collection is made from.
#pragma once

#include <span>

namespace demodata::detail {

enum class TopicKind { Disease, Drug, Microbe, Concept };

// Who a case vignette about the topic describes.
enum class Patient { Adult, Older, Young, Child, Boy, Newborn, NewbornBoy, Woman, Man, YoungMan };

// One teachable item. What the four facts hold depends on the kind:
//   Disease: classic findings, cause or association, management, mechanism (all noun phrases)
//   Drug:    class (plural noun), mechanism ("-ing" phrase), adverse effects, indications
//   Microbe: description (with its article), diseases caused, treatment, virulence factor
//   Concept: definition, what increases it, what decreases it, clinical relevance (a clause)
// An empty fact leaves out every sentence that needs it.
struct Topic {
    TopicKind kind;
    const char* system;
    const char* path; // tag components below the system, "::"-separated
    const char* name;
    const char* fact1;
    const char* fact2;
    const char* fact3;
    const char* fact4;
    Patient patient;
};

struct SystemInfo {
    const char* name;
    const char* pathologyChapter; // empty: the pathology text has no chapter for it
    const char* v11Name;          // the system's name in the previous tag version
    const char* step2Shelf;       // where the clinical step files it
};

// A hand-written cloze that always goes with a topic; it is where the abbreviations live.
struct Pearl {
    const char* topicName;
    const char* text;
};

struct TopicGroup {
    std::span<const Topic> topics;
    std::span<const Pearl> pearls;
};

TopicGroup cardioTopics();
TopicGroup renalTopics();
TopicGroup pulmGiTopics();
TopicGroup neuroBehavioralTopics();
TopicGroup endoReproTopics();
TopicGroup mskDermTopics();
TopicGroup hemeImmunoTopics();
TopicGroup microTopics();
TopicGroup pharmBiochemTopics();

// Every group's entries, in a fixed order.
std::span<const Topic> medicalTopics();
std::span<const Pearl> pearls();
std::span<const SystemInfo> medicalSystems();

const SystemInfo* findSystem(const char* name);

} // namespace demodata::detail
