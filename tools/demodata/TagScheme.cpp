/*
 * Derives every tag a topic can carry (tagsFor), picks a plausible subset for one note
 * (chooseNoteTags), and collects the sorted set of all tags (buildVocabulary). tagsFor builds the
 * version-12 systems and B&B tags with one child per facet, a resource tag chosen by kind, and a
 * question-bank tag numbered by the system's position in medicalSystems(). It adds version-11 tags
 * unless newInV12 picks the topic, and step-2 tags for every kind but Concept. The facet lists
 * here are indexed by the facet numbers that the note templates declare.
 */
#include "TagScheme.h"

#include <QSet>

#include <cstdint>
#include <cstring>

namespace demodata::detail {

namespace {

const QString kV12 = QStringLiteral("#VM_Step1_v12::");
const QString kV11 = QStringLiteral("#VM_Step1_v11::");
const QString kStep2 = QStringLiteral("#VM_Step2_v3::");

// Index i is facet i of the templates of that kind; reordering these would tag notes with the
// wrong facet.
constexpr const char* kDiseaseFacets[] = {"Clinical_Features", "Etiology", "Treatment", "Pathophysiology"};
constexpr const char* kDrugFacets[] = {"Mechanism", "Adverse_Effects", "Indications"};
constexpr const char* kMicrobeFacets[] = {"Characteristics", "Diseases", "Treatment", "Virulence"};
constexpr const char* kConceptFacets[] = {"Physiology", "Regulation", "Clinical_Correlates"};

QString lastComponent(const char* path) {
    const QString p = QString::fromUtf8(path);
    const qsizetype at = p.lastIndexOf(QLatin1String("::"));
    return at < 0 ? p : p.mid(at + 2);
}

// For the resources that file a topic under one flat name: a drug under its
// class ("Loop_Diuretics"), anything else under its own last path component.
QString flatName(const Topic& topic) {
    if (topic.kind != TopicKind::Drug)
        return lastComponent(topic.path);
    QString out;
    bool wordStart = true;
    for (const QChar c : QString::fromUtf8(topic.fact1)) {
        if (c == QLatin1Char(' ')) {
            out.append(QLatin1Char('_'));
            wordStart = true;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('-')) {
            out.append(wordStart ? c.toUpper() : c);
            wordStart = false;
        }
    }
    return out;
}

// Topics new in version 12 have no leftovers; which ones are new must not
// depend on where a topic sits in the lists.
bool newInV12(const Topic& topic) {
    std::uint32_t h = 2166136261u;
    for (const char* c = topic.name; *c; ++c)
        h = (h ^ std::uint8_t(*c)) * 16777619u;
    return h % 5 == 0;
}

QStringList withFacets(const QString& base, TopicKind kind) {
    QStringList out;
    for (const char* facet : facetNames(kind))
        out.append(base + QLatin1String("::") + QLatin1String(facet));
    return out;
}

// Gives the 1-based position in medicalSystems(), so Cardio formats as "01_Cardio"; an unknown
// name gives 99.
int systemNumber(const char* name) {
    const auto systems = medicalSystems();
    for (std::size_t i = 0; i < systems.size(); ++i)
        if (std::strcmp(systems[i].name, name) == 0)
            return int(i) + 1;
    return 99;
}

QString resourceTag(const Topic& topic, const SystemInfo& system) {
    const QString path = QString::fromUtf8(topic.path);
    const QString sys = QString::fromUtf8(topic.system);
    switch (topic.kind) {
    case TopicKind::Disease:
        // Diseases of systems with no pathology chapter get an empty resource tag, which
        // chooseNoteTags and buildVocabulary skip.
        if (*system.pathologyChapter == '\0')
            return {};
        return kV12 + QLatin1String("#Lumen_Path::") + QString::fromUtf8(system.pathologyChapter) +
               QLatin1String("::") + flatName(topic);
    case TopicKind::Drug:
        return kV12 + QLatin1String("#Cortex_Pharm::") + sys + QLatin1String("::") + path;
    case TopicKind::Microbe:
        return kV12 + QLatin1String("#Vexa_Micro::") + path;
    case TopicKind::Concept:
        // Biochem and Genetics concepts share one resource with no system component.
        if (sys == QLatin1String("Biochem") || sys == QLatin1String("Genetics"))
            return kV12 + QLatin1String("#Tessel_Biochem::") + path;
        return kV12 + QLatin1String("#Ardent_Physio::") + sys + QLatin1String("::") + path;
    }
    return {};
}

// For "R::^Systems::Cardio::X::Y" and firstDepth 3, inserts the tag itself plus
// "R::^Systems::Cardio" and "R::^Systems::Cardio::X"; shallower prefixes are left out.
void addWithParents(QSet<QString>& into, const QString& tag, int firstDepth) {
    into.insert(tag);
    const QStringList parts = tag.split(QLatin1String("::"));
    for (int depth = firstDepth; depth < parts.size(); ++depth)
        into.insert(parts.first(depth).join(QLatin1String("::")));
}

} // namespace

std::span<const char* const> facetNames(TopicKind kind) {
    switch (kind) {
    case TopicKind::Disease:
        return kDiseaseFacets;
    case TopicKind::Drug:
        return kDrugFacets;
    case TopicKind::Microbe:
        return kMicrobeFacets;
    case TopicKind::Concept:
        return kConceptFacets;
    }
    return {};
}

TopicTags tagsFor(const Topic& topic) {
    const SystemInfo* system = findSystem(topic.system);
    // topic.system must name a row of the systems table: system is dereferenced below without a
    // further check.
    Q_ASSERT(system);
    const QString sys = QString::fromUtf8(topic.system);
    const QString path = QString::fromUtf8(topic.path);
    const QString last = flatName(topic);

    TopicTags t;
    t.systems = kV12 + QLatin1String("^Systems::") + sys + QLatin1String("::") + path;
    t.systemsFacets = withFacets(t.systems, topic.kind);
    t.bb = kV12 + QLatin1String("#B&B::") + sys + QLatin1String("::") + path;
    t.bbFacets = withFacets(t.bb, topic.kind);
    t.resource = resourceTag(topic, *system);
    t.qbank = kV12 + QLatin1String("#Orrin_Qbank::") +
              QStringLiteral("%1_").arg(systemNumber(topic.system), 2, 10, QLatin1Char('0')) + sys +
              QLatin1String("::") + last;

    if (!newInV12(topic)) {
        const QString v11Sys = QString::fromUtf8(system->v11Name);
        t.v11Systems = kV11 + QLatin1String("^Systems::") + v11Sys + QLatin1String("::") + path;
        t.v11SystemsFacets = withFacets(t.v11Systems, topic.kind);
        // The version-11 B&B tag uses the flat name, not the full path.
        t.v11bb = kV11 + QLatin1String("#B&B::") + v11Sys + QLatin1String("::") + last;
    }
    if (topic.kind != TopicKind::Concept) {
        const QString shelf = QString::fromUtf8(system->step2Shelf);
        t.step2Rotation = kStep2 + QLatin1String("^Rotations::") + shelf + QLatin1String("::") + last;
        t.step2Qbank = kStep2 + QLatin1String("#Orrin_Qbank::") + shelf + QLatin1String("::") + last;
    }
    return t;
}

QStringList chooseNoteTags(const TopicTags& tags, int facet, bool withYield, Rng& rng) {
    // A note about the whole topic (facet -1) never uses facet tags; otherwise 75% of notes do.
    const bool specific = facet >= 0 && rng.percent(75);
    const QString& systems = specific ? tags.systemsFacets[facet] : tags.systems;
    const QString& bb = specific ? tags.bbFacets[facet] : tags.bb;

    // The first tag always says what the note is about; the rest are added by
    // how often the deck carries them.
    QStringList out;
    const bool systemsFirst = rng.percent(70);
    out.append(systemsFirst ? systems : bb);
    if (rng.percent(40))
        out.append(systemsFirst ? bb : systems);
    if (!tags.resource.isEmpty() && rng.percent(35))
        out.append(tags.resource);
    if (rng.percent(12))
        out.append(tags.qbank);
    if (!tags.v11Systems.isEmpty() && rng.percent(20)) {
        if (rng.percent(60))
            out.append(specific ? tags.v11SystemsFacets[facet] : tags.v11Systems);
        else
            out.append(tags.v11bb);
    }
    if (!tags.step2Rotation.isEmpty() && rng.percent(12))
        out.append(rng.percent(50) ? tags.step2Rotation : tags.step2Qbank);

    // Truncation drops the latest additions, so the first tag always survives; the yield tag is
    // added afterwards, so a note has at most four tags.
    const qsizetype room = withYield ? 3 : 4;
    if (out.size() > room)
        out.resize(room);
    if (withYield)
        out.append(QLatin1String(rng.percent(60) ? kLowYieldTag : kLowerYieldTag));
    // Sorting hides which tag was added first.
    out.sort();
    return out;
}

QStringList buildVocabulary(const std::vector<TopicTags>& all) {
    QSet<QString> set;
    for (const TopicTags& t : all) {
        // Parents from the system level down: root, family, system.
        addWithParents(set, t.systems, 3);
        addWithParents(set, t.bb, 3);
        // Facet tags need no separate parents: their parent is the base tag, which is already
        // inserted.
        for (const QString& tag : t.systemsFacets + t.bbFacets + t.v11SystemsFacets)
            set.insert(tag);
        for (const QString& tag : {t.resource, t.qbank, t.v11bb, t.step2Rotation, t.step2Qbank})
            if (!tag.isEmpty())
                set.insert(tag);
        if (!t.v11Systems.isEmpty())
            addWithParents(set, t.v11Systems, 3);
    }
    set.insert(QLatin1String(kLowYieldTag));
    set.insert(QLatin1String(kLowerYieldTag));
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

} // namespace demodata::detail
