/*
 * Converts a TagVersionScope to and from its stored text and narrows a tag list to one step's
 * newest version. Stored text that is not "Step 1" or "Step 2" reads as all, and filtering under
 * all returns the list unchanged. Filtering reads every tag once to find the newest version of the
 * chosen step, then reads the list again to keep tags in their input order.
 */
#include "engine/TagVersionScope.h"

#include <QRegularExpression>

#include <optional>

namespace quillon {

QString tagVersionScopeRawValue(TagVersionScope scope) {
    switch (scope) {
    case TagVersionScope::step1:
        return QStringLiteral("Step 1");
    case TagVersionScope::step2:
        return QStringLiteral("Step 2");
    case TagVersionScope::all:
        // Breaking to the shared return gives "All Tags" both for all and for any value outside
        // the three named ones.
        break;
    }
    return QStringLiteral("All Tags");
}

TagVersionScope tagVersionScopeFromRawValue(const QString& raw) {
    if (raw == QLatin1String("Step 1"))
        return TagVersionScope::step1;
    if (raw == QLatin1String("Step 2"))
        return TagVersionScope::step2;
    return TagVersionScope::all;
}

QStringList filterTagsByVersionScope(const QStringList& tags, TagVersionScope scope) {
    if (scope == TagVersionScope::all)
        return tags;
    const QString target = scope == TagVersionScope::step1 ? QStringLiteral("1") : QStringLiteral("2");
    // A tag counts as versioned when it begins with the step number and version number followed by
    // "::" or the end of the tag, in any letter case. Capture 1 is the step and capture 2 is the
    // version.
    static const QRegularExpression versioned(QStringLiteral("^#VM_Step(\\d+)_v(\\d+)(::|$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!versioned.isValid())
        return tags;

    struct Reading {
        bool isVersioned = false;
        QString step;
        qint64 version = 0;
    };
    QList<Reading> readings;
    readings.reserve(tags.size());
    // Example under step1: "#VM_Step1_v2::A", "#VM_Step1_v3::B", "#VM_Step2_v9::C" and "#Other"
    // give newest 3 and keep only B and "#Other". The step is compared as text, so "01" is not
    // step 1.
    qint64 newest = 0;
    for (const QString& tag : tags) {
        Reading r;
        const QRegularExpressionMatch m = versioned.match(tag);
        if (m.hasMatch()) {
            bool ok = false;
            // A version too large for qint64 fails the conversion, so that tag is read as
            // unversioned and kept.
            const qint64 version = m.captured(2).toLongLong(&ok);
            if (ok) {
                r.isVersioned = true;
                r.step = m.captured(1);
                r.version = version;
                if (r.step == target)
                    newest = std::max(newest, version);
            }
        }
        readings.append(r);
    }
    QStringList kept;
    for (int i = 0; i < tags.size(); ++i) {
        const Reading& r = readings[i];
        if (!r.isVersioned || (r.step == target && r.version == newest))
            kept.append(tags[i]);
    }
    return kept;
}

} // namespace quillon
