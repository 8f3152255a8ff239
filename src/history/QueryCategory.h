/*
 * Gives each search-line category its stored name and display heading. queryCategoryFromName
 * inverts queryCategoryName by trying each entry of allQueryCategories, so an unknown name yields
 * nothing rather than falling back to other.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillon {

// The kind of a search line. The declaration order is the display order of
// category groups; the stored form is the enumerator's name.
enum class QueryCategory { wholeTopic, dedicatedTag, anchoredTag, textFallback, other };

// An enumerator left out of this array could be written but never parsed back by
// queryCategoryFromName.
inline constexpr std::array<QueryCategory, 5> allQueryCategories = {
    QueryCategory::wholeTopic, QueryCategory::dedicatedTag, QueryCategory::anchoredTag,
    QueryCategory::textFallback, QueryCategory::other};

// The other case breaks to the shared return, so a value outside the listed enumerators also
// stores as "other".
inline QString queryCategoryName(QueryCategory c) {
    switch (c) {
    case QueryCategory::wholeTopic:
        return QStringLiteral("wholeTopic");
    case QueryCategory::dedicatedTag:
        return QStringLiteral("dedicatedTag");
    case QueryCategory::anchoredTag:
        return QStringLiteral("anchoredTag");
    case QueryCategory::textFallback:
        return QStringLiteral("textFallback");
    case QueryCategory::other:
        break;
    }
    return QStringLiteral("other");
}

// The comparison is case-sensitive: "WholeTopic" yields nothing.
inline std::optional<QueryCategory> queryCategoryFromName(const QString& name) {
    for (QueryCategory c : allQueryCategories)
        if (queryCategoryName(c) == name)
            return c;
    return std::nullopt;
}

inline QString queryCategoryHeading(QueryCategory c) {
    switch (c) {
    case QueryCategory::wholeTopic:
        return QStringLiteral("Whole-topic tags");
    case QueryCategory::dedicatedTag:
        return QStringLiteral("Topic tags");
    case QueryCategory::anchoredTag:
        return QStringLiteral("Subtopic tags");
    case QueryCategory::textFallback:
        return QStringLiteral("Text search");
    case QueryCategory::other:
        break;
    }
    return QStringLiteral("Other");
}

} // namespace quillon
