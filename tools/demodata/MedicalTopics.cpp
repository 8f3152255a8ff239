/*
 * Builds the full topic and pearl lists once, on first use, by concatenating each system group's
 * entries in a fixed group order, and serves them as spans over that single cached copy. It also
 * holds the table of systems with their pathology chapter, previous tag name and clinical shelf.
 * Tag code depends on the order of that table: a system's position in it becomes its question-bank
 * number. Lookups by system name are linear string comparisons.
 */
#include "MedicalTopics.h"

#include <cstring>
#include <vector>

namespace demodata::detail {

namespace {

// Order matters: systemNumber in TagScheme numbers systems by their index here plus one, so Cardio
// becomes "01_" and Renal "02_".
constexpr SystemInfo kSystems[] = {
    {"Cardio", "08_Blood_Vessels_&_Heart", "Cardiology", "Internal_Medicine::Cardiology"},
    {"Renal", "12_Kidney_&_Urinary_Tract", "Nephrology", "Internal_Medicine::Nephrology"},
    {"Pulm", "09_Lung", "Pulmonology", "Internal_Medicine::Pulmonology"},
    {"GI", "10_GI_Tract_&_Liver", "Gastroenterology", "Internal_Medicine::Gastroenterology"},
    {"Neuro", "15_Central_Nervous_System", "Neurology", "Neurology"},
    {"Behavioral", "", "Behavioral_Science", "Psychiatry"},
    {"Endo", "14_Endocrine", "Endocrinology", "Internal_Medicine::Endocrinology"},
    {"Repro", "13_Reproductive", "Reproduction", "OB-GYN"},
    {"MSK", "16_Bones_Joints_&_Muscle", "Musculoskeletal", "Surgery::Orthopedics"},
    {"Derm", "17_Skin", "Dermatology", "Internal_Medicine::Dermatology"},
    {"Heme_Onc", "06_Blood_&_Lymph", "Hematology_&_Oncology", "Internal_Medicine::Heme-Onc"},
    {"Immuno", "04_Immune_Disorders", "Immunology", "Internal_Medicine::Allergy_&_Immunology"},
    {"Micro", "", "Microbiology", "Internal_Medicine::Infectious_Disease"},
    {"Pharm", "", "Pharmacology", "Emergency_Medicine::Toxicology"},
    {"Biochem", "05_Metabolic_Disorders", "Biochemistry", "Pediatrics::Metabolism"},
    {"Genetics", "02_Genetic_Disorders", "Genetics", "Pediatrics::Genetics"},
};

struct Gathered {
    std::vector<Topic> topics;
    std::vector<Pearl> pearls;
};

// The function-local static is built once, with initialisation that is thread-safe under C++11, so
// the returned spans stay valid for the rest of the program.
const Gathered& gathered() {
    static const Gathered all = [] {
        Gathered g;
        for (const TopicGroup& group :
             {cardioTopics(), renalTopics(), pulmGiTopics(), neuroBehavioralTopics(), endoReproTopics(),
              mskDermTopics(), hemeImmunoTopics(), microTopics(), pharmBiochemTopics()}) {
            g.topics.insert(g.topics.end(), group.topics.begin(), group.topics.end());
            g.pearls.insert(g.pearls.end(), group.pearls.begin(), group.pearls.end());
        }
        return g;
    }();
    return all;
}

} // namespace

std::span<const Topic> medicalTopics() {
    return gathered().topics;
}

std::span<const Pearl> pearls() {
    return gathered().pearls;
}

std::span<const SystemInfo> medicalSystems() {
    return kSystems;
}

// name must be a non-null C string; an unknown name gives nullptr, which tagsFor asserts against.
const SystemInfo* findSystem(const char* name) {
    for (const SystemInfo& s : kSystems)
        if (std::strcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

} // namespace demodata::detail
