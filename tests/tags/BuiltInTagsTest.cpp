/*
 * Checks that the compiled-in tag file equals the demo deck's Step 1 vocabulary. It also checks
 * that RunEngine loads that file as its pre-filter, narrows it by version scope, and is left
 * without a pre-filter when the file cannot be read. On a mismatch the first test writes the
 * expected list to the temporary directory, ready to replace the resource.
 */
#include "demodata/DemoData.h"
#include "engine/RunEngine.h"
#include "engine/TagVersionScope.h"
#include "tags/TagPreFilter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// A default config holds the built-in path, which the first test loads directly and the others
// through the engine.
const QString builtIn = EngineConfig().builtInTagsFile;

// The current Step 1 tags of the demo deck: what the demo collection's notes
// carry, without the leftovers of the previous version and the Step 2 tags.
QStringList expectedTags() {
    return filterTagsByVersionScope(demodata::tagVocabulary(), TagVersionScope::step1);
}

} // namespace

TEST(BuiltInTagsTest, IsTheDemoDecksCurrentStepOneVocabulary) {
    const std::optional<TagPreFilter> loaded = TagPreFilter::loadTagFile(builtIn);
    ASSERT_TRUE(loaded) << "the resource " << qPrintable(builtIn) << " is not compiled in";
    const QStringList expected = expectedTags();
    // QStringList comparison is ordered, so the same tags in another order also fail.
    if (loaded->allTags() != expected) {
        const QString fresh = QDir::temp().filePath(QStringLiteral("VelmarTags.txt"));
        QFile out(fresh);
        if (out.open(QIODevice::WriteOnly))
            out.write(expected.join(u'\n').toUtf8() + '\n');
        FAIL() << "resources/VelmarTags.txt differs from the demo vocabulary; the generated list is in "
               << qPrintable(fresh) << ": copy it over resources/VelmarTags.txt";
    }
    // Two empty lists would pass the comparison above; this floor rules that out.
    EXPECT_GT(expected.size(), 3000);
    // The query with its first four characters cut off must itself be one of the vocabulary's
    // tags.
    EXPECT_TRUE(expected.contains(RunEngine::lowYieldTagQuery.mid(4)));
}

TEST(BuiltInTagsTest, TheEngineMatchesAgainstItUnderTheVersionScope) {
    QTemporaryDir dir;
    EngineConfig config;
    config.dataDir = dir.path() + QStringLiteral("/data");
    config.settingsFile = dir.path() + QStringLiteral("/settings.ini");
    RunEngine engine(config);
    engine.waitForHistory();

    // Before any scope is set, the engine already reports the full Step 1 count, the same count it
    // reports under step1 and under all.
    const qsizetype size = expectedTags().size();
    EXPECT_EQ(engine.activeTagCount(), size);
    ASSERT_TRUE(engine.tagPreFilter());
    EXPECT_EQ(engine.tagPreFilter()->size(), size);
    // A Step 1 tag containing Heart_Failure shows that the engine's pre-filter holds the built-in
    // vocabulary.
    const std::optional<TagMatch> match =
        bestTag(QStringLiteral("Heart failure"), engine.tagPreFilter().get());
    ASSERT_TRUE(match);
    EXPECT_TRUE(match->tag.startsWith(QStringLiteral("#VM_Step1_v12::"))) << qPrintable(match->tag);
    EXPECT_TRUE(match->tag.contains(QStringLiteral("Heart_Failure"))) << qPrintable(match->tag);

    engine.setTagVersionScope(TagVersionScope::step1);
    EXPECT_EQ(engine.activeTagCount(), size);
    // The built-in set holds no Step 2 tag and no tag without a version.
    engine.setTagVersionScope(TagVersionScope::step2);
    // Under step2 the active set is empty, but tagPreFilter stays non-null and simply matches
    // nothing.
    EXPECT_EQ(engine.activeTagCount(), 0);
    ASSERT_TRUE(engine.tagPreFilter());
    EXPECT_EQ(bestTag(QStringLiteral("Heart failure"), engine.tagPreFilter().get()), std::nullopt);
    engine.setTagVersionScope(TagVersionScope::all);
    EXPECT_EQ(engine.activeTagCount(), size);
}

TEST(BuiltInTagsTest, AnUnreadableTagFileLeavesTheEngineWithoutAPreFilter) {
    QTemporaryDir dir;
    EngineConfig config;
    config.dataDir = dir.path() + QStringLiteral("/data");
    config.settingsFile = dir.path() + QStringLiteral("/settings.ini");
    // Names a file in the new, empty temporary directory, so it does not exist.
    config.builtInTagsFile = dir.path() + QStringLiteral("/missing.txt");
    RunEngine engine(config);
    engine.waitForHistory();
    EXPECT_EQ(engine.activeTagCount(), 0);
    EXPECT_EQ(engine.tagPreFilter(), nullptr);
}
