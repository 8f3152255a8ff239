#pragma once

// The one central object of the program: settings, history, the Anki
// connection state, the status line, the single-run guard and every long
// operation (check, run, subdecks, undo, suspension by yield).
//
// All state lives on the thread that created the engine. Long operations are
// coroutines that suspend while AnkiConnect answers; they are either awaited
// directly (tests, the command line) or started into the engine's own task
// scope with the start* methods (screens), so that leaving a screen never
// cancels a run and destroying the engine destroys every suspended operation.

#include "anki/AnkiConnectClient.h"
#include "anki/AnkiDiagnostics.h"
#include "async/Task.h"
#include "async/TaskScope.h"
#include "concepts/ApiKeyStore.h"
#include "concepts/ConceptRecords.h"
#include "engine/EngineConfig.h"
#include "engine/MatchOutcome.h"
#include "engine/TagVersionScope.h"
#include "history/HistoryStore.h"
#include "history/RunRecord.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QFileSystemWatcher;
class QTimer;

namespace quillon {

class SettingsStore;
struct ParsedQueryMetadata;
struct LectureConcepts;
class ApiKeyStore;
class TagPreFilter;

enum class UndoMode { newlyUnsuspended, allMatched };
QString undoModeLabel(UndoMode mode);

enum class YieldSuspendTarget { lowYield, lowerYield };
QString yieldTargetLabel(YieldSuspendTarget target);

struct LectureScope {
    QString subject;
    QString objective;
    QString lectureTitle;
};

struct OrganizeResult {
    int subdecksChanged = 0;
    int cardsKept = 0;
    QString error; // empty when organizing went through
};

// Counters of usage analytics; the engine reports finished operations here.
class UsageRecorder {
public:
    virtual ~UsageRecorder() = default;
    virtual void recordCustomKeywordRun(qint64 matched, qint64 newlyUnsuspended) = 0;
    virtual void recordLecturesProcessed(int lectures, qint64 matched, qint64 newlyUnsuspended) = 0;
    virtual void recordSubdeckOrganization() = 0;
    virtual void recordUndo() = 0;
    virtual void recordYieldSuspension() = 0;
    // Something the user should hear about the counters themselves (a file
    // that had to be set aside), once; empty otherwise.
    virtual QString takeNotice() { return {}; }
};

class RunEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quillon::RunRecord> history READ history NOTIFY historyChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString saveWarning READ saveWarning NOTIFY saveWarningChanged)
    Q_PROPERTY(quillon::RunEngine::Connection ankiConnected READ ankiConnected WRITE setAnkiConnected NOTIFY
                   ankiConnectedChanged)
    Q_PROPERTY(QString acceptedTermsVersion READ acceptedTermsVersion WRITE setAcceptedTermsVersion NOTIFY
                   acceptedTermsVersionChanged)
    Q_PROPERTY(QString customKeywordsText READ customKeywordsText WRITE setCustomKeywordsText NOTIFY
                   customKeywordsTextChanged)
    Q_PROPERTY(bool preserveExistingSubdeckPlacement READ preserveExistingSubdeckPlacement WRITE
                   setPreserveExistingSubdeckPlacement NOTIFY preserveExistingSubdeckPlacementChanged)
    Q_PROPERTY(bool subdeckOrganizationEnabled READ subdeckOrganizationEnabled WRITE
                   setSubdeckOrganizationEnabled NOTIFY subdeckOrganizationEnabledChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)
    Q_PROPERTY(
        QString destinationDeck READ destinationDeck WRITE setDestinationDeck NOTIFY destinationDeckChanged)
    Q_PROPERTY(bool isUsingCustomTagSet READ isUsingCustomTagSet NOTIFY isUsingCustomTagSetChanged)
    Q_PROPERTY(int activeTagCount READ activeTagCount NOTIFY activeTagCountChanged)
    Q_PROPERTY(quillon::TagVersionScope tagVersionScope READ tagVersionScope WRITE setTagVersionScope NOTIFY
                   tagVersionScopeChanged)
    Q_PROPERTY(
        QStringList knownSubjects READ knownSubjects WRITE setKnownSubjects NOTIFY knownSubjectsChanged)
    Q_PROPERTY(QStringList knownObjectives READ knownObjectives WRITE setKnownObjectives NOTIFY
                   knownObjectivesChanged)
    Q_PROPERTY(QString conceptSource READ conceptSource WRITE setConceptSource NOTIFY conceptSourceChanged)
    Q_PROPERTY(QString conceptServiceURL READ conceptServiceURL WRITE setConceptServiceURL NOTIFY
                   conceptServiceURLChanged)
    Q_PROPERTY(QString slideTextDestination READ slideTextDestination NOTIFY slideTextDestinationChanged)

public:
    enum class Connection { unknown, connected, notConnected, notResponding };
    Q_ENUM(Connection)

    static inline const QString defaultDestinationDeck = QStringLiteral("Velmar Step Deck");
    static inline const QString customKeywordsSource = QStringLiteral("Custom keywords");
    // Ends the error of a changing request whose answer was lost on the way back.
    static inline const QString mayHaveAppliedNote =
        QStringLiteral(" -- Anki may have applied the change anyway.");
    static inline const QString lowYieldTagQuery =
        QStringLiteral("tag:#VM_Step1_v12::#Low/HighYield::5-LowYield");
    static inline const QString lowerYieldTagQuery =
        QStringLiteral("tag:#VM_Step1_v12::#Low/HighYield::4-LowerYield");

    // Settings keys.
    static inline const QString customKeywordsTextKey = QStringLiteral("Tessaro.customKeywordsText");
    static inline const QString subdeckOrganizationEnabledKey =
        QStringLiteral("Tessaro.subdeckOrganizationEnabled");
    static inline const QString preserveExistingSubdeckPlacementKey =
        QStringLiteral("Tessaro.preserveExistingSubdeckPlacement");
    static inline const QString acceptedTermsVersionKey = QStringLiteral("Tessaro.acceptedTermsVersion");
    static inline const QString hasCompletedOnboardingKey = QStringLiteral("Tessaro.hasCompletedOnboarding");
    static inline const QString destinationDeckKey = QStringLiteral("Tessaro.destinationDeck");
    static inline const QString knownSubjectsKey = QStringLiteral("Tessaro.knownSubjects");
    static inline const QString knownObjectivesKey = QStringLiteral("Tessaro.knownObjectives");
    static inline const QString tagVersionScopeKey = QStringLiteral("Tessaro.tagVersionScope");
    static inline const QString conceptSourceKey = QStringLiteral("Tessaro.conceptSource");
    static inline const QString conceptServiceURLKey = QStringLiteral("Tessaro.conceptServiceURL");

    // Where concepts come from: found on this computer (the default) or asked
    // of the language-model service the user configured.
    static inline const QString offlineConceptSource = QStringLiteral("offline");
    static inline const QString serviceConceptSource = QStringLiteral("service");

    // One selected slide deck of an upload.
    struct SlideDeckUpload {
        QString fileURL; // a local path
        QString lectureTitle;

        bool operator==(const SlideDeckUpload&) const = default;
    };

    explicit RunEngine(EngineConfig config = EngineConfig::production(), QObject* parent = nullptr);
    ~RunEngine() override;

    // --- observable state --------------------------------------------------
    // Empty until the file has been read (historyLoaded); see waitForHistory().
    const QList<RunRecord>& history() const { return history_; }
    bool isHistoryLoaded() const { return historyLoaded_; }
    bool isRunning() const { return isRunning_; }
    QString statusMessage() const { return statusMessage_; }
    // Why the history or a setting could not be saved; empty once a later
    // save went through. Stays on screen until then.
    QString saveWarning() const;
    QString historySaveError() const { return historySaveError_; }
    QString settingsSaveError() const { return settingsSaveError_; }
    // The copy a damaged history file was kept as before it was saved over.
    QString keptDamagedHistory() const { return keptDamagedHistory_; }
    Connection ankiConnected() const { return ankiConnected_; }
    // The last probe's reading in words; empty until the first probe answers.
    const AnkiDiagnosis& ankiDiagnosis() const { return ankiDiagnosis_; }
    QString acceptedTermsVersion() const { return acceptedTermsVersion_; }
    QString customKeywordsText() const { return customKeywordsText_; }
    bool preserveExistingSubdeckPlacement() const { return preserveExistingSubdeckPlacement_; }
    bool subdeckOrganizationEnabled() const { return subdeckOrganizationEnabled_; }
    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    QString destinationDeck() const { return destinationDeck_; }
    bool isUsingCustomTagSet() const { return isUsingCustomTagSet_; }
    int activeTagCount() const { return activeTagCount_; }
    // The pre-filter of the active tag list under the version scope; null when
    // no list could be read. Rebuilt whole, so a holder keeps a consistent one.
    std::shared_ptr<const TagPreFilter> tagPreFilter() const { return tagPreFilter_; }
    TagVersionScope tagVersionScope() const { return tagVersionScope_; }
    QStringList knownSubjects() const { return knownSubjects_; }
    QStringList knownObjectives() const { return knownObjectives_; }
    QString conceptSource() const { return conceptSource_; }
    QString conceptServiceURL() const { return conceptServiceURL_; }
    bool usesConceptService() const { return conceptSource_ == serviceConceptSource; }
    // One sentence saying where the slide text of an upload goes, for the
    // onboarding terms and the Upload screen.
    QString slideTextDestination() const;

    void setAnkiConnected(Connection state);
    // Stores a probe's reading and the connection state it implies.
    void setAnkiDiagnosis(AnkiDiagnosis diagnosis);
    void setAcceptedTermsVersion(const QString& value);
    void setCustomKeywordsText(const QString& value);
    void setPreserveExistingSubdeckPlacement(bool value);
    void setSubdeckOrganizationEnabled(bool value);
    void setHasCompletedOnboarding(bool value);
    void setDestinationDeck(const QString& value);
    void setTagVersionScope(TagVersionScope value);
    void setKnownSubjects(const QStringList& value);
    void setKnownObjectives(const QStringList& value);
    // Anything but "service" is stored as "offline".
    void setConceptSource(const QString& value);
    void setConceptServiceURL(const QString& value);

    void rememberSubject(const QString& subject);
    void rememberObjective(const QString& objective);

    // --- fixed members -----------------------------------------------------
    const EngineConfig& config() const { return config_; }
    QString dataDir() const { return config_.dataDir; }
    QString historyURL() const;
    QString resultsDirURL() const;
    QString conceptsDirURL() const;
    QString customTagsURL() const;
    AnkiConnectClient client() const { return client_; }

    // --- concept snapshots ---------------------------------------------------
    // One file per upload in the concepts folder, stamped with the engine's
    // clock and its current destination deck. A failed write is not reported:
    // the upload carries on without its snapshot.
    void saveConceptSnapshot(const QList<LectureConcepts>& lectures, const QString& subject,
                             const QString& objective) const;

    // --- lecture upload ------------------------------------------------------
    // Extracts every file's slide text (off this thread), finds the lectures'
    // concepts with the configured source, renders them into the searches
    // text under subject and objective lines and saves a concept snapshot.
    Task<void> uploadLectures(QList<SlideDeckUpload> files, QString subject, QString objective);
    void startUploadLectures(QList<SlideDeckUpload> files, QString subject, QString objective,
                             QObject* context = nullptr, std::function<void()> done = {});
    // The concepts of the last successful upload, in the order sent.
    const QList<LectureConcepts>& lastUploadConcepts() const { return lastUploadConcepts_; }

    // The concept service's key lives here, never in the settings.
    ApiKeyStore& apiKeyStore() { return *apiKeyStore_; }
    void setApiKeyStore(std::unique_ptr<ApiKeyStore> store) { apiKeyStore_ = std::move(store); }

    // --- connection monitor --------------------------------------------------
    void startAnkiConnectionMonitor(); // a second call while it runs does nothing
    bool isMonitorRunning() const;
    void stopAnkiConnectionMonitor();
    // One probe now (the status indicator's click); stores the answer.
    void probeAnkiNow();

    // --- check and run -------------------------------------------------------
    Task<MatchOutcome> dryRunCustomKeywords();
    Task<void> runCustomKeywords();
    Task<MatchOutcome> matchQueries(QStringList lines, bool dryRun);
    // Best effort, like every results file: one that cannot be written whole is
    // not written at all. Written and synced on a worker.
    Task<void> writeResultsFile(const MatchOutcome& outcome, QString source, QString fileName) const;

    // --- subdecks ------------------------------------------------------------
    QString subdeckPath(const QString& subject, const QString& objective, const QString& lectureTitle) const;
    Task<OrganizeResult> organizeSubdecks(QMap<QString, QSet<qint64>> groups, QString subject,
                                          QString objective, QSet<qint64> protectedCards);
    Task<void> recheckAndOrganize(QUuid recordId);

    // --- undo and yield ------------------------------------------------------
    Task<void> undoRun(QUuid recordId, UndoMode mode);
    Task<void> suspendByYield(YieldSuspendTarget target, std::optional<LectureScope> scope = std::nullopt);

    // --- tag source and deck cleanup -------------------------------------------
    Task<void> fetchTagsFromAnki();
    void resetToBuiltInTags();
    QStringList knownLectureTitles() const;
    Task<void> moveSubdeckCardsBack(QString name);
    void startFetchTags(QObject* context = nullptr, std::function<void()> done = {});
    void startMoveSubdeckCardsBack(QString name, QObject* context = nullptr, std::function<void()> done = {});
    static QString unreadableTagFileMessage();
    // A new pre-filter of the active tag list: the fetched file when it can be
    // read, else the built-in list, narrowed by the version scope; null when
    // neither can be read. fromFetchedFile tells which list it came from.
    std::shared_ptr<const TagPreFilter> makeTagPreFilter(bool* fromFetchedFile = nullptr) const;

    // --- history ---------------------------------------------------------------
    // Blocks until the history file has been read and taken in (the command
    // line, tests); the window waits for historyLoaded instead.
    void waitForHistory();
    void deleteRun(QUuid recordId);
    void clearHistory();
    // Blocks until every scheduled history change is on disk (or failed),
    // and takes in what the file now holds.
    void flushHistory();
    // Takes in the saves and re-reads finished so far; normally done by a
    // queued signal, and by flushHistory().
    void absorbHistoryOutcomes();

    // --- starting operations from screens ------------------------------------
    // The operation runs in the engine's scope; done (if given) runs when it
    // finishes, unless context is gone by then.
    void startCheck(QObject* context, std::function<void(MatchOutcome)> done);
    void startRun(QObject* context = nullptr, std::function<void()> done = {});
    void startUndo(QUuid recordId, UndoMode mode, QObject* context = nullptr,
                   std::function<void()> done = {});
    void startRecheckAndOrganize(QUuid recordId, QObject* context = nullptr, std::function<void()> done = {});
    void startSuspendByYield(YieldSuspendTarget target, std::optional<LectureScope> scope,
                             QObject* context = nullptr, std::function<void()> done = {});

    // The description of the error that ended the last long operation, or
    // empty when it ended without one (the command line's exit status).
    QString lastError() const { return lastError_; }
    // The id of the record the last run of this engine created.
    QUuid lastRecordedRunId() const { return lastRecordedRunId_; }

    // Usage analytics; not owned. Null records nothing.
    void setUsageRecorder(UsageRecorder* recorder) { usage_ = recorder; }

signals:
    // Before each search of a check or run is sent: done searches of total.
    void matchProgress(int done, int total);
    void historyChanged();
    // Once, when the file's records have been taken in.
    void historyLoaded();
    void isRunningChanged();
    void statusMessageChanged();
    void saveWarningChanged();
    void ankiConnectedChanged();
    void acceptedTermsVersionChanged();
    void customKeywordsTextChanged();
    void preserveExistingSubdeckPlacementChanged();
    void subdeckOrganizationEnabledChanged();
    void hasCompletedOnboardingChanged();
    void destinationDeckChanged();
    void isUsingCustomTagSetChanged();
    void activeTagCountChanged();
    void tagVersionScopeChanged();
    void knownSubjectsChanged();
    void knownObjectivesChanged();
    void conceptSourceChanged();
    void conceptServiceURLChanged();
    void slideTextDestinationChanged();

private:
    class RunGuard;
    friend class RunGuard;

    void setIsRunning(bool value);
    void setStatusMessage(const QString& value);
    // Reports an error that ends the current operation.
    void failWith(const QString& description);
    // Applies the change to history at once and saves it to the file as it
    // is then, under its lock; another program's changes are kept.
    void changeHistory(HistoryChange change);
    void setHistorySaveError(const QString& error);
    void noteSettingsWrite(const QString& error);
    void watchHistoryFile();
    void rebuildActiveTagSet();
    struct ActiveTagSource {
        std::shared_ptr<const TagPreFilter> preFilter;
        bool fromFetchedFile = false;
    };
    // Reads only the files it is given, so it may run on a worker thread.
    static ActiveTagSource loadTagSource(QString fetchedFile, QString builtInFile, TagVersionScope scope);
    // What loadTagSource gives once these tags are saved as the fetched file.
    static ActiveTagSource fetchedTagSource(const QStringList& tags, TagVersionScope scope);
    void installTagSource(ActiveTagSource source);
    void setIsUsingCustomTagSet(bool value);
    void setActiveTagCount(int value);
    // Adds what the usage counters have to say to the status line just set.
    void reportUsageNotice();
    void remember(QStringList& list, const QString& key, const QString& value, void (RunEngine::*changed)());
    QString timestampForFileName() const;
    RunRecord* findRecord(const QUuid& id);
    // Resumes once the history has been loaded; at once when it has.
    class HistoryReady;
    HistoryReady historyReady();

    // Cards of every search line of one lecture, shared by the run's subdeck
    // step and re-check.
    static QMap<QString, QSet<qint64>> lectureGroups(const QHash<QString, QString>& lectureOfLine,
                                                     const QHash<QString, IdList>& cardsOfLine);
    Task<IdList> cardsToKeep(IdList lectureCards, QString target, QSet<qint64> protectedCards);
    Task<void> monitorLoop();

    EngineConfig config_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<QNetworkAccessManager> network_;
    AnkiConnectClient client_;
    std::unique_ptr<HistoryWriter> historyWriter_;
    UsageRecorder* usage_ = nullptr;
    struct UnsavedChange {
        quint64 number;
        HistoryChange change;
    };
    // Changes not yet known to be in the file, re-applied to every fresh read.
    QList<UnsavedChange> unsavedChanges_;
    QString historySaveError_;
    QString settingsSaveError_;
    QString keptDamagedHistory_;
    QFileSystemWatcher* historyWatcher_ = nullptr;
    QTimer* historyRefresh_ = nullptr;
    QTimer* historyRetry_ = nullptr;

    QList<RunRecord> history_;
    bool historyLoaded_ = false;
    bool isRunning_ = false;
    QString statusMessage_ = QStringLiteral("Idle");
    QString lastError_;
    QUuid lastRecordedRunId_;
    Connection ankiConnected_ = Connection::unknown;
    AnkiDiagnosis ankiDiagnosis_;
    QString acceptedTermsVersion_;
    QString customKeywordsText_;
    bool preserveExistingSubdeckPlacement_ = true;
    bool subdeckOrganizationEnabled_ = false;
    bool hasCompletedOnboarding_ = false;
    QString destinationDeck_ = defaultDestinationDeck;
    bool isUsingCustomTagSet_ = false;
    int activeTagCount_ = 0;
    std::shared_ptr<const TagPreFilter> tagPreFilter_;
    TagVersionScope tagVersionScope_ = TagVersionScope::all;
    QStringList knownSubjects_;
    QStringList knownObjectives_;
    QString conceptSource_ = offlineConceptSource;
    QString conceptServiceURL_;
    std::unique_ptr<ApiKeyStore> apiKeyStore_;
    QList<LectureConcepts> lastUploadConcepts_;

    std::optional<TaskScope::TaskId> monitorTask_;
    // Declared last: destroyed first, so no suspended operation outlives the state above.
    std::unique_ptr<TaskScope> scope_;
};

} // namespace quillon

Q_DECLARE_METATYPE(quillon::TagVersionScope)
