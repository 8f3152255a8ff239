/*
 * Runs the built ankisim executable as a child process against a collection file in a temporary
 * directory and checks its command-line behaviour: how it reports its port, request logging,
 * saving on termination, and its startup errors. SetUp writes the tiny collection into the
 * directory. start() launches the process with --port 0 and reads the chosen port from its first
 * line of output. Each test then talks HTTP to it through post() and ends it with terminate(), so
 * start() must come after SetUp, which supplies the paths.
 */
#include "HttpExchange.h"
#include "TinyCollection.h"

#include "ankisim/Server.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ankisim::Collection;
using ankisim::test::post;
using ankisim::test::tinyCollection;

namespace {

// Each test gets its own QTemporaryDir, so collection and log files never carry over between
// tests.
class AnkisimExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        collectionPath = dir.filePath(QStringLiteral("collection.json"));
        logPath = dir.filePath(QStringLiteral("requests.log"));
        // The save must succeed before any test launches the executable, because --collection
        // points at this file.
        ASSERT_TRUE(tinyCollection().save(collectionPath));
    }

    // Starts the server on a free port; returns that port, or 0.
    quint16 start(QStringList extra = {}) {
        // The extra arguments go after the fixed ones. For example, start({"--save"}) passes
        // --collection <path> --port 0 --save, and port 0 lets the executable choose a free port.
        process.start(QStringLiteral(ANKISIM_EXE),
                      QStringList{QStringLiteral("--collection"), collectionPath, QStringLiteral("--port"),
                                  QStringLiteral("0")} +
                          extra);
        // This relies on the listening line being the first output. If the process fails to start,
        // or stays silent for 10 s, the result is 0, which every caller asserts against.
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return 0;
        const QString line = QString::fromUtf8(process.readLine());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)")).match(line);
        return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
    }

    QTemporaryDir dir;
    QString collectionPath;
    QString logPath;
    QProcess process;
};

// Runs with --log and --save. A card moved by changeDeck must be found in its new deck by the same
// process, must be on disk after a normal termination, and both requests must appear in the log.
TEST_F(AnkisimExecutable, ServesLogsAndSavesOnTerminate) {
    const quint16 port = start({QStringLiteral("--log"), logPath, QStringLiteral("--save")});
    ASSERT_NE(port, 0);
    EXPECT_EQ(
        post(port,
             R"j({"action": "changeDeck", "version": 6, "params": {"cards": [2001], "deck": "Moved"}})j")
            .body,
        QByteArray(R"j({"result": null, "error": null})j"));
    EXPECT_EQ(
        post(port, R"j({"action": "findCards", "version": 6, "params": {"query": "deck:Moved"}})j").body,
        QByteArray(R"j({"result": [2001], "error": null})j"));

    // Expects the executable to handle the termination request by saving and exiting with code 0,
    // rather than ending abnormally.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // Reloading from disk shows the save happened on termination, since no request asked for one.
    EXPECT_EQ(Collection::load(collectionPath).deckOf(2001), QStringLiteral("Moved"));
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // trimmed() drops the final newline, so two logged requests split into exactly two entries
    // instead of three.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // Fields in a log line are tab-separated, and params are written compactly, without the spaces
    // the request body had.
    EXPECT_TRUE(lines[0].contains("\tchangeDeck\t{\"cards\":[2001],\"deck\":\"Moved\"}"));
    EXPECT_TRUE(lines[1].contains("\tfindCards\t"));
}

// Without --save, a mutating request must leave the collection file byte-for-byte unchanged, so
// even a rewrite with identical content would fail.
TEST_F(AnkisimExecutable, LeavesTheFileAloneWithoutSave) {
    const QByteArray before = [&] {
        QFile f(collectionPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const quint16 port = start();
    ASSERT_NE(port, 0);
    post(port, R"j({"action": "suspend", "version": 6, "params": {"cards": [2001]}})j");
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    QFile f(collectionPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Both startup failures must end with exit code 1 and a reason on standard error. The first is a
// port already held by an in-process Server; the second is a collection file that does not exist.
TEST_F(AnkisimExecutable, ExplainsWhyItCannotStart) {
    // This server listens on this process's own port, so a child told to use the same port cannot
    // bind it.
    ankisim::Server occupant{Collection()};
    ASSERT_TRUE(occupant.listen());
    process.start(QStringLiteral(ANKISIM_EXE), {QStringLiteral("--collection"), collectionPath,
                                                QStringLiteral("--port"), QString::number(occupant.port())});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("cannot listen on 127.0.0.1:"));

    // The same QProcess is reused; the first run has already finished, so it can be started again.
    process.start(QStringLiteral(ANKISIM_EXE), {QStringLiteral("--collection"), dir.filePath("missing.json"),
                                                QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("cannot load the collection"));
}

} // namespace
