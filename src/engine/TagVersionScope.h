#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace quillon {

// Which versions of the premade deck's tags the vocabulary is limited to.
enum class TagVersionScope { all, step1, step2 };

QString tagVersionScopeRawValue(TagVersionScope scope);          // "All Tags", "Step 1", "Step 2"
TagVersionScope tagVersionScopeFromRawValue(const QString& raw); // unknown text reads as all

// The tags that remain under scope, in input order: every tag without a
// versioned root, plus the newest version of the chosen step.
QStringList filterTagsByVersionScope(const QStringList& tags, TagVersionScope scope);

} // namespace quillon
