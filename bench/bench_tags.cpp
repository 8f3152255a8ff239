// Building the tag pre-filter and choosing a tag per term: over the built-in
// list and over a 20,000-tag collection (the demo deck's whole vocabulary
// under four versions, the size of a collection updated over the years).

#include "demodata/DemoData.h"
#include "engine/EngineConfig.h"
#include "tags/TagPreFilter.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillon;

namespace {

// kBuilds timed builds per list, of which the median is reported; kTerms terms are each timed
// once. The two targets are in milliseconds.
constexpr int kBuilds = 7;
constexpr int kTerms = 1000;
constexpr double kBuildTargetMs = 50;
constexpr double kTermTargetMs = 0.2;

// Sorts a copy and takes the element at size / 2: index 3 of 7 builds, the upper middle one for an
// even count.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Repeats the demo vocabulary, rewriting the version in each tag that starts with
// "#VM_Step<n>_v<m>" to 9, then 10 and so on, until exactly 20000 tags are collected.
// "#VM_Step1_v3::X" becomes "#VM_Step1_v9::X" on the first pass, since \1 keeps the step number.
// Tags without that prefix are copied unchanged on each pass.
QStringList largeVocabulary() {
    static const QRegularExpression root(QStringLiteral("^#VM_Step(\\d+)_v\\d+"));
    const QStringList demo = demodata::tagVocabulary();
    QStringList tags;
    for (int version = 9; tags.size() < 20000; ++version) {
        for (const QString& tag : demo) {
            if (tags.size() == 20000)
                break;
            QString copy = tag;
            copy.replace(root, QStringLiteral("#VM_Step\\1_v") + QString::number(version));
            tags.append(copy);
        }
    }
    return tags;
}

// Terms as a lecture's concepts name them: tag leaves in plain words, some
// with a generic word or an abbreviation, some matching nothing.
QStringList terms(const QStringList& tags) {
    static const char* const extras[] = {"management", "HTN", "MI", "pathophysiology", "CHF", "acute"};
    QStringList result;
    // The step spreads the picks over the whole list: with 20000 tags it is 20, taking tags 0, 20,
    // 40 and so on. A list shorter than kTerms gets step 1, and the modulo wraps the index round.
    const qsizetype step = std::max<qsizetype>(1, tags.size() / kTerms);
    for (int i = 0; result.size() < kTerms; ++i) {
        QString leaf = tags[(i * step) % tags.size()].section(QStringLiteral("::"), -1);
        leaf.replace(u'_', u' ');
        // Every seventh term, where i % 7 == 3, is replaced by one that matches nothing. Of the
        // rest, those with i % 3 == 1 get a generic word: i = 1 gets "HTN", the extra at index 1 %
        // 6.
        if (i % 7 == 3)
            leaf = QStringLiteral("unrelated notion %1").arg(i);
        else if (i % 3 == 1)
            leaf += u' ' + QString::fromLatin1(extras[i % 6]);
        result.append(leaf);
    }
    return result;
}

// Prints one aligned human-readable line, then a BENCH record with no reference. The holds column
// is "-" whenever the target itself starts with '-'.
void report(const QString& name, double value, const char* target, bool holds) {
    std::printf("%-52s %9.4f ms\n", qPrintable(name), value);
    std::printf("BENCH\t%s\t%.4f\t-\tms\t%s\t%s\n", qPrintable(name), value, target,
                target[0] == '-' ? "-"
                : holds          ? "yes"
                                 : "no");
}

void measure(const QString& label, const QStringList& tags, bool withTargets) {
    std::vector<double> builds;
    TagPreFilter filter;
    for (int i = 0; i < kBuilds; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Each build's time includes the assignment into filter and the release of the previous
        // one. The last build is the one bestTag queries below.
        filter = TagPreFilter(tags);
        builds.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double build = median(builds);
    report(QStringLiteral("tag pre-filter build (%1, %2 tags)").arg(label).arg(tags.size()), build,
           withTargets ? "<= 50 ms" : "-", build <= kBuildTargetMs);

    std::vector<double> perTerm;
    int matched = 0;
    for (const QString& term : terms(tags)) {
        QElapsedTimer timer;
        timer.start();
        // The bool adds 1 for each term that got a tag.
        matched += bestTag(term, &filter).has_value();
        perTerm.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double term = median(perTerm);
    std::printf("  %s: %d of %d terms got a tag; slowest term %.3f ms\n", qPrintable(label), matched, kTerms,
                *std::max_element(perTerm.begin(), perTerm.end()));
    report(QStringLiteral("bestTag per term (%1, median of %2)").arg(label).arg(kTerms), term, "<= 0.2 ms",
           term <= kTermTargetMs);
}

} // namespace

int main() {
    // A default EngineConfig supplies the path of the built-in list. A missing or empty list ends
    // the run with status 1.
    const std::optional<TagPreFilter> builtIn = TagPreFilter::loadTagFile(EngineConfig().builtInTagsFile);
    if (!builtIn || builtIn->isEmpty()) {
        std::fprintf(stderr, "the built-in tag list is missing\n");
        return 1;
    }
    // withTargets only governs the build figure; the per-term figure is judged against its target
    // for both lists.
    measure(QStringLiteral("built-in"), builtIn->allTags(), false);
    measure(QStringLiteral("collection"), largeVocabulary(), true);
    return 0;
}
