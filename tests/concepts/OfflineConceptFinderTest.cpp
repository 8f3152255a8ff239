/*
 * Checks that OfflineConceptFinder, given only a tag list as its vocabulary, picks out the topics
 * a slide-text lecture teaches and leaves out topics found only on the title slide, in the
 * objectives, in footers, in the closing lines or in a single passing line. The fixture tags mix
 * topics with subtopic children, section leaves and plain words a vocabulary may hold, so one
 * lecture exercises every exclusion. The tests go through find for whole lectures, scores for
 * per-term weights and conceptsForTopics for topic names. They check conceptsForTopics against
 * TagPreFilter and bestTag, so each returned term must map to exactly one tag.
 */
#include "concepts/OfflineConceptFinder.h"
#include "tags/TagPreFilter.h"

#include <gtest/gtest.h>

using namespace quillon;
using Scope = ExtractedConcept::Scope;

namespace {

// The vocabulary for every test here. Expected terms are the last path component with underscores
// shown as spaces, e.g. ACE_Inhibitors is expected as ACE Inhibitors, and Heart_Failure sits under
// two families so that each family can yield its own concept.
const QStringList kTags{
    "#VM_Step1_v12::^Systems::Cardio::Heart_Failure",
    // Section leaves are not subtopics: with HFpEF, heart failure still has one child.
    "#VM_Step1_v12::^Systems::Cardio::Heart_Failure::Clinical_Features",
    "#VM_Step1_v12::^Systems::Cardio::Heart_Failure::Etiology",
    "#VM_Step1_v12::^Systems::Cardio::Heart_Failure::Treatment",
    "#VM_Step1_v12::^Systems::Cardio::Heart_Failure::Pathophysiology",
    "#VM_Step1_v12::^Systems::Cardio::Heart_Failure::HFpEF",
    "#VM_Step1_v12::#B&B::Cardio::Heart_Failure",
    "#VM_Step1_v12::^Systems::Cardio::Valvular::Aortic_Stenosis",
    "#VM_Step1_v12::^Systems::Cardio::Valvular::Mitral_Regurgitation",
    "#VM_Step1_v12::^Systems::Cardio::Vasculitis::Kawasaki_Disease",
    "#VM_Step1_v12::^Systems::Cardio::Antihypertensives::ACE_Inhibitors",
    "#VM_Step1_v12::^Systems::Heme_Onc::Platelets::HIT",
    "#VM_Step1_v12::^Systems::Heme_Onc::Leukemia::ALL",
    "#VM_Step1_v12::^Systems::GI::Antiemetics::5-HT3_Antagonists",
    "#VM_Step1_v12::^Systems::Pharm::Drug_Metabolism::CYP450",
    "#VM_Step1_v12::#Orrin_Qbank::01_Cardiology::Ethics",
    // Logistics words a vocabulary may hold as topics.
    "#VM_Step1_v12::^Systems::Behavioral::Hart",
    "#VM_Step1_v12::^Systems::Behavioral::Block",
    "#VM_Step1_v12::#Low/HighYield::5-LowYield",
};

// A lecture in the usual shape: title slide, objectives, content with a
// defined abbreviation and a passing mention, footers, summary, questions.
const QString kLecture = QStringLiteral(R"(--- Slide 1 ---
Heart Failure and Kawasaki Disease
Dr. Amelia Hart, MD
MED 500 Cardiology Block
March 3, 2026
--- Slide 2 ---
Learning Objectives
Describe Kawasaki disease and mitral regurgitation
Ethics of informed consent
--- Slide 3 ---
Heart failure with preserved ejection fraction (HFpEF)
Diastolic dysfunction in HFpEF
Treated with ACE inhibitor therapy and diuretics
MED 500 Cardiology Block | Dr. Amelia Hart | Slide 3
--- Slide 4 ---
Heart failure -- clinical pearls
Heart failure raises filling pressures
All patients need ACE inhibitors
Differential diagnosis includes aortic stenosis.
MED 500 Cardiology Block | Dr. Amelia Hart | Slide 4
--- Slide 5 ---
Heparin-induced thrombocytopenia (HIT)
HIT begins 5 to 10 days after heparin
Stop heparin in HIT
--- Slide 6 ---
Summary
Heart failure: recognise it, treat it
ACE inhibitors are first line
--- Slide 7 ---
5-HT3 antagonists
Ondansetron is a 5-HT3 antagonist
--- Slide 8 ---
CYP450 interactions
Inhibitors of CYP450 raise an INR above 140 percent
Questions?
hart@med.example.edu)");

// Collects the concept terms in the finder's order, so containment checks and failure messages can
// print the whole list.
QStringList terms(const LectureConcepts& lecture) {
    QStringList out;
    for (const ExtractedConcept& c : lecture.concepts)
        out.append(c.term);
    return out;
}

// Returns a pointer into lecture.concepts, valid only while that list lives, or null when no
// concept's term equals the given term exactly, case included.
const ExtractedConcept* findTerm(const LectureConcepts& lecture, const QString& term) {
    for (const ExtractedConcept& c : lecture.concepts)
        if (c.term == term)
            return &c;
    return nullptr;
}

// The taught terms are defined or repeated on content slides. The excluded ones appear only on the
// title slide or in the objectives, in one passing line (aortic stenosis), in footers and the
// sign-off, as a section leaf (Clinical Features) or as a yield marker tag.
TEST(OfflineConceptFinder, FindsWhatTheLectureTeachesAndNotItsLogisticsOrPassingMentions) {
    const OfflineConceptFinder finder(kTags);
    const QList<LectureConcepts> found = finder.find({{QStringLiteral("Cardio 3"), kLecture}});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].title, "Cardio 3");
    const QStringList names = terms(found[0]);
    // Case-sensitive contains, so the expected spelling must match the finder's term exactly.
    for (const char* taught :
         {"Heart Failure", "HFpEF", "HIT", "ACE Inhibitors", "5-HT3 Antagonists", "CYP450"})
        EXPECT_TRUE(names.contains(QLatin1String(taught)))
            << taught << " in " << names.join(", ").toStdString();
    // Title slide, objectives, footers, a passing mention, and "All" that is
    // not the abbreviation ALL.
    for (const char* absent : {"Kawasaki Disease", "Mitral Regurgitation", "Aortic Stenosis", "Hart", "Block",
                               "Cardiology", "Ethics", "ALL", "Clinical Features", "LowYield"})
        EXPECT_FALSE(names.contains(QLatin1String(absent), Qt::CaseInsensitive))
            << absent << " in " << names.join(", ").toStdString();
}

TEST(OfflineConceptFinder, KeepsTheSlidesOwnAbbreviationsAsSynonyms) {
    // Uses found[0] without a size check, relying on find returning one entry per input lecture,
    // as the first test asserts.
    const QList<LectureConcepts> found = OfflineConceptFinder(kTags).find({{QStringLiteral("L"), kLecture}});
    const ExtractedConcept* hit = findTerm(found[0], QStringLiteral("HIT"));
    ASSERT_TRUE(hit);
    ASSERT_TRUE(hit->synonyms);
    // The expected synonym replaces the hyphen of the slide's "Heparin-induced" with a space and
    // keeps the slide's capitalisation.
    EXPECT_TRUE(hit->synonyms->contains(QStringLiteral("Heparin induced thrombocytopenia")));
    // The long form of HFpEF counts for HFpEF, not for the heart failure inside it.
    const OfflineConceptFinder finder(kTags);
    const QHash<QString, double> scores =
        finder.scores(QStringLiteral("--- Slide 1 ---\nTitle\n--- Slide 2 ---\nHeart failure with preserved "
                                     "ejection fraction (HFpEF)\nx"));
    // HFpEF gets exactly 3.0 from that single line. Heart Failure gets no entry at all, rather
    // than a zero, because its words sit inside HFpEF's long form.
    EXPECT_EQ(scores.value(QStringLiteral("HFpEF")), 3.0);
    EXPECT_FALSE(scores.contains(QStringLiteral("Heart Failure")));
}

TEST(OfflineConceptFinder, CallsALectureWholeTopicOnlyWhenItIsAboutOneTopic) {
    // Every slide repeats heart failure and only one line mentions ACE inhibitors, so heart
    // failure dominates the lecture.
    const QString single = QStringLiteral(
        "--- Slide 1 ---\nHeart Failure\n--- Slide 2 ---\nHeart failure\nheart failure is common\n"
        "--- Slide 3 ---\nHeart failure signs\nACE inhibitors help\n");
    // Same title as the mixed case below, so any difference in scope comes from the text and not
    // from the title.
    const QList<LectureConcepts> one =
        OfflineConceptFinder(kTags).find({{QStringLiteral("Heart Failure"), single}});
    ASSERT_FALSE(one[0].concepts.isEmpty());
    // The whole-topic concept is expected first in the list.
    EXPECT_EQ(one[0].concepts.first().term, "Heart Failure");
    EXPECT_EQ(one[0].concepts.first().scope, Scope::wholeTopic);

    const QList<LectureConcepts> mixed =
        OfflineConceptFinder(kTags).find({{QStringLiteral("Heart Failure"), kLecture}});
    // The mixed lecture teaches several topics, so none of its concepts may be marked wholeTopic.
    for (const ExtractedConcept& c : mixed[0].concepts)
        EXPECT_EQ(c.scope, Scope::dedicated) << c.term.toStdString();
}

TEST(OfflineConceptFinder, GivesEachTagFamilyOfATopicItsOwnConcept) {
    const OfflineConceptFinder finder(kTags);
    // A lower-case topic name; the finder must still return terms that bestTag resolves exactly.
    const QList<ExtractedConcept> concepts = finder.conceptsForTopics({QStringLiteral("heart failure")});
    const TagPreFilter preFilter(kTags);
    QStringList tags;
    for (const ExtractedConcept& c : concepts) {
        // Each term must resolve exactly. Sorted, the collected tags must be the two Heart_Failure
        // families and nothing else: neither the HFpEF child nor the section leaves.
        const std::optional<TagMatch> match = bestTag(c.term, &preFilter);
        ASSERT_TRUE(match) << c.term.toStdString();
        EXPECT_EQ(match->matchType, MatchType::exact);
        tags.append(match->tag);
    }
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"#VM_Step1_v12::#B&B::Cardio::Heart_Failure",
                                 "#VM_Step1_v12::^Systems::Cardio::Heart_Failure"}));
}

TEST(OfflineConceptFinder, FindsNothingWithoutAVocabulary) {
    // An empty tag list still yields one LectureConcepts per input lecture, only with no concepts.
    const QList<LectureConcepts> found = OfflineConceptFinder({}).find({{QStringLiteral("A"), kLecture}});
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].concepts.isEmpty());
}

} // namespace
