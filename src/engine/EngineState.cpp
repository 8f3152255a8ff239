// The engine's state: start-up, settings, history, the connection monitor and
// the starters that screens use.

#include "engine/RunEngine.h"

#include "async/Awaiters.h"
#include "concepts/ConceptRecords.h"
#include "engine/RunGuard.h"
#include "engine/SettingsStore.h"
#include "history/HistoryStore.h"
#include "tags/TagPreFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QNetworkAccessManager>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace quillon {

// Any mode other than newlyUnsuspended reads as "all matched".
QString undoModeLabel(UndoMode mode) {
    return mode == UndoMode::newlyUnsuspended ? QStringLiteral("newly unsuspended")
                                              : QStringLiteral("all matched");
}

// Any target other than lowYield reads as "relatively low-yield".
QString yieldTargetLabel(YieldSuspendTarget target) {
    return target == YieldSuspendTarget::lowYield ? QStringLiteral("low-yield")
                                                  : QStringLiteral("relatively low-yield");
}

namespace {

// Fills in only what the caller left empty, so a test config that sets some fields still gets a
// data folder, a settings file and a clock; fields that are set are kept as given.
EngineConfig completed(EngineConfig config) {
    if (config.dataDir.isEmpty())
        config.dataDir = EngineConfig::defaultDataDir();
    if (config.settingsFile.isEmpty())
        config.settingsFile = EngineConfig::defaultSettingsFile();
    if (!config.clock)
        config.clock = [] {
            return QDateTime::currentDateTime();
        };
    return config;
}

} // namespace

// client_ reads config_ (the completed copy) and network_.get(), so it relies on both being
// initialized before it.
RunEngine::RunEngine(EngineConfig config, QObject* parent)
    : QObject(parent)
    , config_(completed(std::move(config)))
    , network_(std::make_unique<QNetworkAccessManager>())
    , client_(network_.get(), config_.ankiEndpoint, config_.ankiTimeout)
    , scope_(std::make_unique<TaskScope>()) {
    // Folder creation failures are ignored here; the writes that need them
    // then fail quietly on their own.
    QDir().mkpath(config_.dataDir);
    // Folders for the results files and the concept snapshots, both under dataDir.
    QDir().mkpath(resultsDirURL());
    QDir().mkpath(conceptsDirURL());

    settings_ = std::make_unique<SettingsStore>(config_.settingsFile);
    // Every later settings write reports through noteSettingsWrite, which keeps the save warning
    // current.
    settings_->setWriteObserver([this](const QString& error) { noteSettingsWrite(error); });
    customKeywordsText_ = settings_->readText(customKeywordsTextKey, QString());
    subdeckOrganizationEnabled_ = settings_->readBool(subdeckOrganizationEnabledKey, false);
    preserveExistingSubdeckPlacement_ = settings_->readBool(preserveExistingSubdeckPlacementKey, true);
    acceptedTermsVersion_ = settings_->readText(acceptedTermsVersionKey, QString());
    hasCompletedOnboarding_ = settings_->readBool(hasCompletedOnboardingKey, false);
    destinationDeck_ = settings_->readText(destinationDeckKey, defaultDestinationDeck);
    knownSubjects_ = settings_->readList(knownSubjectsKey);
    knownObjectives_ = settings_->readList(knownObjectivesKey);
    // Any stored value other than the service source, including a missing one, falls back to the
    // offline source.
    conceptSource_ = settings_->readText(conceptSourceKey, offlineConceptSource) == serviceConceptSource
                         ? serviceConceptSource
                         : offlineConceptSource;
    conceptServiceURL_ = settings_->readText(conceptServiceURLKey, QString());
    apiKeyStore_ = makeSystemApiKeyStore();
    tagVersionScope_ = tagVersionScopeFromRawValue(settings_->readText(tagVersionScopeKey, QString()));

    // A long history must not hold up the first paint: it is read on the
    // writer's thread, and operations that need it await historyReady().
    historyWriter_ = std::make_unique<HistoryWriter>(historyURL());
    // Queued, so outcomes produced on the writer's thread are absorbed on the engine's own thread.
    connect(historyWriter_.get(), &HistoryWriter::outcomesReady, this, &RunEngine::absorbHistoryOutcomes,
            Qt::QueuedConnection);
    historyWriter_->scheduleLoad();
    watchHistoryFile();

    // The tag filter is loaded synchronously during construction, from the fetched file if
    // present, otherwise the built-in list.
    rebuildActiveTagSet();
}

RunEngine::~RunEngine() {
    // Suspended operations are destroyed first; their guards must not wake
    // observers of an engine that is going away.
    blockSignals(true);
    // The history writer is flushed only after the scope is gone, when no operation is left to
    // schedule another change.
    scope_.reset();
    if (historyWriter_)
        historyWriter_->flush();
}

QString RunEngine::historyURL() const {
    return config_.dataDir + QStringLiteral("/history.json");
}
QString RunEngine::resultsDirURL() const {
    return config_.dataDir + QStringLiteral("/Results");
}
QString RunEngine::conceptsDirURL() const {
    return config_.dataDir + QStringLiteral("/Concepts");
}

void RunEngine::saveConceptSnapshot(const QList<LectureConcepts>& lectures, const QString& subject,
                                    const QString& objective) const {
    // The clock is read once, so createdAt and the local time used for the snapshot's file agree.
    const QDateTime now = config_.clock();
    ConceptSnapshot snapshot;
    snapshot.createdAt = now;
    snapshot.destinationDeck = destinationDeck_;
    snapshot.subject = subject;
    snapshot.objective = objective;
    snapshot.lectures = lectures;
    writeConceptSnapshot(conceptsDirURL(), snapshot, now.toLocalTime());
}
QString RunEngine::customTagsURL() const {
    return config_.dataDir + QStringLiteral("/custom_tags.txt");
}

// --- setters -----------------------------------------------------------------

void RunEngine::setIsRunning(bool value) {
    // Only a real change emits, unlike setStatusMessage, which emits on every call.
    if (isRunning_ == value)
        return;
    isRunning_ = value;
    emit isRunningChanged();
}

void RunEngine::setStatusMessage(const QString& value) {
    statusMessage_ = value;
    emit statusMessageChanged();
}

// A failure sets both lastError_ and the status line to the same text.
void RunEngine::failWith(const QString& description) {
    lastError_ = description;
    setStatusMessage(description);
}

void RunEngine::setAnkiConnected(Connection state) {
    if (ankiConnected_ == state)
        return;
    ankiConnected_ = state;
    emit ankiConnectedChanged();
}

// ok maps to connected, notAnswering to notResponding, and anything else to notConnected. When the
// state is unchanged but the diagnosis text differs, the same signal still fires so the shown text
// refreshes.
void RunEngine::setAnkiDiagnosis(AnkiDiagnosis diagnosis) {
    const bool textChanged = diagnosis.text() != ankiDiagnosis_.text();
    const Connection state = diagnosis.isOk()                                      ? Connection::connected
                             : diagnosis.kind == AnkiDiagnosis::Kind::notAnswering ? Connection::notResponding
                                                                                   : Connection::notConnected;
    ankiDiagnosis_ = std::move(diagnosis);
    if (state != ankiConnected_)
        setAnkiConnected(state);
    else if (textChanged)
        emit ankiConnectedChanged();
}

void RunEngine::setAcceptedTermsVersion(const QString& value) {
    acceptedTermsVersion_ = value;
    settings_->writeText(acceptedTermsVersionKey, value);
    emit acceptedTermsVersionChanged();
}

void RunEngine::setCustomKeywordsText(const QString& value) {
    // Setting the same text writes nothing and emits nothing.
    if (customKeywordsText_ == value)
        return;
    customKeywordsText_ = value;
    settings_->writeText(customKeywordsTextKey, value);
    emit customKeywordsTextChanged();
}

void RunEngine::setPreserveExistingSubdeckPlacement(bool value) {
    preserveExistingSubdeckPlacement_ = value;
    settings_->writeBool(preserveExistingSubdeckPlacementKey, value);
    emit preserveExistingSubdeckPlacementChanged();
}

void RunEngine::setSubdeckOrganizationEnabled(bool value) {
    subdeckOrganizationEnabled_ = value;
    settings_->writeBool(subdeckOrganizationEnabledKey, value);
    emit subdeckOrganizationEnabledChanged();
}

void RunEngine::setHasCompletedOnboarding(bool value) {
    hasCompletedOnboarding_ = value;
    settings_->writeBool(hasCompletedOnboardingKey, value);
    emit hasCompletedOnboardingChanged();
}

void RunEngine::setDestinationDeck(const QString& value) {
    // Stored as written unless nothing but white space is left, which would
    // make every search and subdeck name point at no deck at all.
    destinationDeck_ = value.trimmed().isEmpty() ? defaultDestinationDeck : value;
    settings_->writeText(destinationDeckKey, destinationDeck_);
    emit destinationDeckChanged();
}

// The filter is trimmed to the scope, so changing the scope rebuilds it at once.
void RunEngine::setTagVersionScope(TagVersionScope value) {
    tagVersionScope_ = value;
    settings_->writeText(tagVersionScopeKey, tagVersionScopeRawValue(value));
    emit tagVersionScopeChanged();
    rebuildActiveTagSet();
}

void RunEngine::setKnownSubjects(const QStringList& value) {
    knownSubjects_ = value;
    settings_->writeList(knownSubjectsKey, value);
    emit knownSubjectsChanged();
}

void RunEngine::setKnownObjectives(const QStringList& value) {
    knownObjectives_ = value;
    settings_->writeList(knownObjectivesKey, value);
    emit knownObjectivesChanged();
}

// Adds a trimmed, non-empty value that the list does not already hold; the duplicate check is
// case-sensitive. The list is then kept sorted: adding "bio" to ["Chem"] gives ["Chem", "bio"].
void RunEngine::remember(QStringList& list, const QString& key, const QString& value,
                         void (RunEngine::*changed)()) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || list.contains(trimmed))
        return;
    list.append(trimmed);
    settings_->writeList(key, list);
    // Code-point order, not locale order: capitals before small letters.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a < b; });
    settings_->writeList(key, list);
    emit(this->*changed)();
}

void RunEngine::rememberSubject(const QString& subject) {
    remember(knownSubjects_, knownSubjectsKey, subject, &RunEngine::knownSubjectsChanged);
}

void RunEngine::rememberObjective(const QString& objective) {
    remember(knownObjectives_, knownObjectivesKey, objective, &RunEngine::knownObjectivesChanged);
}

void RunEngine::rebuildActiveTagSet() {
    installTagSource(loadTagSource(customTagsURL(), config_.builtInTagsFile, tagVersionScope_));
}

void RunEngine::installTagSource(ActiveTagSource source) {
    // A fetched file that exists but cannot be read must not pass for the
    // user's own tags: the built-in list stands in, and the user is told.
    tagPreFilter_ = std::move(source.preFilter);
    setIsUsingCustomTagSet(source.fromFetchedFile);
    // With no filter loaded at all, the count is 0.
    setActiveTagCount(tagPreFilter_ ? int(tagPreFilter_->size()) : 0);
    if (!source.fromFetchedFile && QFile::exists(customTagsURL()))
        setStatusMessage(unreadableTagFileMessage());
}

namespace {

// Scope all keeps the loaded filter as it is. Any other scope builds a new filter from the tags
// that filterTagsByVersionScope keeps.
std::shared_ptr<const TagPreFilter> inScope(TagPreFilter loaded, TagVersionScope scope) {
    if (scope != TagVersionScope::all)
        loaded = TagPreFilter(filterTagsByVersionScope(loaded.allTags(), scope));
    return std::make_shared<const TagPreFilter>(std::move(loaded));
}

} // namespace

// Prefers the fetched file, and fromFetchedFile is true only when that file both exists and loads.
// Otherwise the built-in file is tried; with neither loaded, preFilter stays null.
RunEngine::ActiveTagSource RunEngine::loadTagSource(QString fetchedFile, QString builtInFile,
                                                    TagVersionScope scope) {
    ActiveTagSource source;
    std::optional<TagPreFilter> loaded;
    if (QFile::exists(fetchedFile))
        loaded = TagPreFilter::loadTagFile(fetchedFile);
    source.fromFetchedFile = loaded.has_value();
    if (!loaded && !builtInFile.isEmpty())
        loaded = TagPreFilter::loadTagFile(builtInFile);
    if (loaded)
        source.preFilter = inScope(std::move(*loaded), scope);
    return source;
}

// Built from tags held in memory and marked as fetched, matching what loadTagSource returns once
// those tags are saved.
RunEngine::ActiveTagSource RunEngine::fetchedTagSource(const QStringList& tags, TagVersionScope scope) {
    // Read as the saved file will be read back: one tag per line, trimmed.
    ActiveTagSource source;
    source.fromFetchedFile = true;
    source.preFilter = inScope(TagPreFilter(TagPreFilter::parseTagList(tags.join(QLatin1Char('\n')))), scope);
    return source;
}

// Reads the files afresh on each call instead of returning tagPreFilter_. fromFetchedFile is an
// optional out-parameter.
std::shared_ptr<const TagPreFilter> RunEngine::makeTagPreFilter(bool* fromFetchedFile) const {
    ActiveTagSource source = loadTagSource(customTagsURL(), config_.builtInTagsFile, tagVersionScope_);
    if (fromFetchedFile)
        *fromFetchedFile = source.fromFetchedFile;
    return source.preFilter;
}

void RunEngine::reportUsageNotice() {
    const QString notice = usage_ ? usage_->takeNotice() : QString();
    if (notice.isEmpty())
        return;
    // A status line ending in "." or ")" gets a space before the notice; any other line gets ". ".
    // For example, "3 card(s) matched" becomes "3 card(s) matched. <notice>".
    const bool ended = statusMessage_.endsWith(QLatin1Char('.')) || statusMessage_.endsWith(QLatin1Char(')'));
    setStatusMessage(statusMessage_ + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + notice);
}

// --- history -------------------------------------------------------------------

void RunEngine::changeHistory(HistoryChange change) {
    // The change is applied in memory first so screens update at once. It is kept with its writer
    // number until a save reaches that number.
    change.applyTo(history_);
    emit historyChanged();
    const quint64 number = historyWriter_->schedule(change);
    unsavedChanges_.append(UnsavedChange{number, std::move(change)});
}

// For each outcome: note any damaged copy, record a save error and go no further, and clear the
// error after a save. Then rebase: changes numbered up to savedThrough are dropped, and the rest
// are replayed on the writer's history so that unsaved edits survive a reload. For example, with
// changes 4 and 5 pending and savedThrough 4, only 5 is replayed.
void RunEngine::absorbHistoryOutcomes() {
    for (HistoryWriter::Outcome& outcome : historyWriter_->takeOutcomes()) {
        if (!outcome.keptAside.isEmpty()) {
            keptDamagedHistory_ = outcome.keptAside;
            setStatusMessage(QStringLiteral("history.json was damaged; a copy was kept as ") +
                             QFileInfo(outcome.keptAside).fileName() +
                             QStringLiteral(" before saving over it."));
        }
        if (!outcome.error.isEmpty()) {
            setHistorySaveError(outcome.error);
            continue;
        }
        if (outcome.saved)
            setHistorySaveError(QString());
        if (!outcome.history)
            continue;
        unsavedChanges_.removeIf([&](const UnsavedChange& c) { return c.number <= outcome.savedThrough; });
        QList<RunRecord> current = std::move(*outcome.history);
        for (const UnsavedChange& c : unsavedChanges_)
            c.change.applyTo(current);
        // historyChanged is emitted only when the rebased list differs, so a refresh that changed
        // nothing causes no redraw.
        if (current != history_) {
            history_ = std::move(current);
            emit historyChanged();
        }
        // Emitted once, on the first load outcome.
        if (outcome.loaded && !historyLoaded_) {
            historyLoaded_ = true;
            emit historyLoaded();
        }
    }
}

// Flushes the writer and absorbs its outcomes right away, instead of waiting for the queued
// signal.
void RunEngine::waitForHistory() {
    if (historyLoaded_)
        return;
    historyWriter_->flush();
    absorbHistoryOutcomes();
}

void RunEngine::flushHistory() {
    historyWriter_->flush();
    absorbHistoryOutcomes();
}

void RunEngine::watchHistoryFile() {
    // Another program (the command line, a second window) may change the
    // file at any time; its changes show here within a second. Atomic saves
    // replace the file, so the folder is watched and the file watched anew.
    historyWatcher_ = new QFileSystemWatcher(this);
    historyRefresh_ = new QTimer(this);
    historyRefresh_->setSingleShot(true);
    // Each watcher event restarts the 200 ms single-shot timer, so a burst of events leads to one
    // refresh.
    historyRefresh_->setInterval(200);
    const auto soon = [this] {
        historyRefresh_->start();
    };
    connect(historyWatcher_, &QFileSystemWatcher::directoryChanged, this, soon);
    connect(historyWatcher_, &QFileSystemWatcher::fileChanged, this, soon);
    connect(historyRefresh_, &QTimer::timeout, this, [this] {
        // A save that replaced the file drops it from the watcher, so the file is added again once
        // it exists.
        if (QFile::exists(historyURL()) && !historyWatcher_->files().contains(historyURL()))
            historyWatcher_->addPath(historyURL());
        historyWriter_->scheduleRefresh();
    });
    historyWatcher_->addPath(config_.dataDir);
    if (QFile::exists(historyURL()))
        historyWatcher_->addPath(historyURL());

    // A save that failed (full disk, a folder made read-only) is tried again
    // until it goes through; the warning stays up meanwhile.
    historyRetry_ = new QTimer(this);
    historyRetry_->setInterval(5000);
    // This timer is started and stopped only by setHistorySaveError.
    connect(historyRetry_, &QTimer::timeout, this, [this] { historyWriter_->retry(); });
}

// Joins the history and settings warnings with a space; the result is empty when both saved.
QString RunEngine::saveWarning() const {
    QStringList parts;
    if (!historySaveError_.isEmpty())
        parts.append(QStringLiteral("The history could not be saved: ") + historySaveError_ +
                     QStringLiteral(". Runs made now cannot be undone from another session until it can."));
    if (!settingsSaveError_.isEmpty())
        parts.append(QStringLiteral("Settings could not be saved: ") + settingsSaveError_ + u'.');
    return parts.join(u' ');
}

void RunEngine::setHistorySaveError(const QString& error) {
    if (historySaveError_ == error)
        return;
    historySaveError_ = error;
    // Retries run while an error stands; clearing the error stops them.
    if (error.isEmpty())
        historyRetry_->stop();
    else
        historyRetry_->start();
    emit saveWarningChanged();
}

void RunEngine::noteSettingsWrite(const QString& error) {
    if (settingsSaveError_ == error)
        return;
    settingsSaveError_ = error;
    emit saveWarningChanged();
}

RunRecord* RunEngine::findRecord(const QUuid& id) {
    for (RunRecord& record : history_)
        if (record.id == id)
            return &record;
    return nullptr;
}

void RunEngine::deleteRun(QUuid recordId) {
    changeHistory(HistoryChange::remove(recordId));
}

void RunEngine::clearHistory() {
    changeHistory(HistoryChange::clear());
}

QString RunEngine::timestampForFileName() const {
    return config_.clock().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// --- connection monitor ----------------------------------------------------------

Task<void> RunEngine::monitorLoop() {
    // Loops until the task is cancelled. Each probe waits up to probeTimeout and is followed by a
    // pause of probeInterval, so with the defaults a new probe starts 5 s after the previous one
    // ends.
    for (;;) {
        AnkiDiagnosis diagnosis =
            co_await diagnoseAnki(network_.get(), config_.ankiEndpoint, config_.probeTimeout);
        setAnkiDiagnosis(std::move(diagnosis));
        co_await sleepFor(config_.probeInterval);
    }
}

void RunEngine::startAnkiConnectionMonitor() {
    // Only one loop at a time; a loop that finished or was cancelled is replaced by a new one.
    if (isMonitorRunning())
        return;
    monitorTask_ = scope_->spawn(monitorLoop());
}

bool RunEngine::isMonitorRunning() const {
    return monitorTask_ && scope_->isActive(*monitorTask_);
}

void RunEngine::stopAnkiConnectionMonitor() {
    if (monitorTask_)
        scope_->cancel(*monitorTask_);
    monitorTask_.reset();
}

void RunEngine::probeAnkiNow() {
    // A one-off probe, separate from the loop, whose result goes through the same setter.
    scope_->spawn(diagnoseAnki(network_.get(), config_.ankiEndpoint, config_.probeTimeout), this,
                  [this](AnkiDiagnosis diagnosis) { setAnkiDiagnosis(std::move(diagnosis)); });
}

// --- starters ----------------------------------------------------------------------

void RunEngine::startCheck(QObject* context, std::function<void(MatchOutcome)> done) {
    // A missing callback becomes one that ignores the outcome, and a missing context falls back to
    // the engine itself.
    if (!done)
        done = [](MatchOutcome) {
        };
    scope_->spawn(dryRunCustomKeywords(), context ? context : this, std::move(done));
}

namespace {
// The same fallback for callbacks that take no result, used by the remaining starters.
std::function<void()> orNothing(std::function<void()> done) {
    return done ? std::move(done) : [] {
    };
}
} // namespace

void RunEngine::startRun(QObject* context, std::function<void()> done) {
    scope_->spawn(runCustomKeywords(), context ? context : this, orNothing(std::move(done)));
}

void RunEngine::startUndo(QUuid recordId, UndoMode mode, QObject* context, std::function<void()> done) {
    scope_->spawn(undoRun(recordId, mode), context ? context : this, orNothing(std::move(done)));
}

void RunEngine::startRecheckAndOrganize(QUuid recordId, QObject* context, std::function<void()> done) {
    scope_->spawn(recheckAndOrganize(recordId), context ? context : this, orNothing(std::move(done)));
}

void RunEngine::startSuspendByYield(YieldSuspendTarget target, std::optional<LectureScope> scope,
                                    QObject* context, std::function<void()> done) {
    scope_->spawn(suspendByYield(target, std::move(scope)), context ? context : this,
                  orNothing(std::move(done)));
}

} // namespace quillon
