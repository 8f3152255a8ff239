/*
 * Supplies the microbiology part of the demo data as two constant tables, one of topics and one of
 * short cloze facts tied to them, and hands both out through microTopics(). Each topic row gives a
 * kind, the group label "Micro", a "::"-separated path, a display name, four descriptive phrases
 * and a Patient value. A pearl names its topic by repeating that display name exactly. Nothing is
 * computed at run time. Both tables are constexpr and sit in an anonymous namespace, so other
 * files can reach them only through the function at the end.
 */
#include "MedicalTopics.h"

namespace demodata::detail {

namespace {

using enum TopicKind;
using enum Patient;

// What the four phrases mean depends on the kind. For a Microbe they read as what the organism is,
// what it causes, how it is treated and what makes it virulent. For a Drug they read as class,
// mechanism, adverse effects and uses. Drug rows put the class in the path and one member drug in
// the name, for example "...::Aminoglycosides" with "gentamicin". Adjacent literals such as
// "lymphogranuloma " "venereum" are joined by the compiler, so the trailing space keeps the words
// apart. The two using-enum lines let rows write Microbe or Adult bare, but TopicKind and Patient
// must then share no enumerator name.
constexpr Topic kTopics[] = {
    // Bacteria
    {Microbe, "Micro", "Bacteria::Gram_Positive::Staphylococcus_aureus", "Staphylococcus aureus",
     "a gram-positive, catalase-positive, coagulase-positive coccus in clusters",
     "skin abscesses, osteomyelitis, acute endocarditis, toxic shock syndrome and food poisoning",
     "nafcillin or oxacillin, and vancomycin for MRSA", "protein A, which binds the Fc region of IgG", Adult},
    {Microbe, "Micro", "Bacteria::Gram_Positive::Streptococcus_pneumoniae", "Streptococcus pneumoniae",
     "a lancet-shaped, alpha-hemolytic, optochin-sensitive gram-positive diplococcus",
     "pneumonia, meningitis, otitis media and sinusitis", "ceftriaxone, and vancomycin for resistant strains",
     "a polysaccharide capsule and IgA protease", Older},
    {Microbe, "Micro", "Bacteria::Gram_Positive::Streptococcus_pyogenes", "Streptococcus pyogenes",
     "a beta-hemolytic, bacitracin-sensitive gram-positive coccus in chains (group A)",
     "pharyngitis, impetigo, cellulitis, necrotizing fasciitis, rheumatic fever and glomerulonephritis",
     "penicillin", "M protein, which resists phagocytosis", Child},
    {Microbe, "Micro", "Bacteria::Gram_Positive::Clostridioides_difficile", "Clostridioides difficile",
     "a spore-forming, anaerobic gram-positive rod", "pseudomembranous colitis after antibiotic use",
     "oral vancomycin or fidaxomicin", "toxins A and B that damage the colonic mucosa", Older},
    {Microbe, "Micro", "Bacteria::Gram_Positive::Listeria_monocytogenes", "Listeria monocytogenes",
     "a facultative intracellular gram-positive rod with tumbling motility",
     "neonatal meningitis, and meningitis in older or immunocompromised adults after unpasteurized dairy",
     "ampicillin", "actin rockets that carry it from cell to cell", Newborn},
    {Microbe, "Micro", "Bacteria::Mycobacteria::Mycobacterium_tuberculosis", "Mycobacterium tuberculosis",
     "an acid-fast, obligately aerobic rod with mycolic acids in its wall",
     "pulmonary tuberculosis with cavitating apical lesions, and Pott disease of the spine",
     "rifampin, isoniazid, pyrazinamide and ethambutol",
     "cord factor, which inhibits macrophage maturation, and sulfatides that block phagolysosome fusion",
     Adult},
    {Microbe, "Micro", "Bacteria::Gram_Negative::Escherichia_coli", "Escherichia coli",
     "a lactose-fermenting gram-negative rod with a green sheen on EMB agar",
     "urinary tract infections, neonatal meningitis, traveler's diarrhea and hemolytic uremic syndrome",
     "antibiotics guided by susceptibility, but none for O157:H7",
     "fimbriae in UTIs, the K1 capsule in meningitis and Shiga-like toxin in HUS", Woman},
    {Microbe, "Micro", "Bacteria::Gram_Negative::Neisseria_meningitidis", "Neisseria meningitidis",
     "a gram-negative diplococcus that ferments maltose and glucose",
     "meningococcemia with petechiae, meningitis and Waterhouse-Friderichsen syndrome",
     "ceftriaxone or penicillin G, with rifampin for close contacts",
     "a polysaccharide capsule and lipooligosaccharide endotoxin", Young},
    {Microbe, "Micro", "Bacteria::Gram_Negative::Pseudomonas_aeruginosa", "Pseudomonas aeruginosa",
     "an oxidase-positive, non-lactose-fermenting gram-negative rod with a grape-like odor",
     "pneumonia in cystic fibrosis, burn wound infections, otitis externa and hot tub folliculitis",
     "piperacillin-tazobactam, cefepime or a carbapenem", "exotoxin A, which inactivates EF-2, and a biofilm",
     Adult},
    {Microbe, "Micro", "Bacteria::Gram_Negative::Helicobacter_pylori", "Helicobacter pylori",
     "a curved, urease-positive, oxidase-positive gram-negative rod",
     "gastritis, peptic ulcers, gastric adenocarcinoma and MALT lymphoma",
     "a PPI with clarithromycin and amoxicillin, or bismuth quadruple therapy",
     "urease, which neutralizes acid by making ammonia", Adult},
    {Microbe, "Micro", "Bacteria::Spirochetes::Treponema_pallidum", "Treponema pallidum",
     "a spirochete seen with dark-field microscopy",
     "syphilis: a painless chancre, then a rash on palms and soles, then gummas and tabes dorsalis",
     "penicillin G", "outer membrane proteins that are poorly immunogenic", Young},
    {Microbe, "Micro", "Bacteria::Intracellular::Chlamydia_trachomatis", "Chlamydia trachomatis",
     "an obligate intracellular bacterium with elementary and reticulate bodies",
     "urethritis, cervicitis, pelvic inflammatory disease, neonatal conjunctivitis and lymphogranuloma "
     "venereum",
     "azithromycin or doxycycline", "a cell wall without muramic acid and blocked phagolysosome fusion",
     Young},
    // Viruses
    {Microbe, "Micro", "Viruses::Retroviruses::HIV", "HIV",
     "an enveloped, diploid, positive-sense RNA retrovirus, HIV-1 far more often than HIV-2",
     "AIDS with opportunistic infections once the CD4 count falls below 200",
     "combined antiretroviral therapy, usually two NRTIs with an integrase inhibitor",
     "gp120 binding to CD4 with CCR5 or CXCR4 as coreceptor, and gp41 for fusion", Young},
    {Microbe, "Micro", "Viruses::Hepadnaviruses::Hepatitis_B", "hepatitis B virus",
     "a partially double-stranded DNA virus that replicates through reverse transcription",
     "acute and chronic hepatitis, cirrhosis, hepatocellular carcinoma and polyarteritis nodosa",
     "tenofovir or entecavir, and vaccination to prevent it", "HBsAg and HBeAg, the markers of infectivity",
     Adult},
    {Microbe, "Micro", "Viruses::Flaviviruses::Hepatitis_C", "hepatitis C virus",
     "an enveloped, positive-sense RNA flavivirus",
     "chronic hepatitis, cirrhosis, hepatocellular carcinoma and mixed cryoglobulinemia",
     "direct-acting antivirals such as sofosbuvir and ledipasvir",
     "an error-prone RNA polymerase that keeps varying the envelope proteins", Adult},
    {Microbe, "Micro", "Viruses::Herpesviruses::EBV", "Epstein-Barr virus",
     "a herpesvirus that infects B cells through CD21",
     "infectious mononucleosis, Burkitt lymphoma, nasopharyngeal carcinoma and Hodgkin lymphoma",
     "supportive care, avoiding contact sports while the spleen is enlarged",
     "latent infection of B cells that drives atypical CD8 T cell responses", Young},
    {Microbe, "Micro", "Viruses::Herpesviruses::VZV", "varicella-zoster virus",
     "a herpesvirus that stays latent in dorsal root ganglia",
     "chickenpox in children and shingles along a dermatome in older adults",
     "acyclovir or valacyclovir, and vaccination",
     "reactivation from latency when cell-mediated immunity wanes", Older},
    {Microbe, "Micro", "Viruses::Orthomyxoviruses::Influenza", "influenza virus",
     "an enveloped, segmented, negative-sense RNA virus",
     "seasonal flu with fever, myalgia and cough, and secondary bacterial pneumonia",
     "oseltamivir, and yearly vaccination",
     "hemagglutinin for entry and neuraminidase for release, which change by drift and shift", Older},
    // Fungi and parasites
    {Microbe, "Micro", "Fungi::Candida_albicans", "Candida albicans",
     "a yeast that forms pseudohyphae and germ tubes at 37 C",
     "thrush, vulvovaginitis, esophagitis in AIDS and candidemia",
     "topical azoles or nystatin, and fluconazole or an echinocandin when invasive",
     "the switch from yeast to hyphae, and adhesins", Adult},
    {Microbe, "Micro", "Fungi::Pneumocystis_jirovecii", "Pneumocystis jirovecii",
     "a yeast-like fungus seen with methenamine silver stain",
     "interstitial pneumonia in AIDS when the CD4 count falls below 200",
     "TMP-SMX, which is also used for prophylaxis", "attachment to type I pneumocytes", Adult},
    {Microbe, "Micro", "Parasites::Protozoa::Plasmodium_falciparum", "Plasmodium falciparum",
     "a protozoan with banana-shaped gametocytes and multiple ring forms in red cells",
     "severe malaria with cerebral malaria, renal failure and irregular fevers",
     "artemisinin-based combination therapy, and IV artesunate when severe",
     "PfEMP1, which makes infected red cells stick to capillary walls", Young},
    // Antimicrobials
    {Drug, "Micro", "Antimicrobials::Cell_Wall::Vancomycin", "vancomycin", "glycopeptide antibiotics",
     "binding D-Ala-D-Ala to block the polymerization of peptidoglycan",
     "nephrotoxicity, ototoxicity and red man syndrome", "MRSA, enterococci and, orally, C. difficile",
     Adult},
    {Drug, "Micro", "Antimicrobials::Cell_Wall::Penicillins", "amoxicillin", "aminopenicillins",
     "binding penicillin-binding proteins to block the cross-linking of peptidoglycan",
     "hypersensitivity reactions, a rash in mononucleosis, and diarrhea",
     "otitis media, sinusitis, H. pylori eradication and Lyme disease", Child},
    {Drug, "Micro", "Antimicrobials::Protein_Synthesis::Aminoglycosides", "gentamicin", "aminoglycosides",
     "binding the 30S subunit so that mRNA is misread",
     "nephrotoxicity, ototoxicity, neuromuscular blockade and teratogenicity",
     "severe infections with gram-negative rods", Older},
    {Drug, "Micro", "Antimicrobials::DNA_Synthesis::Fluoroquinolones", "ciprofloxacin", "fluoroquinolones",
     "inhibiting DNA gyrase (topoisomerase II) and topoisomerase IV",
     "tendon rupture, QT prolongation and cartilage damage in children",
     "UTIs, gram-negative GI infections and Pseudomonas", Adult},
    {Drug, "Micro", "Antimicrobials::Antimycobacterials::Isoniazid", "isoniazid", "antimycobacterial drugs",
     "inhibiting mycolic acid synthesis after activation by bacterial catalase-peroxidase",
     "hepatotoxicity, peripheral neuropathy (prevented with vitamin B6) and drug-induced lupus",
     "treatment and prophylaxis of tuberculosis", Adult},
    {Drug, "Micro", "Antimicrobials::Antiretrovirals::NRTIs", "tenofovir",
     "nucleotide reverse transcriptase inhibitors",
     "competing with nucleotides and terminating the DNA chains made by reverse transcriptase",
     "nephrotoxicity and bone loss", "HIV infection, pre-exposure prophylaxis and chronic hepatitis B",
     Young},
    {Drug, "Micro", "Antimicrobials::Antivirals::Acyclovir", "acyclovir", "guanosine analogs",
     "being phosphorylated by viral thymidine kinase and then terminating viral DNA chains",
     "crystalline nephropathy", "HSV and VZV infections", Adult},
};

// Each pearl pairs a topic's display name with a sentence in which {{c1::...}} and, in most pearls
// here, {{c2::...}} mark the parts to hide. No pearl goes past c2. Every key matches a row's name
// exactly, including case and wording: "hepatitis B virus" and "influenza virus", not the path
// segments Hepatitis_B or Influenza. A topic may have several pearls (HIV has five, Mycobacterium
// tuberculosis two) or none (Listeria monocytogenes, Candida albicans, and four of the seven
// drugs). Renaming a row therefore means renaming its pearl keys in step to keep them paired.
constexpr Pearl kPearls[] = {
    {"HIV",
     "{{c1::HIV}} is diagnosed with an {{c2::HIV-1/2 antigen/antibody}} immunoassay; the viral load monitors "
     "therapy."},
    {"HIV", "Patients with HIV and a CD4 count below {{c1::200}} get {{c2::TMP-SMX}} prophylaxis against "
            "Pneumocystis."},
    {"HIV", "People homozygous for CCR5 delta-32 resist infection with {{c1::HIV}}."},
    {"HIV", "HIV-associated dementia and HIVAN are complications of advanced {{c1::HIV}} infection."},
    {"HIV", "Babies of HIV-positive mothers carry maternal antibodies, so test them with {{c1::HIV PCR}}."},
    {"Staphylococcus aureus", "{{c1::MRSA}} resistance comes from an altered penicillin-binding protein "
                              "({{c2::PBP2a}}, encoded by mecA)."},
    {"Streptococcus pneumoniae",
     "The most common cause of community-acquired pneumonia, otitis media and adult "
     "meningitis: {{c1::Streptococcus pneumoniae}}."},
    {"Clostridioides difficile", "C. difficile colitis follows antibiotics such as {{c1::clindamycin}} and "
                                 "{{c2::fluoroquinolones}}."},
    {"Mycobacterium tuberculosis",
     "Rifampin is a potent {{c1::CYP450 inducer}} and turns body fluids {{c2::red-orange}}."},
    {"Mycobacterium tuberculosis",
     "A positive {{c1::PPD}} or IGRA means latent TB; treat with {{c2::isoniazid}} or "
     "rifampin."},
    {"hepatitis B virus",
     "HBV serology: {{c1::anti-HBs}} alone means vaccination; {{c2::IgM anti-HBc}} means acute "
     "infection."},
    {"influenza virus", "Antigenic {{c1::shift}} (reassortment of segments) causes pandemics; antigenic "
                        "{{c2::drift}} causes epidemics."},
    {"Escherichia coli", "EHEC O157:H7 does not ferment {{c1::sorbitol}}; antibiotics raise the risk of "
                         "{{c2::HUS}}."},
    {"vancomycin", "Vancomycin-resistant enterococci change D-Ala-D-Ala to {{c1::D-Ala-D-Lac}}."},
    {"gentamicin", "Aminoglycosides need {{c1::oxygen}} to enter bacteria, so they do not work against "
                   "{{c2::anaerobes}}."},
    {"amoxicillin", "A rash after amoxicillin in a teenager with a sore throat suggests {{c1::infectious "
                    "mononucleosis}} (EBV)."},
    {"Treponema pallidum", "Syphilis screening: {{c1::VDRL or RPR}}, confirmed with {{c2::FTA-ABS}}."},
};

} // namespace

// Returns both tables as one group, topics first and pearls second. The arrays are constexpr
// objects with static storage duration, so they exist for the whole run and stay valid after this
// call returns. Nothing is sorted or filtered here, so rows keep the order in which they are
// written above. The other topic files use the same names, kTopics and kPearls, without a
// link-time clash because each pair has internal linkage through its anonymous namespace.
TopicGroup microTopics() {
    // The braced list relies on TopicGroup taking the topic array and then the pearl array. The
    // renal and MSK/Derm files return theirs the same way.
    return {kTopics, kPearls};
}

} // namespace demodata::detail
