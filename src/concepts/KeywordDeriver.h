#pragma once

// The client of a concept-extraction service: a generative-language model
// that accepts a Gemini-shaped content-generation request. All lectures of an
// upload travel in one request; the model only names concepts, and everything
// after its answer (tag matching, rendering) happens on this computer.

#include "anki/QuillonError.h"
#include "async/Task.h"
#include "concepts/ConceptRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace quillon {

class LLMAPIError : public QuillonError {
public:
    enum class Kind { requestFailed, httpError, invalidConceptResponse, emptyResponse };

    static LLMAPIError requestFailed(QString message) { return {Kind::requestFailed, 0, std::move(message)}; }
    static LLMAPIError httpError(int status, QString message) {
        return {Kind::httpError, status, std::move(message)};
    }
    static LLMAPIError invalidConceptResponse(QString message) {
        return {Kind::invalidConceptResponse, 0, std::move(message)};
    }
    static LLMAPIError emptyResponse() { return {Kind::emptyResponse, 0, {}}; }

    Kind kind() const { return kind_; }
    int status() const { return status_; }
    const QString& payload() const { return payload_; }
    QString description() const override;

private:
    LLMAPIError(Kind kind, int status, QString payload)
        : kind_(kind)
        , status_(status)
        , payload_(std::move(payload)) {}
    Kind kind_;
    int status_;
    QString payload_;
};

class KeywordDeriver {
public:
    struct LectureInput {
        QString title;
        QString slideText; // cleaned, with its "--- Slide N ---" markers
    };

    // min(2000 + 1500 n, 16000) tokens and min(120 + 45 n, 480) seconds.
    static int outputTokenLimit(qsizetype lectureCount);
    static std::chrono::seconds requestTimeout(qsizetype lectureCount);

    static const QString& systemPrompt();
    static const QJsonObject& responseSchema();
    static QString userMessage(const QList<LectureInput>& lectures);
    static QByteArray requestBody(const QList<LectureInput>& lectures);

    // The JSON between a leading code fence and its closing one, or the text
    // as it is when it does not start with a fence.
    static QString stripCodeFence(const QString& text);
    // The answer's concepts paired by position with the lectures sent, under
    // the titles sent. Throws LLMAPIError.
    static QList<LectureConcepts> readAnswer(int httpStatus, const QByteArray& body,
                                             const QList<LectureInput>& lectures);

    // endpoint: the user's configured service address; apiKey, when not
    // empty, goes out as the x-goog-api-key header and nowhere else.
    KeywordDeriver(QNetworkAccessManager* network, QUrl endpoint, QString apiKey = {});

    // One request with every lecture (at least one). Throws LLMAPIError.
    Task<QList<LectureConcepts>> requestConcepts(QList<LectureInput> lectures) const;

private:
    static Task<QList<LectureConcepts>> exchange(KeywordDeriver self, QList<LectureInput> lectures);

    QPointer<QNetworkAccessManager> network_;
    QUrl endpoint_;
    QString apiKey_;
};

} // namespace quillon
