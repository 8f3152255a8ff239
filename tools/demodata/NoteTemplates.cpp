/*
 * Turns a topic into one cloze note: composeNote fills a Slots record with the topic's name and
 * facts, the other topic's name, and a randomly drawn patient and setting. It then either takes
 * the pearl's text verbatim or picks a weighted template of the topic's kind whose placeholders
 * the topic can fill, and expands the placeholders. The cloze count is the highest "{{cN" number
 * in the text. The back comes from a kind-specific extra, preferring one that uses facts the front
 * did not show, plus an occasional suffix. Every random choice goes through the caller's Rng, so
 * the same seed and call order give the same notes.
 */
#include "NoteTemplates.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace demodata::detail {

namespace {

// $n name, $a..$d the four facts, $o the other topic: upper case capitalises.
// $v / $w the patient ("A 54-year-old man" / "a 54-year-old man"), $p / $P the
// pronoun, $t where the patient presents, $e where the patient is seen.
struct Template {
    const char* text;
    // The facet the template tests, copied into ComposedNote::facet. chooseNoteTags uses it to
    // index the facet tag lists, so for each kind it must stay below facetNames(kind).size().
    int facet;
    // Relative odds in pickWeighted among the templates that are usable for the topic.
    int weight;
};

// With every fact set and a distinct other topic, these weights sum to 57, so the first vignette,
// at weight 6, is picked about 6 times in 57.
constexpr Template kDiseaseTemplates[] = {
    {"The classic presentation of {{c1::$n}} includes {{c2::$a}}.", 0, 3},
    {"Patients with {{c1::$n}} typically present with {{c2::$a}}.", 0, 3},
    {"{{c1::$A}} should make you think of {{c2::$n}}.", 0, 2},
    {"$V presents $t with $a. The most likely diagnosis is {{c1::$n}}.", 0, 6},
    {"$V is evaluated $e for $a. These findings are most consistent with {{c1::$n}}.", 0, 3},
    {"<b>$N</b><br>Presentation: {{c1::$a}}", 0, 2},
    {"$N vs. $o: the presentation of $n classically includes {{c1::$a}}.", 0, 3},
    {"{{c1::$N}} is most commonly associated with {{c2::$b}}.", 1, 3},
    {"Key cause or association of {{c1::$n}}: {{c2::$b}}.", 1, 2},
    {"$V with a history of {{c1::$b}} develops $a, consistent with {{c2::$n}}.", 1, 4},
    {"Etiology of {{c1::$n}}:&nbsp;{{c2::$b}}", 1, 2},
    {"Unlike $o, {{c1::$n}} is classically linked to {{c2::$b}}.", 1, 2},
    {"The first-line treatment for {{c1::$n}} includes {{c2::$c}}.", 2, 3},
    {"Management of {{c1::$n}}: {{c2::$c}}.", 2, 2},
    {"$V is diagnosed with $n $e. Appropriate management includes {{c1::$c}}.", 2, 4},
    {"Treatment of {{c1::$n}} is based on {{c2::$c}}.", 2, 2},
    {"<b>Treatment</b> of $n<br>{{c1::$C}}", 2, 1},
    {"In {{c1::$n}}, the underlying mechanism is {{c2::$d}}.", 3, 3},
    {"The pathophysiology of {{c1::$n}} involves {{c2::$d}}.", 3, 2},
    {"{{c1::$N}} results from {{c2::$d}}.", 3, 2},
    {"In $n, $a can be explained by {{c1::$d}}.", 3, 2},
    {"$N<br>Presentation: {{c1::$a}}<br>Mechanism: {{c2::$d}}<br>Treatment: {{c3::$c}}", 3, 1},
};

constexpr Template kDrugTemplates[] = {
    {"{{c1::$N}} is one of the {{c2::$a}}; it acts by {{c3::$b}}.", 0, 3},
    {"{{c1::$A}} such as $n act by {{c2::$b}}.", 0, 3},
    {"{{c1::$N}} works by {{c2::$b}}.", 0, 3},
    {"$N ($a) exerts its effect by {{c1::$b}}.", 0, 2},
    {"<b>Mechanism</b> of {{c1::$n}}:<br>{{c2::$B}}", 0, 1},
    {"A drug acting by $b is given to $w. The drug is most likely {{c1::$n}}.", 0, 3},
    {"Important adverse effects of {{c1::$n}} include {{c2::$c}}.", 1, 3},
    {"$V is started on {{c1::$n}} for $d. $P should be monitored for {{c2::$c}}.", 1, 5},
    {"{{c1::$A}} such as $n can cause {{c2::$c}}.", 1, 2},
    {"Toxicity of {{c1::$n}}:&nbsp;{{c2::$c}}", 1, 2},
    {"Compared with $o, the adverse effects of {{c1::$n}} include {{c2::$c}}.", 1, 2},
    {"{{c1::$N}} is used for {{c2::$d}}.", 2, 3},
    {"Clinical uses of {{c1::$a}} (e.g. $n) include {{c2::$d}}.", 2, 2},
    {"$V $e is prescribed $n. A likely indication is {{c1::$d}}.", 2, 2},
    {"For $d, a common choice is {{c1::$n}}, one of the {{c2::$a}}.", 2, 3},
};

constexpr Template kMicrobeTemplates[] = {
    {"{{c1::$N}} is {{c2::$a}}.", 0, 3},
    {"Lab identification:<br>{{c1::$A}} &rarr; {{c2::$n}}", 0, 2},
    {"$V has an infection with $a. The organism is most likely {{c1::$n}}.", 0, 3},
    {"{{c1::$N}} causes {{c2::$b}}.", 1, 3},
    {"$V presents $t with $b. Workup identifies $a: {{c1::$n}}.", 1, 5},
    {"Diseases caused by {{c1::$n}}:<br>{{c2::$b}}", 1, 2},
    {"Infections with {{c1::$n}} are treated with {{c2::$c}}.", 2, 3},
    {"Drug of choice for {{c1::$n}}: {{c2::$c}}.", 2, 2},
    {"$V is diagnosed with an infection caused by $n. Treatment: {{c1::$c}}.", 2, 3},
    {"A key virulence factor of {{c1::$n}} is {{c2::$d}}.", 3, 3},
    {"{{c1::$D}} contributes to the pathogenicity of {{c2::$n}}.", 3, 2},
    {"Unlike $o, {{c1::$n}} relies on {{c2::$d}}.", 3, 2},
};

constexpr Template kConceptTemplates[] = {
    {"{{c1::$N}} is defined as {{c2::$a}}.", 0, 3},
    {"The term for $a is {{c1::$n}}.", 0, 2},
    {"<b>$N</b>: {{c1::$a}}", 0, 2},
    {"{{c1::$N}} is increased by {{c2::$b}}.", 1, 3},
    {"{{c1::$N}} is decreased by {{c2::$c}}.", 1, 3},
    {"$N<br>&uarr; by {{c1::$b}}<br>&darr; by {{c2::$c}}", 1, 2},
    {"Clinical relevance of {{c1::$n}}: {{c2::$d}}.", 2, 3},
    {"Why does {{c1::$n}} matter clinically? {{c2::$D}}.", 2, 2},
    {"Unlike $o, {{c1::$n}} rises with {{c2::$b}}.", 1, 2},
    {"Do not confuse $n with $o: {{c1::$n}} is {{c2::$a}}.", 0, 2},
};

// One of these is drawn for the note's back; they use the same placeholders as the templates.
constexpr const char* kDiseaseExtras[] = {
    "Mechanism: $d.",
    "<b>Classic finding:</b> $a.",
    "Associated with $b.<br>Treat with $c.",
    "Think of $n when you see $a.",
    "High-yield: $n is linked to $b.",
    "Treatment: $c.",
};

constexpr const char* kDrugExtras[] = {
    "Class: $a.<br>Adverse effects: $c.", "$N acts by $b.", "<b>Used for</b> $d.", "Watch for $c.",
    "Remember: $a such as $n act by $b.",
};

constexpr const char* kMicrobeExtras[] = {
    "$N is $a.",
    "Treatment: $c.",
    "<b>Virulence:</b> $d.",
    "Causes $b.",
};

constexpr const char* kConceptExtras[] = {
    "Defined as $a.",
    "&uarr; $b<br>&darr; $c",
    "Clinical relevance: $d.",
};

// Appended to the back in 12% of notes; a suffix naming $o is skipped when the other topic is the
// topic itself.
constexpr const char* kExtraSuffixes[] = {
    "<br><br>Compare: $o.",
    "&nbsp;<i>(often tested)</i>",
    "<br>See also: $o.",
    "<br><br><i>Lecture pearl</i>",
};

// "to the clinic" / "in the clinic": one setting, two prepositions.
constexpr const char* kSettings[][2] = {
    {"to the emergency department", "in the emergency department"},
    {"to the clinic", "in the clinic"},
    {"to urgent care", "at urgent care"},
    {"for a routine visit", "at a routine visit"},
    {"to the outpatient office", "in the outpatient office"},
};

// An unknown kind gives an empty span, so pickWeighted finds a total of 0 and composeNote falls
// back to a bare cloze of the name.
std::span<const Template> templatesFor(TopicKind kind) {
    switch (kind) {
    case TopicKind::Disease:
        return kDiseaseTemplates;
    case TopicKind::Drug:
        return kDrugTemplates;
    case TopicKind::Microbe:
        return kMicrobeTemplates;
    case TopicKind::Concept:
        return kConceptTemplates;
    }
    return {};
}

std::span<const char* const> extrasFor(TopicKind kind) {
    switch (kind) {
    case TopicKind::Disease:
        return kDiseaseExtras;
    case TopicKind::Drug:
        return kDrugExtras;
    case TopicKind::Microbe:
        return kMicrobeExtras;
    case TopicKind::Concept:
        return kConceptExtras;
    }
    return {};
}

// Filled once per note by composeNote before any template is expanded; setting is a row of
// kSettings, and female chooses the pronoun.
struct Slots {
    QString name;
    QString facts[4];
    QString other;
    QString patient; // "a 54-year-old man"
    bool female = false;
    int setting = 0;
};

// Leaves "eGFR", "pH", "p53" and "mRNA" alone.
QString capitalised(const QString& s) {
    // "heart" becomes "Heart"; "eGFR" (upper-case second letter) and "p53" (digit second) come
    // back unchanged, as does an empty string.
    if (s.isEmpty() || !s[0].isLower() || (s.size() > 1 && (s[1].isUpper() || s[1].isDigit())))
        return s;
    return s[0].toUpper() + s.mid(1);
}

// Which of the four facts the text uses, one bit each.
unsigned factsUsed(const char* text) {
    unsigned mask = 0;
    for (const char* c = text; *c; ++c) {
        // OR-ing with 0x20 folds upper case into lower, so $A and $a set the same bit; "$V has $a
        // ... $C" gives bits 0 and 2, mask 5.
        const char key = c[1] ? char(c[1] | 0x20) : '\0';
        if (*c == '$' && key >= 'a' && key <= 'd')
            mask |= 1u << (key - 'a');
    }
    return mask;
}

// A text is usable only if every fact it names, in either case, is non-empty, and, if it names $o,
// other is a different object; topics are compared by address, not by name. The fact pointers must
// be non-null.
bool usable(const char* text, const Topic& topic, const Topic& other) {
    const char* facts[] = {topic.fact1, topic.fact2, topic.fact3, topic.fact4};
    for (const char* c = text; *c; ++c) {
        if (*c != '$' || !c[1])
            continue;
        const char key = char(c[1] | 0x20);
        if (key >= 'a' && key <= 'd' && *facts[key - 'a'] == '\0')
            return false;
        if (key == 'o' && &other == &topic)
            return false;
    }
    return true;
}

QString expand(const char* text, const Slots& s) {
    const QString in = QString::fromUtf8(text);
    QString out;
    out.reserve(in.size() + 160);
    // A '$' at the very end has no key after it and is copied literally.
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != QLatin1Char('$') || i + 1 >= in.size()) {
            out.append(in[i]);
            continue;
        }
        // The pre-increment consumes the key too, so the loop's ++i moves past both characters.
        const char key = in[++i].toLatin1();
        const bool upper = key >= 'A' && key <= 'Z';
        QString value;
        switch (key | 0x20) {
        case 'n':
            value = s.name;
            break;
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            value = s.facts[(key | 0x20) - 'a'];
            break;
        case 'o':
            value = s.other;
            break;
        case 'v':
            value = s.patient;
            // describePatient always sets a non-empty patient, so index 0 exists; "an 8-year-old
            // man" becomes "An 8-year-old man".
            value[0] = value[0].toUpper();
            break;
        case 'w':
            value = s.patient;
            break;
        case 'p':
            value = QLatin1String(s.female ? "she" : "he");
            break;
        case 't':
            value = QLatin1String(kSettings[s.setting][0]);
            break;
        case 'e':
            value = QLatin1String(kSettings[s.setting][1]);
            break;
        default:
            // An unknown key is written back as '$' plus that character, so a stray placeholder
            // shows up in the note rather than vanishing.
            value = QStringLiteral("$") + QLatin1Char(key);
        }
        out.append(upper ? capitalised(value) : value);
    }
    return out;
}

// English wants "an 8-year-old" and "an 18-year-old".
QString withArticle(int number, const char* rest) {
    // 11 gives "an 11-year-old" and 83 gives "an 83-year-old", while 28 gives "a 28-year-old".
    const bool an = number == 8 || number == 11 || number == 18 || (number >= 80 && number <= 89);
    return QStringLiteral("%1 %2-%3")
        .arg(QLatin1String(an ? "an" : "a"))
        .arg(number)
        .arg(QLatin1String(rest));
}

// The default range is 25–65 with a coin-flip sex; the kinds override range and sex as needed.
// Child, Boy and the newborn kinds return early with their own phrases, for example "an 8-year-old
// girl" or "a 3-month-old boy".
void describePatient(Patient who, Slots& s, Rng& rng) {
    int lo = 25, hi = 65;
    s.female = rng.percent(50);
    switch (who) {
    case Patient::Adult:
        break;
    case Patient::Older:
        lo = 62, hi = 88;
        break;
    case Patient::Young:
        lo = 18, hi = 34;
        break;
    case Patient::Woman:
        lo = 19, hi = 44, s.female = true;
        break;
    case Patient::Man:
        lo = 40, hi = 76, s.female = false;
        break;
    case Patient::YoungMan:
        lo = 18, hi = 35, s.female = false;
        break;
    case Patient::Child:
        s.patient = withArticle(rng.between(2, 12), s.female ? "year-old girl" : "year-old boy");
        return;
    case Patient::Boy:
        s.female = false;
        s.patient = withArticle(rng.between(3, 12), "year-old boy");
        return;
    case Patient::NewbornBoy:
        s.female = false;
        [[fallthrough]];
    case Patient::Newborn:
        if (rng.percent(50))
            s.patient = withArticle(rng.between(2, 6), s.female ? "week-old girl" : "week-old boy");
        else
            s.patient = withArticle(rng.between(2, 11), s.female ? "month-old girl" : "month-old boy");
        return;
    }
    s.patient = withArticle(rng.between(lo, hi), s.female ? "year-old woman" : "year-old man");
}

// Reads the digits after each "{{c": "{{c1::x}} {{c3::y}}" gives 3, and a text with no cloze gives
// 0, which composeNote raises to 1.
int highestCloze(const QString& text) {
    int highest = 0;
    for (qsizetype at = text.indexOf(QLatin1String("{{c")); at >= 0;
         at = text.indexOf(QLatin1String("{{c"), at + 3)) {
        int n = 0;
        for (qsizetype i = at + 3; i < text.size() && text[i].isDigit(); ++i)
            n = n * 10 + text[i].digitValue();
        highest = std::max(highest, n);
    }
    return highest;
}

// Rolls in [0, total) and walks the allowed entries, subtracting weights until the roll falls
// inside one. For weights 3, 3, 2 (total 8), a roll of 5 passes the first (5−3=2) and lands in the
// second, giving index 1. Returns -1 when nothing is allowed.
template <typename Pick> int pickWeighted(std::span<const Template> all, const Pick& allowed, Rng& rng) {
    int total = 0;
    for (const Template& t : all)
        total += allowed(t) ? t.weight : 0;
    if (total == 0)
        return -1;
    int roll = rng.below(total);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!allowed(all[i]))
            continue;
        if (roll < all[i].weight)
            return int(i);
        roll -= all[i].weight;
    }
    return -1;
}

} // namespace

ComposedNote composeNote(const Topic& topic, const Topic& other, const Pearl* pearl, Rng& rng) {
    Slots s;
    s.name = QString::fromUtf8(topic.name);
    const char* facts[] = {topic.fact1, topic.fact2, topic.fact3, topic.fact4};
    for (int i = 0; i < 4; ++i)
        s.facts[i] = QString::fromUtf8(facts[i]);
    s.other = QString::fromUtf8(other.name);
    describePatient(topic.patient, s, rng);
    // Draws happen in a fixed order (patient, setting, template, extras); changing that order
    // changes every note produced from a seed.
    s.setting = rng.below(int(std::size(kSettings)));

    ComposedNote note;
    unsigned shown = 0;
    // A pearl keeps facet at -1 and shown at 0, so any usable extra may go on its back.
    if (pearl) {
        note.text = QString::fromUtf8(pearl->text);
    } else {
        const auto all = templatesFor(topic.kind);
        const int at = pickWeighted(
            all, [&](const Template& t) { return usable(t.text, topic, other); }, rng);
        if (at < 0) {
            // No template fits the topic's facts, so the note is a single cloze of the name.
            note.text = QLatin1String("{{c1::") + s.name + QLatin1String("}}");
        } else {
            note.text = expand(all[at].text, s);
            note.facet = all[at].facet;
            shown = factsUsed(all[at].text);
        }
    }
    note.clozes = std::max(1, highestCloze(note.text));

    // Some cards in the deck come with nothing on the back.
    if (rng.percent(8))
        return note;
    const auto extras = extrasFor(topic.kind);
    // The back should add something the front does not already say.
    for (int attempt = 0; attempt < 8 && note.extra.isEmpty(); ++attempt) {
        const char* e = extras[rng.below(int(extras.size()))];
        if (usable(e, topic, other) && (attempt >= 6 || (factsUsed(e) & shown) == 0))
            note.extra = expand(e, s);
    }
    // The suffix can be added even when no extra was found, leaving a back that holds only the
    // suffix.
    if (rng.percent(12)) {
        const char* suffix = kExtraSuffixes[rng.below(int(std::size(kExtraSuffixes)))];
        if (usable(suffix, topic, other))
            note.extra += expand(suffix, s);
    }
    return note;
}

} // namespace demodata::detail
