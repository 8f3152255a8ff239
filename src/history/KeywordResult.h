#pragma once

#include "history/QueryCategory.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillon {

// One search's row in a run: the line as written and how many cards it found.
struct KeywordResult {
    QString keyword;
    qint64 matchedCount = 0;
    QString lectureTitle;
    QueryCategory category = QueryCategory::other;

    QJsonObject toJson() const;
    // Nothing when "keyword" or "matchedCount" is missing, a field has the
    // wrong type, or the category is not one of the known names.
    static std::optional<KeywordResult> fromJson(const QJsonObject& json);

    bool operator==(const KeywordResult&) const = default;
};

} // namespace quillon
