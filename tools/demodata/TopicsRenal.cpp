/*
 * Supplies the renal demo topics and their pearls, all under the single label "Renal", and returns
 * them through renalTopics(). Topic rows carry a kind, the label, a "::"-separated path, a display
 * name, four phrases and a Patient value. Pearls refer back to rows by repeating a display name
 * exactly. Both arrays are constexpr and file-local, and this table has more pearls than either of
 * the others.
 */
#include "MedicalTopics.h"

namespace demodata::detail {

namespace {

using enum TopicKind;
using enum Patient;

// Paths here can nest. "Glomerular_Disease::Nephrotic_Syndrome" is the full path of one row and
// also the prefix of three others: minimal change disease, membranous nephropathy and FSGS. The
// nephritic rows share the prefix "...::Nephritic_Syndrome" but have no row of their own at that
// level. "Chronic_Kidney_Disease" is a one-segment path. Segments may hold "&" or "-", as in
// "Fluids_&_Electrolytes" and "Acid-Base". For Concept rows the middle phrases read as what raises
// and what lowers the quantity: for GFR, afferent dilation raises it and NSAID afferent
// constriction lowers it.
constexpr Topic kTopics[] = {
    {Disease, "Renal", "Glomerular_Disease::Nephrotic_Syndrome", "nephrotic syndrome",
     "proteinuria over 3.5 g/day, hypoalbuminemia, edema and hyperlipidemia",
     "minimal change disease in children and membranous nephropathy or diabetes in adults",
     "treatment of the cause, ACE inhibitors to reduce proteinuria, and corticosteroids for minimal change "
     "disease",
     "damage to the glomerular filtration barrier that lets albumin leak into the urine", Adult},
    {Disease, "Renal", "Glomerular_Disease::Nephrotic_Syndrome::Minimal_Change_Disease",
     "minimal change disease", "sudden nephrotic syndrome in a child with selective loss of albumin",
     "a recent infection or immunization, and Hodgkin lymphoma", "corticosteroids, to which it responds well",
     "effacement of podocyte foot processes seen only on electron microscopy", Child},
    {Disease, "Renal", "Glomerular_Disease::Nephrotic_Syndrome::Membranous_Nephropathy",
     "membranous nephropathy",
     "nephrotic syndrome in an adult with a spike-and-dome pattern on electron microscopy",
     "anti-phospholipase A2 receptor antibodies, SLE, hepatitis B and solid tumors",
     "ACE inhibitors, and immunosuppression when it progresses",
     "subepithelial immune complex deposits with a thickened glomerular basement membrane", Adult},
    {Disease, "Renal", "Glomerular_Disease::Nephrotic_Syndrome::FSGS", "focal segmental glomerulosclerosis",
     "nephrotic syndrome, the most common cause in Black and Hispanic adults",
     "HIV infection, heroin use, obesity and sickle cell disease",
     "corticosteroids, though many patients progress to chronic kidney disease",
     "segmental sclerosis and hyalinosis of some glomeruli", Adult},
    {Disease, "Renal", "Glomerular_Disease::Nephritic_Syndrome::Poststreptococcal_GN",
     "poststreptococcal glomerulonephritis",
     "cola-colored urine, periorbital edema and hypertension 2-4 weeks after a streptococcal infection",
     "a preceding group A streptococcal pharyngitis or skin infection",
     "supportive care, since most children recover",
     "immune complex deposition with low C3 and subepithelial humps", Child},
    {Disease, "Renal", "Glomerular_Disease::Nephritic_Syndrome::IgA_Nephropathy", "IgA nephropathy",
     "episodes of gross hematuria within days of an upper respiratory infection",
     "mucosal infections that raise IgA production", "ACE inhibitors or ARBs for proteinuria",
     "mesangial deposits of IgA immune complexes", Young},
    {Disease, "Renal", "Glomerular_Disease::Nephritic_Syndrome::Goodpasture_Syndrome", "Goodpasture syndrome",
     "hemoptysis with hematuria and rapidly worsening renal function",
     "autoantibodies against the alpha-3 chain of type IV collagen",
     "plasmapheresis, corticosteroids and cyclophosphamide",
     "a type II hypersensitivity with linear IgG deposits along the basement membrane", Young},
    {Disease, "Renal", "Acute_Kidney_Injury::Acute_Tubular_Necrosis", "acute tubular necrosis",
     "muddy brown granular casts and a fractional excretion of sodium above 2%",
     "prolonged renal ischemia, aminoglycosides, IV contrast and rhabdomyolysis",
     "supportive fluid and electrolyte management, with dialysis if needed",
     "necrosis of tubular epithelial cells that slough off and block the tubules", Older},
    {Disease, "Renal", "Acute_Kidney_Injury::Prerenal_Azotemia", "prerenal azotemia",
     "a BUN/creatinine ratio above 20 and a fractional excretion of sodium below 1%",
     "hypovolemia, heart failure, and NSAIDs or ACE inhibitors in low-flow states",
     "restoring renal perfusion, for example with IV fluids",
     "reduced renal blood flow and GFR with intact tubular function", Older},
    {Disease, "Renal", "Chronic_Kidney_Disease", "chronic kidney disease",
     "a GFR below 60 mL/min for more than 3 months, anemia and renal osteodystrophy",
     "diabetes mellitus and hypertension",
     "blood pressure control with ACE inhibitors or ARBs, erythropoietin, phosphate binders and dialysis",
     "progressive nephron loss with hyperfiltration by the remaining nephrons", Older},
    {Disease, "Renal", "Cystic_Disease::ADPKD", "autosomal dominant polycystic kidney disease",
     "flank pain, hematuria, hypertension and bilaterally enlarged kidneys",
     "mutations in PKD1 or PKD2, with berry aneurysms and mitral valve prolapse",
     "blood pressure control, tolvaptan, and eventually dialysis or transplant",
     "fluid-filled cysts that grow and replace the renal parenchyma", Adult},
    {Disease, "Renal", "Urinary_Tract::Kidney_Stones", "calcium oxalate kidney stones",
     "colicky flank pain radiating to the groin with hematuria",
     "hypercalciuria, a low fluid intake, Crohn disease and ethylene glycol ingestion",
     "hydration, thiazide diuretics and citrate",
     "supersaturated urine from which envelope-shaped crystals precipitate", Man},
    {Disease, "Renal", "Neoplasia::Renal_Cell_Carcinoma", "renal cell carcinoma",
     "hematuria, a palpable flank mass and flank pain, often with polycythemia",
     "smoking, obesity and von Hippel-Lindau disease",
     "nephrectomy, with immunotherapy or targeted therapy for metastases",
     "loss of VHL on chromosome 3, leading to HIF-driven growth factors", Man},
    {Disease, "Renal", "Fluids_&_Electrolytes::Hyperkalemia", "hyperkalemia",
     "peaked T waves, muscle weakness and arrhythmias",
     "renal failure, ACE inhibitors, potassium-sparing diuretics, insulin deficiency and cell lysis",
     "IV calcium gluconate, insulin with glucose, and removal of potassium",
     "a shift of potassium out of cells or reduced renal excretion of it", Older},
    {Drug, "Renal", "Diuretics::Loop", "furosemide", "loop diuretics",
     "inhibiting the Na-K-2Cl cotransporter in the thick ascending limb",
     "ototoxicity, hypokalemia, hypomagnesemia, dehydration and gout",
     "edema from heart failure, cirrhosis or nephrotic syndrome, and hypercalcemia", Older},
    {Drug, "Renal", "Diuretics::Thiazides", "hydrochlorothiazide", "thiazide diuretics",
     "inhibiting the Na-Cl cotransporter in the distal convoluted tubule",
     "hypokalemia, hyponatremia, hyperglycemia, hyperlipidemia, hyperuricemia and hypercalcemia",
     "hypertension, heart failure, calcium kidney stones and nephrogenic diabetes insipidus", Adult},
    {Drug, "Renal", "Diuretics::Potassium-Sparing", "spironolactone", "potassium-sparing diuretics",
     "blocking aldosterone receptors in the cortical collecting duct", "hyperkalemia and gynecomastia",
     "primary hyperaldosteronism, heart failure with reduced ejection fraction and ascites", Adult},
    {Drug, "Renal", "Diuretics::Carbonic_Anhydrase_Inhibitors", "acetazolamide",
     "carbonic anhydrase inhibitors",
     "inhibiting carbonic anhydrase in the proximal convoluted tubule so that bicarbonate is lost in the "
     "urine",
     "hyperchloremic metabolic acidosis, paresthesias and calcium phosphate stones",
     "glaucoma, altitude sickness and idiopathic intracranial hypertension", Young},
    {Drug, "Renal", "Diuretics::Osmotic", "mannitol", "osmotic diuretics",
     "raising the osmolarity of tubular fluid so that water stays in the tubule",
     "pulmonary edema and dehydration", "raised intracranial or intraocular pressure", Adult},
    {Concept, "Renal", "Physiology::Glomerular_Filtration", "glomerular filtration rate",
     "the volume of plasma filtered by the glomeruli per minute, best estimated by inulin or creatinine "
     "clearance",
     "afferent arteriole dilation and efferent arteriole constriction",
     "afferent constriction by NSAIDs, efferent dilation by ACE inhibitors, and ureteral obstruction",
     "drug doses and the staging of chronic kidney disease depend on the estimated GFR (eGFR)", Adult},
    {Concept, "Renal", "Physiology::RAAS", "the renin-angiotensin-aldosterone system",
     "the hormone cascade in which renin, angiotensin II and aldosterone restore blood volume and pressure",
     "low renal perfusion pressure, beta-1 sympathetic stimulation and low sodium delivery to the macula "
     "densa",
     "ACE inhibitors, ARBs, aliskiren and beta blockers",
     "blocking it is the basis of ACE inhibitor and ARB therapy in hypertension and heart failure", Adult},
    {Concept, "Renal", "Physiology::Clearance", "renal clearance",
     "the volume of plasma cleared of a substance per minute (urine concentration x urine flow / plasma "
     "concentration)",
     "tubular secretion, as for PAH", "tubular reabsorption, as for glucose below its threshold",
     "PAH clearance estimates the effective renal plasma flow", Adult},
    {Concept, "Renal", "Physiology::Antidiuretic_Hormone", "antidiuretic hormone",
     "the hypothalamic hormone that inserts aquaporin-2 channels in the collecting duct through V2 receptors",
     "high plasma osmolality, hypovolemia, nausea and pain", "alcohol and a low plasma osmolality",
     "too much ADH causes SIADH with hyponatremia, while too little causes central diabetes insipidus",
     Adult},
    {Concept, "Renal", "Acid-Base::Anion_Gap", "the anion gap",
     "serum sodium minus chloride and bicarbonate, normally 8-12 mEq/L",
     "lactic acidosis, ketoacidosis, uremia and methanol or ethylene glycol ingestion",
     "hypoalbuminemia, which lowers the unmeasured anions",
     "a high anion gap metabolic acidosis points to an added acid, a normal gap to lost bicarbonate", Adult},
};

// Sixteen pearls, keyed by display name: glomerular filtration rate has four, nephrotic syndrome
// three, furosemide two, and seven other topics one each. Keys keep leading articles exactly as
// the rows have them, as in "the renin-angiotensin-aldosterone system". Concepts such as "the
// anion gap" and "renal clearance" have no pearl. The Maltese cross pearl is the only one here
// with just c1; all others use c1 and c2. The hyperkalemia pearl also carries <b>...</b> HTML, the
// only markup besides cloze across the three pearl tables.
constexpr Pearl kPearls[] = {
    {"nephrotic syndrome",
     "{{c1::Nephrotic syndrome}} causes a hypercoagulable state through urinary loss of "
     "{{c2::antithrombin III}}."},
    {"nephrotic syndrome",
     "Nephrotic vs. nephritic: nephrotic means {{c1::proteinuria over 3.5 g/day}}; nephritic "
     "means {{c2::hematuria with RBC casts}}."},
    {"nephrotic syndrome",
     "In nephrotic syndrome, fatty casts show a {{c1::Maltese cross}} pattern under polarized light."},
    {"glomerular filtration rate", "{{c1::GFR}} is estimated in practice as the {{c2::eGFR}}, calculated "
                                   "from serum creatinine, age and sex."},
    {"glomerular filtration rate",
     "Filtration fraction = {{c1::GFR / RPF}}, normally about {{c2::20%}} of renal plasma flow."},
    {"glomerular filtration rate",
     "NSAIDs lower GFR by constricting the {{c1::afferent arteriole}}; ACE inhibitors "
     "lower it by dilating the {{c2::efferent arteriole}}."},
    {"glomerular filtration rate",
     "Glomerular filtration is driven by the {{c1::Starling forces}}: glomerular "
     "capillary hydrostatic pressure minus {{c2::Bowman space}} pressure and oncotic "
     "pressure."},
    {"furosemide", "{{c1::Loop diuretics}} increase calcium excretion: {{c2::loops lose calcium}}."},
    {"furosemide",
     "Loop diuretics such as {{c1::furosemide}} are {{c2::sulfonamides}}; ethacrynic acid is the "
     "alternative in sulfa allergy."},
    {"hydrochlorothiazide",
     "Unlike loop diuretics, {{c1::thiazides}} decrease the urinary excretion of {{c2::calcium}}."},
    {"focal segmental glomerulosclerosis",
     "{{c1::HIV-associated nephropathy}} (HIVAN) is a collapsing variant of {{c2::FSGS}}."},
    {"chronic kidney disease", "CKD-mineral bone disease: low {{c1::calcitriol}} and high phosphate lead to "
                               "{{c2::secondary hyperparathyroidism}}."},
    {"acute tubular necrosis",
     "Acute kidney injury (AKI) with {{c1::muddy brown casts}} suggests {{c2::acute tubular necrosis}}."},
    {"the renin-angiotensin-aldosterone system", "Angiotensin II constricts the {{c1::efferent arteriole}} "
                                                 "to preserve {{c2::GFR}} when renal perfusion falls."},
    {"spironolactone",
     "{{c1::Spironolactone}} can cause {{c2::gynecomastia}}; eplerenone is the more selective alternative."},
    {"hyperkalemia", "<b>Hyperkalemia</b> on ECG: {{c1::peaked T waves}}, then a widened QRS and finally a "
                     "{{c2::sine wave}} pattern."},
};

} // namespace

// Returns the renal topic and pearl tables as one group, unchanged and in written order. Both
// arrays are constexpr with static storage duration, so they remain valid for the whole run after
// the call.
TopicGroup renalTopics() {
    // Topics first, pearls second, the same order the other topic files use.
    return {kTopics, kPearls};
}

} // namespace demodata::detail
