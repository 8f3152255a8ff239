/*
 * Keeps cumulative usage figures in a JSON file in the data directory: totals of lectures and
 * cards, per-month lecture and call counts, feature counters and match-quality counters, with
 * dates stored as seconds from 2001-01-01 UTC. The figures are loaded lazily on first use and then
 * held in memory. Every record call goes through change(), which takes a lock file, re-reads the
 * file to adopt counts another process wrote, applies its update and saves atomically. A file that
 * cannot be parsed is renamed aside under a timestamped name and a notice is left for
 * takeNotice(). insights() derives averages and the most-used feature from the loaded figures.
 */
#include "analytics/UsageAnalytics.h"

#include "storage/SharedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QTimeZone>

#include <cmath>

namespace quillon {

namespace {

// Epoch of every stored date. Stored values are seconds relative to it, so negative values mean
// earlier times.
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// Accepts only finite, whole JSON numbers: 3 and 3.0 pass, while 3.5, strings, null and a missing
// value fail, leaving out unchanged.
bool readInteger(const QJsonValue& v, qint64& out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d)
        return false;
    out = v.toInteger(qint64(d));
    return true;
}

// A missing key reads as an undefined value and fails, so every counter key the parser asks for is
// required.
bool readInteger(const QJsonObject& object, const char* key, qint64& out) {
    return readInteger(object.value(QLatin1String(key)), out);
}

// Unlike counters, dates may carry fractional seconds.
bool readDate(const QJsonObject& object, const char* key, QDateTime& out) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return false;
    out = UsageAnalytics::fromReferenceSeconds(v.toDouble());
    return true;
}

// Fails on a value that is not a whole number. Entries read before it stay in out, but fromJson
// then discards the whole record.
bool readMonthMap(const QJsonObject& object, const char* key, QMap<QString, qint64>& out) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isObject())
        return false;
    const QJsonObject map = v.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        qint64 n = 0;
        if (!readInteger(it.value(), n))
            return false;
        out.insert(it.key(), n);
    }
    return true;
}

QJsonObject monthMapJson(const QMap<QString, qint64>& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QString lockPath(const QString& file) {
    return file + QStringLiteral(".lock");
}

} // namespace

// Every figure is written as a JSON number under its field's own name.
QJsonObject UsageInsights::toJson() const {
    return QJsonObject{{QStringLiteral("totalLecturesProcessed"), totalLecturesProcessed},
                       {QStringLiteral("totalCardsMatched"), totalCardsMatched},
                       {QStringLiteral("currentMonthLectures"), currentMonthLectures},
                       {QStringLiteral("averageMonthlyLectures"), averageMonthlyLectures},
                       {QStringLiteral("averageCardsPerLecture"), averageCardsPerLecture},
                       {QStringLiteral("mostUsedFeature"), mostUsedFeature}};
}

// Takes milliseconds and then divides: 2001-01-01 00:01:00.500 UTC gives 60.5.
double UsageAnalytics::referenceSeconds(const QDateTime& time) {
    return double(referenceDate().msecsTo(time)) / 1000.0;
}

// Rounds to the nearest millisecond, so a value written by referenceSeconds reads back to the same
// millisecond, and converts the result to local time.
QDateTime UsageAnalytics::fromReferenceSeconds(double seconds) {
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0))).toLocalTime();
}

// Both dates start at the given moment.
UsageAnalytics::AnalyticsData UsageAnalytics::AnalyticsData::fresh(const QDateTime& now) {
    AnalyticsData d;
    d.firstLaunchDate = now;
    d.lastUpdated = now;
    return d;
}

// firstLaunchDate is optional but must be a valid date when present; every other key is required,
// and the && chain stops at the first failure. The two nested groups are checked to be objects
// within the chain, because toObject on anything else yields an empty object.
std::optional<UsageAnalytics::AnalyticsData> UsageAnalytics::AnalyticsData::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    AnalyticsData d;
    if (o.contains(QLatin1String("firstLaunchDate"))) {
        QDateTime first;
        if (!readDate(o, "firstLaunchDate", first))
            return std::nullopt;
        d.firstLaunchDate = first;
    }
    const QJsonObject features = o.value(QLatin1String("featureUsage")).toObject();
    const QJsonObject quality = o.value(QLatin1String("matchQualityStats")).toObject();
    FeatureUsage& f = d.featureUsage;
    MatchQualityStats& q = d.matchQualityStats;
    const bool ok = readInteger(o, "totalLecturesProcessed", d.totalLecturesProcessed) &&
                    readInteger(o, "totalCardsMatched", d.totalCardsMatched) &&
                    readInteger(o, "totalCardsUnsuspended", d.totalCardsUnsuspended) &&
                    readMonthMap(o, "monthlyLectureCounts", d.monthlyLectureCounts) &&
                    readMonthMap(o, "monthlyApiCalls", d.monthlyApiCalls) &&
                    o.value(QLatin1String("featureUsage")).isObject() &&
                    readInteger(features, "uploadLectureCount", f.uploadLectureCount) &&
                    readInteger(features, "customKeywordCount", f.customKeywordCount) &&
                    readInteger(features, "subdeckOrganizationCount", f.subdeckOrganizationCount) &&
                    readInteger(features, "undoCount", f.undoCount) &&
                    readInteger(features, "yieldSuspendCount", f.yieldSuspendCount) &&
                    o.value(QLatin1String("matchQualityStats")).isObject() &&
                    readInteger(quality, "highConfidenceMatches", q.highConfidenceMatches) &&
                    readInteger(quality, "mediumConfidenceMatches", q.mediumConfidenceMatches) &&
                    readInteger(quality, "lowConfidenceMatches", q.lowConfidenceMatches) &&
                    readInteger(quality, "textSearchFallbacks", q.textSearchFallbacks) &&
                    readDate(o, "lastUpdated", d.lastUpdated);
    if (!ok)
        return std::nullopt;
    return d;
}

// firstLaunchDate is left out when unset, matching its optional reading in fromJson.
QByteArray UsageAnalytics::AnalyticsData::toJson() const {
    QJsonObject o;
    if (firstLaunchDate)
        o.insert(QStringLiteral("firstLaunchDate"), referenceSeconds(*firstLaunchDate));
    o.insert(QStringLiteral("totalLecturesProcessed"), totalLecturesProcessed);
    o.insert(QStringLiteral("totalCardsMatched"), totalCardsMatched);
    o.insert(QStringLiteral("totalCardsUnsuspended"), totalCardsUnsuspended);
    o.insert(QStringLiteral("monthlyLectureCounts"), monthMapJson(monthlyLectureCounts));
    o.insert(QStringLiteral("monthlyApiCalls"), monthMapJson(monthlyApiCalls));
    o.insert(QStringLiteral("featureUsage"),
             QJsonObject{{QStringLiteral("uploadLectureCount"), featureUsage.uploadLectureCount},
                         {QStringLiteral("customKeywordCount"), featureUsage.customKeywordCount},
                         {QStringLiteral("subdeckOrganizationCount"), featureUsage.subdeckOrganizationCount},
                         {QStringLiteral("undoCount"), featureUsage.undoCount},
                         {QStringLiteral("yieldSuspendCount"), featureUsage.yieldSuspendCount}});
    o.insert(
        QStringLiteral("matchQualityStats"),
        QJsonObject{{QStringLiteral("highConfidenceMatches"), matchQualityStats.highConfidenceMatches},
                    {QStringLiteral("mediumConfidenceMatches"), matchQualityStats.mediumConfidenceMatches},
                    {QStringLiteral("lowConfidenceMatches"), matchQualityStats.lowConfidenceMatches},
                    {QStringLiteral("textSearchFallbacks"), matchQualityStats.textSearchFallbacks}});
    o.insert(QStringLiteral("lastUpdated"), referenceSeconds(lastUpdated));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A null clock is replaced by the current local time.
UsageAnalytics::UsageAnalytics(QString dataDir, std::function<QDateTime()> clock)
    : dataDir_(std::move(dataDir))
    , clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }) {}

QString UsageAnalytics::fileURL() const {
    return dataDir_ + QLatin1Char('/') + fileName;
}

// A missing file returns the default FileRead untouched. An existing file counts as damaged until
// it opens and parses, so an unreadable file also ends up damaged. The raw bytes are kept so that
// change() can compare them with what it last saw.
UsageAnalytics::FileRead UsageAnalytics::readFile() const {
    FileRead read;
    QFile file(fileURL());
    if (!file.exists())
        return read;
    read.state = FileState::damaged;
    if (!file.open(QIODevice::ReadOnly))
        return read;
    read.bytes = file.readAll();
    if (std::optional<AnalyticsData> data = AnalyticsData::fromJson(read.bytes)) {
        read.state = FileState::readable;
        read.data = std::move(*data);
    }
    return read;
}

// Runs only once: data_ is set afterwards even from a missing or damaged file. lastSeen_ is set
// only from a readable file.
void UsageAnalytics::ensureLoaded() {
    if (data_)
        return;
    QDir().mkpath(dataDir_);
    FileRead read = readFile();
    if (read.state == FileState::readable) {
        lastSeen_ = read.bytes;
        data_ = std::move(read.data);
    } else {
        data_ = AnalyticsData::fresh(clock_());
    }
}

// Names the copy "usage_analytics.damaged-" plus a timestamp, appending -2, -3 and so on while the
// name is taken. If the rename fails, no notice is set and false is returned, so change() does not
// write over the damaged file.
bool UsageAnalytics::keepDamagedFileAside() {
    const QString stamp = clock_().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QStringLiteral("usage_analytics.damaged-") + stamp;
    QString name = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(dataDir_ + QLatin1Char('/') + name); ++n)
        name = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json");
    if (!QFile::rename(fileURL(), dataDir_ + QLatin1Char('/') + name))
        return false;
    notice_ = QStringLiteral("The usage figures file could not be read; it was kept as ") + name +
              QStringLiteral(" and the figures start again from zero.");
    return true;
}

// Waits up to 2 s for the lock and treats a lock older than 10 s as stale, but goes on counting in
// memory even without it.
void UsageAnalytics::change(const std::function<void(AnalyticsData&)>& apply) {
    ensureLoaded();
    QLockFile lock(lockPath(fileURL()));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(2000);

    // Another process may have counted since this one last looked.
    FileRead read = readFile();
    bool writable = true;
    // Bytes that differ from the last ones seen mean another process wrote; its figures replace
    // the in-memory ones before this change applies. A missing file keeps the in-memory figures,
    // and the save below creates it.
    if (read.state == FileState::readable && read.bytes != lastSeen_)
        data_ = std::move(read.data);
    else if (read.state == FileState::damaged)
        writable = keepDamagedFileAside();

    apply(*data_);
    data_->lastUpdated = clock_();
    // Without the lock another writer may be mid-save; the in-memory figures
    // stay right and the next change writes them.
    if (!writable || !locked)
        return;
    // The code treats an empty result from saveAtomically as success. lastSeen_ moves only then,
    // so a failed save makes the next change adopt whatever the file holds.
    const QByteArray json = data_->toJson();
    if (storage::saveAtomically(fileURL(), json).isEmpty())
        lastSeen_ = json;
}

// Month keys such as "2025-09" come from the clock in its own time zone.
QString UsageAnalytics::monthKey() const {
    return clock_().toString(QStringLiteral("yyyy-MM"));
}

// One call counts as one upload and one call of the month, whatever the number of lectures.
void UsageAnalytics::recordLecturesProcessed(int lectures, qint64 matched, qint64 newlyUnsuspended) {
    const QString month = monthKey();
    change([&](AnalyticsData& d) {
        d.totalLecturesProcessed += lectures;
        d.totalCardsMatched += matched;
        d.totalCardsUnsuspended += newlyUnsuspended;
        d.featureUsage.uploadLectureCount += 1;
        d.monthlyLectureCounts[month] += lectures;
        d.monthlyApiCalls[month] += 1;
    });
}

// Adds cards without lectures, so averageCardsPerLecture in insights() also counts cards from
// custom keyword runs.
void UsageAnalytics::recordCustomKeywordRun(qint64 matched, qint64 newlyUnsuspended) {
    const QString month = monthKey();
    change([&](AnalyticsData& d) {
        d.totalCardsMatched += matched;
        d.totalCardsUnsuspended += newlyUnsuspended;
        d.featureUsage.customKeywordCount += 1;
        d.monthlyApiCalls[month] += 1;
    });
}

void UsageAnalytics::recordSubdeckOrganization() {
    change([](AnalyticsData& d) { d.featureUsage.subdeckOrganizationCount += 1; });
}

void UsageAnalytics::recordUndo() {
    change([](AnalyticsData& d) { d.featureUsage.undoCount += 1; });
}

void UsageAnalytics::recordYieldSuspension() {
    change([](AnalyticsData& d) { d.featureUsage.yieldSuspendCount += 1; });
}

// The notice is returned once and then cleared.
QString UsageAnalytics::takeNotice() {
    return std::exchange(notice_, QString());
}

const UsageAnalytics::AnalyticsData& UsageAnalytics::data() {
    ensureLoaded();
    return *data_;
}

// The monthly average covers only months with an entry: {"2025-08": 4, "2025-09": 2} gives 3.0.
// The cards-per-lecture average keeps its default when no lecture was processed.
UsageInsights UsageAnalytics::insights() {
    ensureLoaded();
    const AnalyticsData& d = *data_;
    UsageInsights in;
    in.totalLecturesProcessed = d.totalLecturesProcessed;
    in.totalCardsMatched = d.totalCardsMatched;
    in.currentMonthLectures = d.monthlyLectureCounts.value(monthKey(), 0);
    if (!d.monthlyLectureCounts.isEmpty()) {
        qint64 sum = 0;
        for (qint64 n : d.monthlyLectureCounts)
            sum += n;
        in.averageMonthlyLectures = double(sum) / double(d.monthlyLectureCounts.size());
    }
    if (d.totalLecturesProcessed > 0)
        in.averageCardsPerLecture = double(d.totalCardsMatched) / double(d.totalLecturesProcessed);

    // Because the comparison is strict, a tie goes to the earlier entry, so all counters at zero
    // give "Upload Lecture".
    const std::pair<const char*, qint64> counters[] = {
        {"Upload Lecture", d.featureUsage.uploadLectureCount},
        {"Custom Keywords", d.featureUsage.customKeywordCount},
        {"Subdeck Organization", d.featureUsage.subdeckOrganizationCount},
        {"Undo", d.featureUsage.undoCount},
        {"Yield Suspend", d.featureUsage.yieldSuspendCount},
    };
    const auto* best = &counters[0];
    for (const auto& c : counters)
        if (c.second > best->second)
            best = &c;
    in.mostUsedFeature = QString::fromLatin1(best->first);
    return in;
}

} // namespace quillon
