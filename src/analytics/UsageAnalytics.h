#pragma once

// Local usage counters in "usage_analytics.json" beside the user's other data,
// and the few figures the Settings screen derives from them. Nothing here ever
// leaves the machine.
//
// The desktop program and the command line may both count into the same
// file, so every change re-reads the file under a lock, applies itself and
// writes the whole record back atomically. A file that cannot be read is kept
// aside under a dated name before anything is written over it.

#include "engine/RunEngine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace quillon {

struct UsageInsights {
    qint64 totalLecturesProcessed = 0;
    qint64 totalCardsMatched = 0;
    qint64 currentMonthLectures = 0;
    double averageMonthlyLectures = 0;
    double averageCardsPerLecture = 0;
    QString mostUsedFeature;

    QJsonObject toJson() const;
};

class UsageAnalytics : public UsageRecorder {
public:
    struct FeatureUsage {
        qint64 uploadLectureCount = 0;
        qint64 customKeywordCount = 0;
        qint64 subdeckOrganizationCount = 0;
        qint64 undoCount = 0;
        qint64 yieldSuspendCount = 0;
        bool operator==(const FeatureUsage&) const = default;
    };

    struct MatchQualityStats {
        qint64 highConfidenceMatches = 0;
        qint64 mediumConfidenceMatches = 0;
        qint64 lowConfidenceMatches = 0;
        qint64 textSearchFallbacks = 0;
        bool operator==(const MatchQualityStats&) const = default;
    };

    struct AnalyticsData {
        std::optional<QDateTime> firstLaunchDate;
        qint64 totalLecturesProcessed = 0;
        qint64 totalCardsMatched = 0;
        qint64 totalCardsUnsuspended = 0;
        QMap<QString, qint64> monthlyLectureCounts;
        QMap<QString, qint64> monthlyApiCalls;
        FeatureUsage featureUsage;
        MatchQualityStats matchQualityStats;
        QDateTime lastUpdated;

        static AnalyticsData fresh(const QDateTime& now);
        // None when a required member is missing or of the wrong type.
        static std::optional<AnalyticsData> fromJson(const QByteArray& json);
        QByteArray toJson() const;
    };

    static inline const QString fileName = QStringLiteral("usage_analytics.json");

    // The store of the data folder dataDir; nothing is read until first use.
    explicit UsageAnalytics(QString dataDir, std::function<QDateTime()> clock = {});

    QString fileURL() const;

    void recordLecturesProcessed(int lectures, qint64 matched, qint64 newlyUnsuspended) override;
    void recordCustomKeywordRun(qint64 matched, qint64 newlyUnsuspended) override;
    void recordSubdeckOrganization() override;
    void recordUndo() override;
    void recordYieldSuspension() override;
    QString takeNotice() override;

    UsageInsights insights();
    const AnalyticsData& data();

    // Seconds since 1 January 2001 00:00:00 UTC, the file's date encoding.
    static double referenceSeconds(const QDateTime& time);
    static QDateTime fromReferenceSeconds(double seconds);

private:
    enum class FileState { missing, readable, damaged };
    struct FileRead {
        FileState state = FileState::missing;
        QByteArray bytes;
        AnalyticsData data;
    };

    FileRead readFile() const;
    void ensureLoaded();
    void change(const std::function<void(AnalyticsData&)>& apply);
    // Renames the damaged file out of the way; false when it is still there.
    bool keepDamagedFileAside();
    QString monthKey() const;

    QString dataDir_;
    std::function<QDateTime()> clock_;
    std::optional<AnalyticsData> data_;
    // The file as this store last read or wrote it: when it is still so, the
    // figures in memory (which may hold changes a failed save lost) stand.
    std::optional<QByteArray> lastSeen_;
    QString notice_;
};

} // namespace quillon
