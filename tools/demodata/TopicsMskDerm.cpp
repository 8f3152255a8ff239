/*
 * Supplies two body systems' worth of demo topics, labeled "MSK" and "Derm", as one topic table
 * and one pearl table returned together by mskDermTopics(). The MSK rows come first, then the Derm
 * rows. Rows here are of kind Disease, Drug or Concept; none is a Microbe. Each also carries a
 * group label, a path, a display name, four phrases and a Patient value. Pearls point at topics by
 * repeating a display name, and every key below matches a row of this same table.
 */
#include "MedicalTopics.h"

namespace demodata::detail {

namespace {

using enum TopicKind;
using enum Patient;

// For a Disease the phrases read as presentation, risk factors or causes, treatment and mechanism.
// For a Concept they read as definition, what drives or promotes it, what blocks or inhibits it,
// and a clinical consequence; for example, dantrolene is the blocker for excitation-contraction
// coupling. The epidermal layers concept is the only row across the three topic tables that leaves
// two phrases empty. Drug rows again put a class in the path and one drug in the name, as with
// "Bisphosphonates" and "alendronate". Path segments may keep hyphens, as in
// "Stevens-Johnson_Syndrome", but none holds a space.
constexpr Topic kTopics[] = {
    // MSK
    {Disease, "MSK", "Autoimmune::Rheumatoid_Arthritis", "rheumatoid arthritis",
     "symmetric swelling of the MCP and PIP joints with morning stiffness lasting over an hour",
     "HLA-DR4, female sex and smoking, with anti-CCP antibodies",
     "methotrexate, with TNF inhibitors when it is not controlled",
     "a type III hypersensitivity with a pannus that erodes cartilage and bone", Woman},
    {Disease, "MSK", "Degenerative::Osteoarthritis", "osteoarthritis",
     "pain in weight-bearing joints that worsens with use, with Heberden and Bouchard nodes",
     "age, obesity and joint trauma", "weight loss, exercise, acetaminophen or NSAIDs, and joint replacement",
     "mechanical wear of articular cartilage with osteophytes and subchondral sclerosis", Older},
    {Disease, "MSK", "Crystal_Arthropathy::Gout", "gout",
     "a sudden, painful, swollen first metatarsophalangeal joint with negatively birefringent needle-shaped "
     "crystals",
     "alcohol, red meat, thiazides and tumor lysis",
     "NSAIDs, colchicine or steroids for attacks, and allopurinol to prevent them",
     "monosodium urate crystals that precipitate in joints and attract neutrophils", Man},
    {Disease, "MSK", "Autoimmune::SLE", "systemic lupus erythematosus",
     "a malar rash, arthritis, serositis, nephritis and cytopenias",
     "women of childbearing age, especially Black women, and drugs such as hydralazine",
     "hydroxychloroquine, corticosteroids and immunosuppressants",
     "immune complexes formed by antinuclear antibodies (a type III hypersensitivity)", Woman},
    {Disease, "MSK", "Seronegative::Ankylosing_Spondylitis", "ankylosing spondylitis",
     "low back pain and stiffness that improve with exercise", "HLA-B27", "NSAIDs and TNF inhibitors",
     "enthesitis and sacroiliitis that fuse the spine into a bamboo spine", YoungMan},
    {Disease, "MSK", "Bone::Osteoporosis", "osteoporosis",
     "vertebral compression fractures and hip fractures with a T-score of -2.5 or less",
     "postmenopausal estrogen loss, steroid use and inactivity", "calcium, vitamin D and bisphosphonates",
     "loss of bone mass with normal mineralization", Older},
    {Disease, "MSK", "Bone::Osteomyelitis", "osteomyelitis", "bone pain, fever and a raised ESR",
     "Staphylococcus aureus in most cases, and Salmonella in sickle cell disease",
     "prolonged IV antibiotics and debridement", "hematogenous seeding of the metaphysis in children", Child},
    {Disease, "MSK", "Bone_Tumors::Osteosarcoma", "osteosarcoma",
     "knee pain and a metaphyseal mass with a sunburst pattern and Codman triangle",
     "adolescence, Paget disease of bone, hereditary retinoblastoma and Li-Fraumeni syndrome",
     "surgery and chemotherapy", "malignant osteoblasts that produce osteoid", Young},
    {Disease, "MSK", "Autoimmune::Polymyalgia_Rheumatica", "polymyalgia rheumatica",
     "pain and stiffness of the shoulders and hips with a high ESR", "giant cell arteritis",
     "low-dose corticosteroids", "inflammation of joints and bursae without muscle damage", Older},
    {Disease, "MSK", "Upper_Limb::Carpal_Tunnel_Syndrome", "carpal tunnel syndrome",
     "numbness of the thumb, index and middle fingers at night with thenar atrophy",
     "pregnancy, hypothyroidism, rheumatoid arthritis and repetitive use",
     "wrist splinting, steroid injection and surgical release",
     "compression of the median nerve under the flexor retinaculum", Woman},
    {Drug, "MSK", "Gout_Drugs::Xanthine_Oxidase_Inhibitors", "allopurinol", "xanthine oxidase inhibitors",
     "blocking xanthine oxidase so that less uric acid forms",
     "rash, Stevens-Johnson syndrome and toxicity with azathioprine",
     "chronic gout and prevention of tumor lysis syndrome", Man},
    {Drug, "MSK", "Gout_Drugs::Colchicine", "colchicine", "antimitotic anti-inflammatory drugs",
     "binding tubulin so that neutrophils cannot migrate", "diarrhea and myopathy",
     "acute gout, familial Mediterranean fever and pericarditis", Man},
    {Drug, "MSK", "DMARDs::Methotrexate", "methotrexate", "antimetabolite DMARDs",
     "inhibiting dihydrofolate reductase",
     "myelosuppression, mucositis, hepatotoxicity and pulmonary fibrosis",
     "rheumatoid arthritis, psoriasis, ectopic pregnancy and several cancers", Woman},
    {Drug, "MSK", "Bone_Drugs::Bisphosphonates", "alendronate", "bisphosphonates",
     "binding bone hydroxyapatite and inhibiting osteoclasts",
     "pill esophagitis and osteonecrosis of the jaw",
     "osteoporosis, hypercalcemia of malignancy and Paget disease of bone", Older},
    {Drug, "MSK", "Analgesics::NSAIDs", "ibuprofen", "NSAIDs", "reversibly inhibiting cyclooxygenase 1 and 2",
     "gastric ulcers, acute kidney injury and bleeding", "pain, fever and inflammation", Adult},
    {Concept, "MSK", "Muscle_Physiology::Excitation-Contraction_Coupling", "excitation-contraction coupling",
     "the link between the action potential and calcium release from the sarcoplasmic reticulum through "
     "ryanodine "
     "receptors",
     "depolarization of the T-tubules sensed by dihydropyridine receptors",
     "dantrolene, which blocks ryanodine receptors",
     "an abnormal ryanodine receptor causes malignant hyperthermia with volatile anesthetics", Adult},
    {Concept, "MSK", "Bone_Physiology::Bone_Remodeling", "bone remodeling",
     "the coupled resorption of bone by osteoclasts and its formation by osteoblasts",
     "pulsatile PTH, estrogen and mechanical load", "continuous glucocorticoids and immobilization",
     "RANKL from osteoblasts activates osteoclasts, and denosumab blocks RANKL", Adult},
    // Derm
    {Disease, "Derm", "Inflammatory::Psoriasis", "psoriasis",
     "well-demarcated salmon plaques with silvery scales on extensor surfaces, and nail pitting",
     "HLA-C, streptococcal infections and stress",
     "topical steroids and vitamin D analogs, then methotrexate or biologics",
     "keratinocyte hyperproliferation driven by Th17 cells, IL-17 and IL-23", Adult},
    {Disease, "Derm", "Inflammatory::Atopic_Dermatitis", "atopic dermatitis",
     "itchy eczematous patches on the face in infants and in flexural creases in children",
     "asthma, allergic rhinitis and filaggrin mutations", "emollients and topical corticosteroids",
     "a defective skin barrier with Th2 inflammation", Child},
    {Disease, "Derm", "Neoplasia::Melanoma", "melanoma",
     "a pigmented lesion that is asymmetric, with irregular borders, varied color, a diameter over 6 mm and "
     "change "
     "over time",
     "sun exposure, fair skin, dysplastic nevi and BRAF V600E mutations",
     "wide excision, and BRAF inhibitors or immunotherapy for metastases",
     "malignant melanocytes whose depth of invasion predicts prognosis", Adult},
    {Disease, "Derm", "Neoplasia::Basal_Cell_Carcinoma", "basal cell carcinoma",
     "a pearly papule with rolled borders and telangiectasias on sun-exposed skin", "chronic sun exposure",
     "excision or Mohs surgery",
     "locally invasive basaloid cells with peripheral palisading that rarely metastasize", Older},
    {Disease, "Derm", "Neoplasia::Squamous_Cell_Carcinoma", "squamous cell carcinoma of the skin",
     "an ulcerated, scaly nodule on the lower lip or the back of the hands",
     "sun exposure, immunosuppression, arsenic and actinic keratosis", "excision",
     "invasive atypical keratinocytes with keratin pearls", Older},
    {Disease, "Derm", "Blistering::Pemphigus_Vulgaris", "pemphigus vulgaris",
     "flaccid blisters and oral erosions with a positive Nikolsky sign",
     "IgG antibodies against desmoglein 1 and 3", "corticosteroids and rituximab",
     "acantholysis from antibodies against desmosomes (a type II hypersensitivity)", Adult},
    {Disease, "Derm", "Blistering::Bullous_Pemphigoid", "bullous pemphigoid",
     "tense blisters without oral lesions and a negative Nikolsky sign",
     "IgG antibodies against hemidesmosomes (BP180 and BP230)", "topical or systemic corticosteroids",
     "subepidermal splitting from antibodies against hemidesmosomes", Older},
    {Disease, "Derm", "Drug_Reactions::Stevens-Johnson_Syndrome", "Stevens-Johnson syndrome",
     "fever, target lesions and mucosal erosions with epidermal detachment of less than 10%",
     "sulfa drugs, anticonvulsants, allopurinol and penicillins",
     "stopping the drug and supportive care as for burns", "cytotoxic T cell-mediated keratinocyte apoptosis",
     Adult},
    {Drug, "Derm", "Acne_Drugs::Retinoids", "isotretinoin", "oral retinoids",
     "binding retinoic acid receptors to shrink sebaceous glands and normalize keratinization",
     "severe teratogenicity, dry skin and raised triglycerides", "severe nodulocystic acne", Young},
    {Concept, "Derm", "Skin_Histology::Epidermal_Layers", "the layers of the epidermis",
     "stratum basale, spinosum, granulosum, lucidum and corneum, from deep to superficial", "", "",
     "pemphigus vulgaris splits the epidermis above the basale, bullous pemphigoid below it", Adult},
};

// Keys use the row's full display name, not its path segment, so it is "systemic lupus
// erythematosus" rather than "SLE". Drug pearls use the row's single drug name ("methotrexate",
// "ibuprofen") even when the sentence speaks of the whole class, as the NSAID pearl does. Systemic
// lupus erythematosus is the only topic here with two pearls; the other eight keys appear once.
// Every pearl hides two parts with c1 and c2, except the methotrexate and psoriasis pearls, which
// have only c1.
constexpr Pearl kPearls[] = {
    {"rheumatoid arthritis",
     "RA: {{c1::anti-CCP}} antibodies are more specific than {{c2::rheumatoid factor}}."},
    {"gout",
     "Gout crystals are needle-shaped and {{c1::negatively}} birefringent; pseudogout crystals are rhomboid "
     "and {{c2::positively}} birefringent."},
    {"systemic lupus erythematosus",
     "SLE: {{c1::anti-dsDNA}} and {{c2::anti-Smith}} antibodies are specific; "
     "anti-dsDNA tracks lupus nephritis."},
    {"systemic lupus erythematosus", "Drug-induced lupus: {{c1::anti-histone}} antibodies; causes include "
                                     "hydralazine, procainamide and {{c2::isoniazid}}."},
    {"ankylosing spondylitis",
     "The seronegative spondyloarthropathies share {{c1::HLA-B27}}: psoriatic, ankylosing, "
     "IBD-associated and {{c2::reactive}} arthritis."},
    {"melanoma",
     "Melanoma: the most important prognostic factor is the {{c1::depth of invasion}} ({{c2::Breslow "
     "thickness}})."},
    {"methotrexate", "Methotrexate toxicity is rescued with {{c1::leucovorin}} (folinic acid)."},
    {"ibuprofen",
     "NSAIDs constrict the {{c1::afferent arteriole}} and can precipitate AKI in patients taking ACE "
     "inhibitors and {{c2::diuretics}}."},
    {"psoriasis", "Psoriasis: the {{c1::Auspitz sign}} is pinpoint bleeding when the scale is lifted."},
    {"osteoporosis",
     "Osteoporosis screening uses {{c1::DEXA}}; a T-score of {{c2::-2.5}} or less is diagnostic."},
};

} // namespace

// Returns the combined MSK and Derm tables as one group. The two systems are not split apart here,
// so anything that needs one of them alone must tell them apart by the group label in each row.
// The arrays are constexpr with static storage duration, so they outlive the call. Rows and pearls
// come back in the order written, MSK first.
TopicGroup mskDermTopics() {
    // Topics first, pearls second, matching the other topic files.
    return {kTopics, kPearls};
}

} // namespace demodata::detail
