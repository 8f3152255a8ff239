/*
 * Sends every lecture of an upload to the concept service in one request and turns the answer into
 * one LectureConcepts per lecture sent. requestConcepts copies the deriver into the coroutine
 * exchange. exchange checks the session and address, posts requestBody, awaits the reply and hands
 * the status and body to readAnswer. requestBody carries the system prompt, the numbered user
 * message, a token limit and the JSON schema. readAnswer walks the response envelope to the first
 * candidate's text, strips a code fence, decodes it with ConceptExtractionResponse::fromJson and
 * pairs the result by position with the titles sent. Every failure surfaces as an LLMAPIError
 * whose kind chooses the text that description shows.
 */
#include "concepts/KeywordDeriver.h"

#include "async/Awaiters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace quillon {

namespace {

// The three backticks serve both to detect a fenced answer and as the separator that
// stripCodeFence splits and joins on.
const QString kFence = QStringLiteral("```");

// A schema node {"type": type}; responseSchema writes its type names in upper case, as the
// service's schema dialect expects.
QJsonObject typed(const char* type) {
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}};
}

// Builds the string arrays that responseSchema needs for "enum" and "required".
QJsonArray names(std::initializer_list<const char*> list) {
    QJsonArray out;
    for (const char* name : list)
        out.append(QLatin1String(name));
    return out;
}

QString trimmedText(const QString& text) {
    return text.trimmed();
}

// The UTF-8 text of a body, or nothing when it is not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // The whole body is decoded in one stateless call, so a multi-byte sequence cut off at the end
    // counts as an error instead of being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// The user-facing text for each kind, built from the payload and, for HTTP errors, the status.
// emptyResponse has no payload, so it falls out of the switch to the shared final line; that line
// also answers for any value outside the four enumerators.
QString LLMAPIError::description() const {
    switch (kind_) {
    case Kind::requestFailed:
        return QStringLiteral("Could not reach Quillon's server: ") + payload_;
    case Kind::httpError:
        return QStringLiteral("Server error (") + QString::number(status_) + QStringLiteral("): ") + payload_;
    case Kind::invalidConceptResponse:
        return QStringLiteral("Could not read Gemini's response: ") + payload_;
    case Kind::emptyResponse:
        break;
    }
    return QStringLiteral("Gemini returned an empty response.");
}

// The product is formed in qint64 so a huge count cannot overflow before the cap. Example: 3
// lectures give 2000 + 4500 = 6500 tokens; 10 lectures would give 17000 and are capped at 16000.
int KeywordDeriver::outputTokenLimit(qsizetype lectureCount) {
    return int(std::min<qint64>(2000 + 1500 * qint64(lectureCount), 16000));
}

// Example: 3 lectures give 120 + 135 = 255 seconds; the 480-second cap is reached at 8 lectures,
// since 120 + 360 = 480.
std::chrono::seconds KeywordDeriver::requestTimeout(qsizetype lectureCount) {
    return std::chrono::seconds(std::min<qint64>(120 + 45 * qint64(lectureCount), 480));
}

// The prompt is built once, on first use, and lives for the rest of the program, so the returned
// reference stays valid. The JSON shape it describes and its scope names must stay in step with
// responseSchema and with scopeFromRawValue, which rejects any other scope spelling.
const QString& KeywordDeriver::systemPrompt() {
    static const QString prompt = QStringLiteral(
        R"PROMPT(You identify the high-yield, testable concepts that one or more medical lecture slide decks cover. You are the concept-identification half of a two-stage pipeline. You do not choose tags and you do not write search queries: a separate, purely local step maps the concepts you name onto a real tag vocabulary afterwards. Your only job is to name each concept accurately and to judge how broadly it applies within its lecture.

You receive the extracted, lightly cleaned slide text of one or more lectures. Each lecture begins with its own header of the form "=== Lecture N of M: <Title> ===". Treat every lecture on its own, work through each one completely, and keep the order in which they are given.

Give every concept one of three scopes:

- "dedicated": a distinct, nameable concept that the lecture covers on its own terms, such as a disease, a mechanism, a drug, a syndrome or a finding.
- "anchored": the lecture covers only a narrow slice of a broader named topic. Put the broader topic in "term" and the narrowing phrase that the lecture actually covers in "anchor". For example, a lecture that mentions Down syndrome only as a risk factor for early-onset Alzheimer disease gives the term "Down syndrome" with the anchor "Alzheimer" or "early-onset Alzheimer risk".
- "whole-topic": the entire lecture is devoted to one broad topic, and "term" names that topic.

WHAT COUNTS AS A CONCEPT:
Every "term" must name a specific medical entity: a disease, a pathogen, a drug, a mechanism, an anatomical structure, a syndrome, or a named finding or sign. A term made only of generic clinical or slide-deck words matches thousands of unrelated cards and is forbidden. Never return terms such as "patient outcomes", "clinical management", "disease progression", "treatment approach", "diagnostic workup", "acute presentation", "disease mechanism" or "chronic disease". When a slide is headed "Management" or "Clinical Presentation", the concept is the disease that the section is about, not the heading.

SYNONYMS:
Write "term" in canonical medical terminology. Prefer the full term to a colloquial one (myocardial infarction, not heart attack), the generic drug name to a brand name, and, for an eponym, the eponym itself. Put the other ways of saying the same thing into "synonyms": abbreviations, brand names, the descriptive name that is not an eponym, and both US and UK spellings.

CRITICAL -- word forms:
When no tag fits, the local step falls back to a text search, and a text search finds a synonym only where that exact phrase stands on a card. So for every phrase, also give the other word forms of its key word: plural and singular; the noun, adjective and verb forms of one root; and both the adjective and the noun phrasing. Pairs such as antagonism and antagonist, inflammation and inflammatory, or hyperreflexic and hyperreflexia show what is meant. This matters most for multi-word phrases that name a niche finding. More variants are better than fewer.

Your output is constrained to a fixed JSON schema:

{
  "lectures": [
    {
      "title": "<the exact lecture title from its header>",
      "concepts": [
        {"term": "<a distinct concept>", "scope": "dedicated"},
        {"term": "<a broader topic>", "scope": "anchored", "anchor": "<the narrow slice covered>"},
        {"term": "<the lecture's single broad topic>", "scope": "whole-topic"},
        {"term": "<another distinct concept>", "scope": "dedicated", "synonyms": ["<abbreviation>", "<other word form>"]}
      ]
    }
  ]
}

Rules:
- Skip content that is trivial or cannot be tested: course logistics, instructor names, learning objectives slides and generic transition slides.
- Never extract a bare diagnostic modality or laboratory technique as a concept (MRI, CT, X-ray, ultrasound, EEG, EMG, biopsy, PCR, ELISA): a text search for such a word matches thousands of unrelated cards. Name the specific finding, sign, pattern or indication instead; where a slide mentions the modality only as part of the work-up, the disease is the concept.
- Aim for roughly 10 to 20 concepts for a typical lecture, more for a dense pathology lecture and fewer for a light overview. Quality matters more than quantity.
- Never list the same concept twice for the same lecture.
- Give "anchor" only when the scope is "anchored"; otherwise leave it out or leave it empty.
- "synonyms" is optional. Give it only where it helps: rare or specific terms, abbreviations and word-form variants.
- Keep "term" short: a concept name, not a sentence, because it is matched against a tag vocabulary by word overlap.
- Every lecture you are given must appear in "lectures" under its exact title, with an empty "concepts" array when it has no concept that qualifies.
- Prefer concepts that are likely to have dedicated Velmar tags: well-established diseases, mechanisms, drugs and syndromes.
- For numbered classifications, put the specific classification into the term (Type 1 diabetes mellitus versus Type 2 diabetes mellitus, not just diabetes).

When a slide defines an abbreviation, for example "heparin-induced thrombocytopenia (HIT)", use the full name as "term" and give the abbreviation in "synonyms"; when a slide uses only the abbreviation, still write the full name as "term" if you can tell it for certain. Name a concept the same way in every lecture where it appears.

Read every slide before you answer. Concepts often appear first in a table, a bullet list or a case vignette and are only named in full later, so join what belongs together. A concept that recurs across several slides of a lecture is central to it; a name that appears once, in passing, as a comparison or a differential diagnosis, is usually not a concept of that lecture unless the slide teaches something about it. Slides with only a picture caption, a reference list, a copyright notice or a question for the audience carry no concepts. Do not invent content that the slides do not show, and do not add concepts from your own knowledge of the subject that the lecture does not teach. Answer with the JSON document only, without any explanation before or after it.)PROMPT");
    return prompt;
}

// Built once, in a lambda. The top object requires "lectures"; each lecture requires "title" and
// "concepts"; each concept requires "term" and "scope"; "anchor" and "synonyms" are optional. The
// schema only steers generation, so readAnswer still checks every record through
// ConceptExtractionResponse::fromJson.
const QJsonObject& KeywordDeriver::responseSchema() {
    static const QJsonObject schema = [] {
        QJsonObject stringArray = typed("ARRAY");
        stringArray.insert(QStringLiteral("items"), typed("STRING"));

        QJsonObject scope = typed("STRING");
        // These raw values must equal those scopeFromRawValue accepts; otherwise a
        // schema-conforming answer would fail decoding as a whole.
        scope.insert(QStringLiteral("enum"), names({"dedicated", "anchored", "whole-topic"}));

        QJsonObject conceptObject = typed("OBJECT");
        conceptObject.insert(QStringLiteral("properties"),
                             QJsonObject{{QStringLiteral("term"), typed("STRING")},
                                         {QStringLiteral("scope"), scope},
                                         {QStringLiteral("anchor"), typed("STRING")},
                                         {QStringLiteral("synonyms"), stringArray}});
        conceptObject.insert(QStringLiteral("required"), names({"term", "scope"}));

        QJsonObject concepts = typed("ARRAY");
        concepts.insert(QStringLiteral("items"), conceptObject);

        QJsonObject lecture = typed("OBJECT");
        lecture.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("title"), typed("STRING")},
                                                                 {QStringLiteral("concepts"), concepts}});
        lecture.insert(QStringLiteral("required"), names({"title", "concepts"}));

        QJsonObject lectures = typed("ARRAY");
        lectures.insert(QStringLiteral("items"), lecture);

        QJsonObject top = typed("OBJECT");
        top.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("lectures"), lectures}});
        top.insert(QStringLiteral("required"), names({"lectures"}));
        return top;
    }();
    return schema;
}

// Numbers the lectures from 1 and writes the "=== Lecture N of M: Title ===" headers that the
// system prompt refers to. Example with two lectures: the message opens "2 lectures to process
// below", then "=== Lecture 1 of 2: <title> ===" followed by its slide text, with a blank line
// between the blocks. With exactly one lecture the plural "s" is dropped.
QString KeywordDeriver::userMessage(const QList<LectureInput>& lectures) {
    const QString n = QString::number(lectures.size());
    QStringList blocks;
    for (qsizetype i = 0; i < lectures.size(); ++i)
        blocks.append(QStringLiteral("=== Lecture ") + QString::number(i + 1) + QStringLiteral(" of ") + n +
                      QStringLiteral(": ") + lectures[i].title + QStringLiteral(" ===\n") +
                      lectures[i].slideText);
    return n + QStringLiteral(" lecture") + (lectures.size() == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" to process below, each marked with an \"=== Lecture N of ") + n +
           QStringLiteral(
               ": <Title> ===\" header. Return one entry in your JSON \"lectures\" array per lecture, "
               "using that exact title, in the same order. Within each lecture's slide text, "
               "\"--- Slide N ---\" marks slide boundaries.\n\n") +
           blocks.join(QStringLiteral("\n\n"));
}

// One system instruction, one user turn, and a generation config whose token limit grows with the
// lecture count. The config asks for application/json output shaped by responseSchema. The body is
// serialised compactly.
QByteArray KeywordDeriver::requestBody(const QList<LectureInput>& lectures) {
    const auto textParts = [](const QString& text) {
        return QJsonArray{QJsonObject{{QStringLiteral("text"), text}}};
    };
    QJsonObject body;
    body.insert(QStringLiteral("systemInstruction"),
                QJsonObject{{QStringLiteral("parts"), textParts(systemPrompt())}});
    body.insert(QStringLiteral("contents"),
                QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                       {QStringLiteral("parts"), textParts(userMessage(lectures))}}});
    body.insert(QStringLiteral("generationConfig"),
                QJsonObject{{QStringLiteral("maxOutputTokens"), outputTokenLimit(lectures.size())},
                            {QStringLiteral("responseMimeType"), QStringLiteral("application/json")},
                            {QStringLiteral("responseSchema"), responseSchema()}});
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Unfenced text comes back only trimmed. Trace for a fenced answer "```json\n{...}\n```": the
// language tag is folded into a plain fence, giving "```\n{...}\n```". Splitting on the fence
// gives "", "\n{...}\n" and "". Dropping the first piece and rejoining leaves "\n{...}\n```".
// Trimming gives "{...}\n```", and truncating at the last fence leaves "{...}\n"; the JSON parser
// ignores the trailing whitespace.
QString KeywordDeriver::stripCodeFence(const QString& text) {
    QString out = trimmedText(text);
    if (!out.startsWith(kFence))
        return out;
    static const QRegularExpression fenceWithLanguage(QStringLiteral("```json"),
                                                      QRegularExpression::CaseInsensitiveOption);
    out.replace(fenceWithLanguage, kFence);
    QStringList pieces = out.split(kFence);
    pieces.removeFirst();
    out = trimmedText(pieces.join(kFence));
    const qsizetype last = out.lastIndexOf(kFence);
    if (last >= 0)
        out.truncate(last);
    return out;
}

// Three layers are checked in order: the envelope must be a JSON object, the HTTP status must be
// 200, then the candidate text must decode into the concept records.
QList<LectureConcepts> KeywordDeriver::readAnswer(int httpStatus, const QByteArray& body,
                                                  const QList<LectureInput>& lectures) {
    // The body is read before the status, so an error page that is not JSON
    // reads as unparseable rather than as a server error.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw LLMAPIError::requestFailed(QStringLiteral("could not parse response JSON"));
    const QJsonObject top = doc.object();

    // The service's own error.message is preferred. Otherwise the raw body becomes the payload, or
    // "unknown error" when the body is not valid UTF-8.
    if (httpStatus != 200) {
        const QJsonValue error = top.value(QLatin1String("error"));
        const QJsonValue message =
            error.isObject() ? error.toObject().value(QLatin1String("message")) : QJsonValue();
        if (message.isString())
            throw LLMAPIError::httpError(httpStatus, message.toString());
        throw LLMAPIError::httpError(httpStatus, strictUtf8(body).value_or(QStringLiteral("unknown error")));
    }

    // Only the first candidate is read. A missing, empty or non-object candidates member counts as
    // an empty answer, not as a malformed one.
    const QJsonValue candidates = top.value(QLatin1String("candidates"));
    if (!candidates.isArray() || candidates.toArray().isEmpty() || !candidates.toArray().first().isObject())
        throw LLMAPIError::emptyResponse();
    const QJsonValue content = candidates.toArray().first().toObject().value(QLatin1String("content"));
    if (!content.isObject())
        throw LLMAPIError::emptyResponse();
    const QJsonValue parts = content.toObject().value(QLatin1String("parts"));
    if (!parts.isArray() || parts.toArray().isEmpty())
        throw LLMAPIError::emptyResponse();
    // Text parts are joined in order. A part without a string "text" is skipped, but a part that
    // is not an object fails the whole answer.
    QString joined;
    for (const QJsonValue& part : parts.toArray()) {
        if (!part.isObject())
            throw LLMAPIError::emptyResponse();
        const QJsonValue text = part.toObject().value(QLatin1String("text"));
        if (text.isString())
            joined += text.toString();
    }
    // An answer of only whitespace is treated like one with no text at all.
    if (trimmedText(joined).isEmpty())
        throw LLMAPIError::emptyResponse();

    const QString stripped = stripCodeFence(joined);
    // A lone surrogate from the service cannot become UTF-8 and would
    // otherwise turn silently into replacement characters.
    for (qsizetype i = 0; i < stripped.size(); ++i) {
        const QChar c = stripped[i];
        if (c.isHighSurrogate() && i + 1 < stripped.size() && stripped[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw LLMAPIError::invalidConceptResponse(QStringLiteral("response was not valid UTF-8"));
        }
    }
    const QByteArray json = stripped.toUtf8();
    QJsonParseError answerError;
    const QJsonDocument answerDoc = QJsonDocument::fromJson(json, &answerError);
    // The payload is Qt's parse error message, so the user sees why the answer's JSON did not
    // parse.
    if (answerError.error != QJsonParseError::NoError)
        throw LLMAPIError::invalidConceptResponse(answerError.errorString());
    if (!answerDoc.isObject())
        throw LLMAPIError::invalidConceptResponse(QStringLiteral("the answer is not a JSON object"));
    const std::optional<ConceptExtractionResponse> decoded =
        ConceptExtractionResponse::fromJson(answerDoc.object());
    if (!decoded)
        throw LLMAPIError::invalidConceptResponse(QStringLiteral(
            "the answer does not match the concept records (a member is missing, has the wrong "
            "type, or a scope is not dedicated, anchored or whole-topic)"));

    // The result always has exactly one entry per lecture sent, under the title sent rather than
    // the one the model wrote. Extra decoded lectures are dropped, and missing ones get empty
    // concept lists. Example: with 3 lectures sent and 2 returned, the third comes back with no
    // concepts.
    QList<LectureConcepts> paired;
    for (qsizetype i = 0; i < lectures.size(); ++i) {
        LectureConcepts lecture;
        lecture.title = lectures[i].title;
        if (i < decoded->lectures.size())
            lecture.concepts = decoded->lectures[i].concepts;
        paired.append(std::move(lecture));
    }
    return paired;
}

// network_ is a QPointer, so a manager destroyed before a request reads as null in exchange rather
// than dangling.
KeywordDeriver::KeywordDeriver(QNetworkAccessManager* network, QUrl endpoint, QString apiKey)
    : network_(network)
    , endpoint_(std::move(endpoint))
    , apiKey_(std::move(apiKey)) {}

// *this is passed by value, so the suspended coroutine owns its own copy of the session pointer,
// address and key and does not depend on the caller's deriver staying alive.
Task<QList<LectureConcepts>> KeywordDeriver::requestConcepts(QList<LectureInput> lectures) const {
    return exchange(*this, std::move(lectures));
}

// Both checks run before anything is sent, so a missing session or address fails as requestFailed
// without network traffic.
Task<QList<LectureConcepts>> KeywordDeriver::exchange(KeywordDeriver self, QList<LectureInput> lectures) {
    if (!self.network_)
        throw LLMAPIError::requestFailed(QStringLiteral("no network session"));
    if (!self.endpoint_.isValid() || self.endpoint_.isEmpty())
        throw LLMAPIError::requestFailed(QStringLiteral("no concept service address is set"));

    QNetworkRequest request(self.endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // When the key is empty the header is left out entirely, not sent with an empty value.
    if (!self.apiKey_.isEmpty())
        request.setRawHeader("x-goog-api-key", self.apiKey_.toUtf8());
    // A redirect could carry the slides and the key to an address the user
    // never chose.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A Qt transfer timeout aborts the transfer only when no data has moved for this long; it is
    // not a limit on the whole exchange. Example: 3 lectures give 255 seconds, that is 255000 ms.
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout(lectures.size())).count()));

    // ReplyPtr owns the reply, so it is released when the coroutine ends, including when it ends
    // by throwing.
    ReplyPtr reply(self.network_->post(request, requestBody(lectures)));
    QByteArray body = co_await readReply(reply.get());

    // Without an HTTP status no response arrived, so this is a connection failure. Qt's error text
    // is used when there is one.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw LLMAPIError::requestFailed(reply->errorString());
        throw LLMAPIError::requestFailed(QStringLiteral("no HTTP response"));
    }
    // A timeout or cancellation can still leave a status behind. Other reply errors, such as HTTP
    // 4xx and 5xx, fall through so that readAnswer can report the server's own message.
    if (reply->error() == QNetworkReply::TimeoutError ||
        reply->error() == QNetworkReply::OperationCanceledError)
        throw LLMAPIError::requestFailed(reply->errorString());
    co_return readAnswer(status.toInt(), body, lectures);
}

} // namespace quillon
