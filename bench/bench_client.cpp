// The client receiving very large answers (a findCards of 50,000 ids and a
// notesInfo of 30,000 notes, about 100 MB) from a local server, while a 1 ms
// heartbeat timer measures the longest stall of the UI thread until the result
// has been used and freed; and decoding
// the same bytes into the typed result against a bare one-pass parse of them.

#include "anki/AnkiConnectClient.h"
#include "anki/TypedAnswers.h"
#include "async/ReleaseOnWorker.h"
#include "async/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimer>

#include <simdjson.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

using namespace quillon;

namespace {

// A blocking one-request-per-connection server on its own thread, so that
// serving 100 MB costs the measured thread nothing.
class BodyServer {
public:
    // Binds to the loopback interface on port 0 so the system picks a free port, which getsockname
    // then reads back into port_. The serving thread starts at once and waits in accept.
    explicit BodyServer(QByteArray body)
        : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serveOne(); });
    }
    // join blocks until the single exchange is over, so a request must reach the server before it
    // is destroyed. The listening socket is closed only after that.
    ~BodyServer() {
        thread_.join();
        ::close(fd_);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

private:
    // Reads until the blank line that ends the headers, then until Content-Length more bytes have
    // arrived. For example, with the headers ending at offset 100 and a length of 30, it stops
    // once 134 bytes are in. A closed or failing connection ends the read early, and the answer is
    // still sent.
    void serveOne() {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            return;
        std::string request;
        char buffer[65536];
        size_t headerEnd = std::string::npos;
        size_t length = 0;
        for (;;) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, size_t(n));
            if (headerEnd == std::string::npos) {
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const size_t at = request.find("Content-Length: ");
                    // The header name is matched exactly as "Content-Length: " (16 characters). If
                    // it is absent, the body length is taken as 0.
                    length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                }
            }
            if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + length)
                break;
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body_.size()) + "\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        qsizetype sent = 0;
        // send may accept only part of a large buffer, so the loop resumes from the offset
        // reached. With MSG_NOSIGNAL, a peer that closed early produces an error return instead of
        // SIGPIPE, and any error ends the loop.
        while (sent < body_.size()) {
            const ssize_t n =
                ::send(client, body_.constData() + sent, size_t(body_.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(client);
    }

    QByteArray body_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

// Ids count up from 1500000000000 and have 13 digits each, so with the separator every id takes 15
// bytes and 50,000 ids make about 750 KB.
QByteArray findCardsAnswer(int count) {
    QByteArray body = R"({"result": [)";
    for (int i = 0; i < count; ++i) {
        if (i)
            body += ", ";
        body += QByteArray::number(1500000000000LL + i);
    }
    return body + R"(], "error": null})";
}

QByteArray notesInfoAnswer(int count) {
    // About 3.3 KB per note, like a premade deck's cloze notes with long extras.
    const QByteArray text =
        QByteArray("The first-line treatment for {{c1::heart failure}} includes ACE inhibitors. ")
            .repeated(40);
    QByteArray body = R"({"result": [)";
    // Reserving 3,400 bytes per note up front (102 MB for 30,000 notes) keeps the appends from
    // reallocating the buffer as it grows.
    body.reserve(qsizetype(count) * 3400);
    for (int i = 0; i < count; ++i) {
        if (i)
            body += ", ";
        const QByteArray id = QByteArray::number(1500000000000LL + i);
        // These ids are the same ones main asks for, and each note's cards list holds the note's
        // own id.
        body += R"({"noteId": )" + id +
                R"(, "profile": "User 1", "tags": ["#VM_Step1_v12::#B&B::Cardio::Heart_Failure"], "fields": )"
                R"({"Text": {"value": ")" +
                text +
                R"(", "order": 0}, "Extra": {"value": "See also: loop diuretics.", "order": 1}}, )"
                R"("modelName": "Velmar Cloze", "mod": 1718000000, "cards": [)" +
                id + "]}";
    }
    return body + R"(], "error": null})";
}

// totalMs runs until the answer is ready. longestStallMs is the largest heartbeat gap over the
// whole window, including the use and release of the result. items is the size of the result.
struct Measurement {
    double totalMs = 0;
    double longestStallMs = 0;
    qsizetype items = 0;
};

// The engine keeps one network session for its whole life; its one-time
// set-up is paid here, before anything is measured.
QNetworkAccessManager& session() {
    // Both statics last for the whole program, so the probe runs only on the first call. The tiny
    // server goes out of scope after the probe has been answered, which lets its join return.
    static QNetworkAccessManager nam;
    static bool warm = false;
    if (!warm) {
        warm = true;
        BodyServer tiny(R"({"result": 6, "error": null})");
        AnkiConnectClient client(&nam, tiny.url(), std::chrono::seconds(10));
        auto probe = client.isAnkiReachable();
        waitFor(probe, std::chrono::seconds(10));
    }
    return nam;
}

template <typename MakeTask> Measurement measure(QByteArray body, MakeTask makeTask) {
    QNetworkAccessManager& nam = session();
    // A new server is made for each round, since each one serves a single connection.
    BodyServer server(std::move(body));
    AnkiConnectClient client(&nam, server.url(), std::chrono::seconds(120));

    QElapsedTimer sinceBeat;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer total;
    // Each beat records the time since the previous beat. A gap ends only when the thread gets
    // back to its event loop.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceBeat.nsecsElapsed()) / 1e6);
        sinceBeat.restart();
    });
    total.start();
    sinceBeat.start();
    heartbeat.start(1);
    Measurement m;
    {
        // The task and its result live only inside this block, so destroying them falls within the
        // measured window.
        auto task = makeTask(client);
        waitFor(task, std::chrono::minutes(5));
        m.totalMs = double(total.nsecsElapsed()) / 1e6;
        // The heartbeat goes on while the result is used and then let go of
        // the way the engine lets go of large answers.
        auto result = task.result();
        m.items = result.size();
        releaseOnWorker(std::move(result));
    }
    // Running the event loop for another 50 ms lets any work queued by the release happen while
    // the heartbeat is still counting.
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    heartbeat.stop();
    // This takes in the gap still open when the timer stops, which would otherwise be lost.
    longest = std::max(longest, double(sinceBeat.nsecsElapsed()) / 1e6);
    // The gap of the timer itself is 1 ms; what is above it is the stall.
    m.longestStallMs = longest;
    return m;
}

// Five rounds, judged on the median round like every repeated figure: one
// round's worst says more about the machine than about the decoding.
template <typename MakeTask>
void measureAndReport(const char* name, const QByteArray& body, MakeTask makeTask, qsizetype expectedItems) {
    // With five rounds, index 2 of the sorted lists is the median. Every round must return
    // expectedItems for the figure to hold, whatever the stall.
    constexpr int rounds = 5;
    QList<double> stalls, totals;
    bool complete = true;
    for (int round = 0; round < rounds; ++round) {
        const Measurement m = measure(body, makeTask);
        stalls.append(m.longestStallMs);
        totals.append(m.totalMs);
        complete = complete && m.items == expectedItems;
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(totals.begin(), totals.end());
    const double stall = stalls[rounds / 2];
    const bool holds = stall <= 50.0 && complete;
    std::printf("%s: %.1f MB in %.0f ms (median), all items: %s, longest UI-thread stall %.1f ms in the median "
                "round (min %.1f, max %.1f; target <= 50 ms: %s)\n",
                name, double(body.size()) / 1e6, totals[rounds / 2], complete ? "yes" : "NO", stall,
                stalls.first(), stalls.last(), holds ? "holds" : "MISSED");
    // Two BENCH lines follow: the median stall with its min/median/max spread, then the median
    // total time with no target.
    std::printf("BENCH\t%s longest UI stall\t%.1f\t-\tms\t<= 50 ms\t%s\t%.1f/%.1f/%.1f ms\n", name, stall,
                holds ? "yes" : "no", stalls.first(), stall, stalls.last());
    std::printf("BENCH\t%s total time\t%.0f\t-\tms\t-\t-\n", name, totals[rounds / 2]);
}

// Every value of the document visited once: the floor any decoder of these
// bytes has to pay.
qsizetype visit(simdjson::ondemand::value value) {
    using simdjson::ondemand::json_type;
    // Counts every value visited, including the value passed in: [1, "a"] gives 1 + 1 + 1 = 3. A
    // value whose type cannot be read counts 0.
    json_type type;
    if (value.type().get(type) != simdjson::SUCCESS)
        return 0;
    qsizetype n = 1;
    switch (type) {
    case json_type::array:
        for (auto element : value.get_array())
            n += visit(element.value());
        break;
    case json_type::object:
        for (auto field : value.get_object())
            n += visit(field.value());
        break;
    // On-demand parsing does its work only when a value is read. So strings and numbers are read
    // explicitly, other scalars touch their raw token, and the results are discarded.
    case json_type::string: {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            return n;
        break;
    }
    case json_type::number: {
        double number = 0;
        if (value.get_double().get(number) != simdjson::SUCCESS)
            return n;
        break;
    }
    default:
        (void)value.raw_json_token();
        break;
    }
    return n;
}

double bareParseMs(const QByteArray& body) {
    QElapsedTimer timer;
    timer.start();
    simdjson::ondemand::parser parser;
    // The timed span includes setting up the parser and copying into a padded buffer, which
    // simdjson requires so it can read past the end.
    const simdjson::padded_string padded(body.constData(), size_t(body.size()));
    simdjson::ondemand::document doc = parser.iterate(padded);
    simdjson::ondemand::value root;
    if (doc.get_value().get(root) == simdjson::SUCCESS)
        visit(root);
    return double(timer.nsecsElapsed()) / 1e6;
}

template <typename Decode> double decodeMs(Decode decode) {
    QElapsedTimer timer;
    timer.start();
    // The result is still alive when the time is read, so freeing it is left out of the figure. An
    // empty result is reported, but its time is still returned.
    const auto result = decode();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (result.isEmpty())
        std::fprintf(stderr, "bench_client: decoding gave nothing\n");
    return ms;
}

// Ratios are taken round by round, each decode over the bare parse of the same round. The figure
// holds when their median is at most 2; with nine rounds the median is at index 4.
void reportDecode(const char* name, const QList<double>& values, const QList<double>& floors) {
    QList<double> ratios;
    for (qsizetype i = 0; i < values.size(); ++i)
        ratios.append(values[i] / floors[i]);
    auto sorted = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const QList<double> r = sorted(ratios), v = sorted(values), f = sorted(floors);
    const double median = r[r.size() / 2];
    const bool holds = median <= 2.0;
    std::printf(
        "%s: %.1f ms against a bare parse of %.1f ms, ratio %.2fx (min %.2f, max %.2f; target <= 2x: %s)\n",
        name, v[v.size() / 2], f[f.size() / 2], median, r.first(), r.last(), holds ? "holds" : "MISSED");
    std::printf("BENCH\t%s\t%.1f\t%.1f\tms\t<= 2x\t%s\t%.2f/%.2f/%.2f\n", name, v[v.size() / 2],
                f[f.size() / 2], holds ? "yes" : "no", r.first(), median, r.last());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    const QByteArray cards = findCardsAnswer(50000);
    measureAndReport(
        "findCards 50,000 ids", cards,
        [](const AnkiConnectClient& c) { return c.findCards(QStringLiteral("deck:\"Velmar Step Deck\"")); },
        50000);

    const QByteArray notes = notesInfoAnswer(30000);
    IdList ids;
    // These are the same ids the notesInfo body carries.
    for (int i = 0; i < 30000; ++i)
        ids.append(1500000000000LL + i);
    measureAndReport(
        "notesInfo 30,000 notes", notes, [&ids](const AnkiConnectClient& c) { return c.noteTexts(ids); }, 30000);

    // Decoding alone, as the worker thread does it.
    QList<double> idDecode, idFloor, noteDecode, noteFloor;
    // Decode and bare parse alternate within each round, so each ratio compares runs made close
    // together in time.
    for (int round = 0; round < 9; ++round) {
        idDecode.append(decodeMs([&cards] { return AnkiConnectClient::decodeIdListAnswer(cards); }));
        idFloor.append(bareParseMs(cards));
        noteDecode.append(
            decodeMs([&notes] { return decodeNoteTextsAnswer(notes).value_or(QList<NoteText>{}); }));
        noteFloor.append(bareParseMs(notes));
    }
    reportDecode("decode findCards 50,000 ids vs bare parse", idDecode, idFloor);
    reportDecode("decode notesInfo ~100 MB vs bare parse", noteDecode, noteFloor);
    return 0;
}
