/*
 * Converts one keyword row to and from a QJsonObject; reading goes through the same
 * decodeKeywordResult rules as the history file, using QJsonReader.
 */
#include "history/KeywordResult.h"

#include "history/RecordDecoding.h"

namespace quillon {

QJsonObject KeywordResult::toJson() const {
    return QJsonObject{{QStringLiteral("keyword"), keyword},
                       {QStringLiteral("matchedCount"), matchedCount},
                       {QStringLiteral("lectureTitle"), lectureTitle},
                       {QStringLiteral("category"), queryCategoryName(category)}};
}

std::optional<KeywordResult> KeywordResult::fromJson(const QJsonObject& json) {
    detail::QJsonReader reader;
    QJsonValue value(json);
    return detail::decodeKeywordResult(reader, value);
}

} // namespace quillon
