/*
 * Turns uploaded slide files into the custom keywords text. Each file's text is read on a thread
 * of its own, one file after another, and files that give no text become skipped entries. Concepts
 * for the remaining lectures come either from the configured concept service or from an offline
 * finder over the active tag pre-filter. The rendered searches, led by optional subject and
 * objective header lines, replace the custom keywords text. OwnThreadAwaiter connects each
 * blocking step to the coroutine by resuming it from the worker thread's finished signal.
 */
#include "concepts/KeywordDeriver.h"
#include "concepts/OfflineConceptFinder.h"
#include "engine/RunEngine.h"
#include "engine/RunGuard.h"
#include "engine/SettingsStore.h"
#include "ingest/SlideTextExtraction.h"
#include "ingest/SlideTextExtractionError.h"
#include "ingest/SlideTextPreprocessor.h"
#include "search/SearchesText.h"
#include "tags/ConceptRenderer.h"
#include "tags/TagPreFilter.h"

#include <QFileInfo>
#include <QThread>

#include <coroutine>
#include <functional>

namespace quillon {

namespace {

// Example: plural(1, "lecture", "lectures") gives "1 lecture", and a count of 0 gives "0
// lectures".
QString plural(qsizetype n, const char* singular, const char* pluralForm) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? singular : pluralForm);
}

// Subject and objective lines trim only spaces and tabs.
QString trimmedOfSpacesAndTabs(const QString& text) {
    // Only spaces and tabs are removed. For example, "\t Cardio \n" becomes "Cardio \n", because
    // the newline stops the trim from the right.
    qsizetype begin = 0, end = text.size();
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// A non-empty skipped marks the file as skipped, and text is then ignored. Otherwise text holds
// the preprocessed slide text.
struct Extracted {
    QString text;    // cleaned
    QString skipped; // the skipped entry when the file gave nothing
};

// Runs on a worker thread: a 300-page PDF takes seconds to read, and the
// window must keep drawing meanwhile.
Extracted extractOne(const QString& path, const QString& fileName, const PdfTextOptions& pdfOptions) {
    // Both catches turn a failure into a skipped entry instead of letting it leave the worker
    // thread. Exception types other than these two are not caught.
    try {
        const QString text = extractSlideText(path, pdfOptions);
        // Text that is only whitespace is skipped before preprocessing.
        if (text.trimmed().isEmpty())
            return {{}, fileName + QStringLiteral(" (no extractable text)")};
        return {preprocessSlideText(text), {}};
    } catch (const QuillonError& e) {
        return {{}, fileName + QStringLiteral(" (") + e.description() + QLatin1Char(')')};
    } catch (const std::exception& e) {
        return {{}, fileName + QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) + QLatin1Char(')')};
    }
}

QList<LectureConcepts> findOffline(const std::shared_ptr<const TagPreFilter>& preFilter,
                                   const QList<KeywordDeriver::LectureInput>& lectures) {
    // With no pre-filter, the offline finder receives an empty tag list.
    return OfflineConceptFinder(preFilter ? preFilter->allTags() : QStringList()).find(lectures);
}

// Runs work on a thread of its own and resumes the upload on its thread with
// the result. Reading a PDF waits for a child process, so it gets a thread
// that ends with it rather than one of the shared pool's.
template <typename R> class OwnThreadAwaiter {
public:
    explicit OwnThreadAwaiter(std::function<R()> work)
        : work_(std::move(work)) {}
    // Copying is disabled because the thread's lambda captures this, so a copy would share a
    // thread that writes into the other object.
    OwnThreadAwaiter(const OwnThreadAwaiter&) = delete;
    OwnThreadAwaiter& operator=(const OwnThreadAwaiter&) = delete;
    // Waiting here keeps the thread from outliving the work_ and result_ it uses if the awaiter is
    // destroyed early.
    ~OwnThreadAwaiter() {
        if (thread_)
            thread_->wait();
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        // receiver_ is created on the awaiting thread. The queued connection therefore resumes the
        // coroutine on that thread's event loop and not on the worker.
        thread_.reset(QThread::create([this] { result_ = work_(); }));
        receiver_ = std::make_unique<QObject>();
        QObject::connect(
            thread_.get(), &QThread::finished, receiver_.get(), [h] { h.resume(); }, Qt::QueuedConnection);
        thread_->start();
    }
    R await_resume() {
        // finished is emitted just before the thread ends, so this wait ensures it has fully
        // stopped before result_ is moved out. R must be default-constructible, since result_
        // starts as R{}.
        thread_->wait();
        receiver_.reset();
        return std::move(result_);
    }

private:
    std::function<R()> work_;
    R result_{};
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> receiver_;
};

} // namespace

QString RunEngine::slideTextDestination() const {
    if (!usesConceptService())
        return QStringLiteral("Slide text stays on this computer: Quillon finds each lecture's concepts "
                              "itself and sends nothing "
                              "anywhere.");
    const QUrl url(conceptServiceURL_);
    // The host is shown when the URL parses with one; otherwise the raw setting text is shown.
    const QString host = url.host().isEmpty() ? conceptServiceURL_ : url.host();
    return QStringLiteral("Slide text is sent to ") + host +
           QStringLiteral(", the concept service you set up, which names each lecture's concepts.");
}

void RunEngine::setConceptSource(const QString& value) {
    // Any value other than the service source is stored as the offline source.
    const QString source = value == serviceConceptSource ? serviceConceptSource : offlineConceptSource;
    if (source == conceptSource_)
        return;
    conceptSource_ = source;
    settings_->writeText(conceptSourceKey, source);
    emit conceptSourceChanged();
    emit slideTextDestinationChanged();
}

void RunEngine::setConceptServiceURL(const QString& value) {
    if (value == conceptServiceURL_)
        return;
    conceptServiceURL_ = value;
    settings_->writeText(conceptServiceURLKey, value);
    emit conceptServiceURLChanged();
    emit slideTextDestinationChanged();
}

void RunEngine::startUploadLectures(QList<SlideDeckUpload> files, QString subject, QString objective,
                                    QObject* context, std::function<void()> done) {
    // A null context falls back to the engine, and an empty done becomes a no-op.
    scope_->spawn(
        uploadLectures(std::move(files), std::move(subject), std::move(objective)), context ? context : this,
        done ? std::move(done) : [] {});
}

Task<void> RunEngine::uploadLectures(QList<SlideDeckUpload> files, QString subject, QString objective) {
    // An empty file list returns without a status message or a guard.
    if (isRunning_ || files.isEmpty())
        co_return;
    RunGuard guard(*this);
    lastError_.clear();

    QList<KeywordDeriver::LectureInput> lectures;
    QStringList skipped;
    for (const SlideDeckUpload& file : files) {
        const QString fileName = QFileInfo(file.fileURL).fileName();
        setStatusMessage(QStringLiteral("Extracting text from ") + fileName + QStringLiteral("..."));
        // Named awaiters only: g++ 12 destroys a capturing lambda that shares
        // a full expression with co_await twice.
        std::function<Extracted()> read = std::bind(&extractOne, file.fileURL, fileName, config_.pdfText);
        OwnThreadAwaiter<Extracted> extraction(std::move(read));
        // Files are read one at a time, because each extraction is awaited before the next starts.
        Extracted extracted = co_await extraction;
        if (!extracted.skipped.isEmpty()) {
            skipped.append(extracted.skipped);
            continue;
        }
        lectures.append({file.lectureTitle, extracted.text});
    }
    // When every file was skipped, the failure message does not list the reasons.
    if (lectures.isEmpty()) {
        failWith(QStringLiteral("Could not extract text from any of the selected file(s)."));
        co_return;
    }

    const qsizetype n = lectures.size();
    QList<LectureConcepts> concepts;
    if (usesConceptService()) {
        setStatusMessage(QStringLiteral("Asking Gemini to identify concepts across ") +
                         plural(n, "lecture", "lectures") + QStringLiteral("..."));
        // The key is read outside the try. Only LLMAPIError thrown by the request is turned into a
        // failWith here.
        const QString key = co_await apiKeyStore_->readKey();
        try {
            const KeywordDeriver deriver(network_.get(), QUrl(conceptServiceURL_), key);
            QList<LectureConcepts> answered = co_await deriver.requestConcepts(lectures);
            concepts = std::move(answered);
        } catch (const LLMAPIError& e) {
            failWith(e.description());
            co_return;
        }
    } else {
        setStatusMessage(QStringLiteral("Finding concepts across ") + plural(n, "lecture", "lectures") +
                         QStringLiteral(" on this computer..."));
        // The worker holds its own shared_ptr, so the pre-filter stays alive even if tagPreFilter_
        // is replaced meanwhile.
        std::shared_ptr<const TagPreFilter> preFilter = tagPreFilter_;
        std::function<QList<LectureConcepts>()> find = std::bind(&findOffline, preFilter, lectures);
        OwnThreadAwaiter<QList<LectureConcepts>> finding(std::move(find));
        QList<LectureConcepts> found = co_await finding;
        concepts = std::move(found);
    }

    const QString searches = renderSearches(concepts, tagPreFilter_.get(), destinationDeck_);
    saveConceptSnapshot(concepts, subject, objective);
    lastUploadConcepts_ = concepts;

    QStringList header;
    const QString trimmedSubject = trimmedOfSpacesAndTabs(subject);
    const QString trimmedObjective = trimmedOfSpacesAndTabs(objective);
    if (!trimmedSubject.isEmpty())
        header.append(QStringLiteral("# SUBJECT: ") + trimmedSubject);
    if (!trimmedObjective.isEmpty())
        header.append(QStringLiteral("# OBJECTIVE: ") + trimmedObjective);
    setCustomKeywordsText(
        header.isEmpty() ? searches : header.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + searches);

    // The count comes from the searches text alone, so the header lines are not counted as
    // queries.
    const qsizetype count = searchLines(searches).size();
    QStringList titles;
    for (const auto& lecture : lectures)
        titles.append(lecture.title);
    QString status = QStringLiteral("Derived ") + QString::number(count) +
                     (count == 1 ? QStringLiteral(" query") : QStringLiteral(" queries")) +
                     QStringLiteral(" across ") + plural(n, "lecture", "lectures") + QStringLiteral(" (") +
                     titles.join(QStringLiteral(", ")) +
                     QStringLiteral(") -- review and run from Review & Run.");
    if (!skipped.isEmpty())
        status += QStringLiteral(" Skipped: ") + skipped.join(QStringLiteral("; ")) + QLatin1Char('.');
    setStatusMessage(status);
}

} // namespace quillon
