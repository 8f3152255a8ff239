// demodata --out FILE [--notes N] [--tags-out FILE]
// demodata --lectures DIR [--count N]
#include "DemoData.h"
#include "LectureDecks.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

constexpr char kUsage[] =
    "usage: demodata --out FILE [--notes N] [--tags-out FILE]\n"
    "       demodata --lectures DIR [--count N]   labelled lecture decks and lectures.json\n";

// Prints the usage text to stderr and returns exit status 2, which main returns directly for any
// malformed command line.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open,
// short write or failed commit leaves any existing file as it was; the error is reported and false
// returned.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "demodata: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name so only options remain.
    const QStringList args = app.arguments().mid(1);

    QString out;
    QString tagsOut;
    QString lectures;
    int notes = 30000;
    int count = 24;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option except help takes a value, so a flag with nothing after it is a usage
        // error; the value is consumed by advancing i.
        if (i + 1 >= args.size())
            return usage();
        const QString& value = args[++i];
        if (arg == QLatin1String("--out")) {
            out = value;
        } else if (arg == QLatin1String("--tags-out")) {
            tagsOut = value;
        } else if (arg == QLatin1String("--lectures")) {
            lectures = value;
        } else if (arg == QLatin1String("--count")) {
            bool ok = false;
            count = value.toInt(&ok);
            // A deck count below 1 is rejected, whereas notes below accepts 0.
            if (!ok || count < 1)
                return usage();
        } else if (arg == QLatin1String("--notes")) {
            bool ok = false;
            notes = value.toInt(&ok);
            if (!ok || notes < 0)
                return usage();
        } else {
            return usage();
        }
    }
    // Lecture decks can be generated alone or together with --out; without --out the program exits
    // 0 here, otherwise it goes on to write the collection.
    if (!lectures.isEmpty()) {
        QString error;
        if (!demodata::writeLectureDecks(lectures, demodata::generateLectureDecks(count), &error)) {
            std::fprintf(stderr, "demodata: %s\n", qPrintable(error));
            return 1;
        }
        if (out.isEmpty())
            return 0;
    }
    if (out.isEmpty())
        return usage();

    if (!writeFile(out, demodata::generateCollectionJson(notes)))
        return 1;
    // Tags are written one per line with a final newline, so ["a","b"] becomes "a\nb\n", and only
    // after the collection was written.
    if (!tagsOut.isEmpty() &&
        !writeFile(tagsOut, demodata::tagVocabulary().join(QLatin1Char('\n')).toUtf8() + '\n'))
        return 1;
    return 0;
}
