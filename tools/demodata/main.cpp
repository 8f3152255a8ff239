// demodata --out FILE [--notes N] [--tags-out FILE]
#include "DemoData.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

constexpr char kUsage[] = "usage: demodata --out FILE [--notes N] [--tags-out FILE]\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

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
    const QStringList args = app.arguments().mid(1);

    QString out;
    QString tagsOut;
    int notes = 30000;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= args.size())
            return usage();
        const QString& value = args[++i];
        if (arg == QLatin1String("--out")) {
            out = value;
        } else if (arg == QLatin1String("--tags-out")) {
            tagsOut = value;
        } else if (arg == QLatin1String("--notes")) {
            bool ok = false;
            notes = value.toInt(&ok);
            if (!ok || notes < 0)
                return usage();
        } else {
            return usage();
        }
    }
    if (out.isEmpty())
        return usage();

    if (!writeFile(out, demodata::generateCollectionJson(notes)))
        return 1;
    if (!tagsOut.isEmpty() &&
        !writeFile(tagsOut, demodata::tagVocabulary().join(QLatin1Char('\n')).toUtf8() + '\n'))
        return 1;
    return 0;
}
