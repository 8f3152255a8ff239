#include "storage/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace quillon;

namespace {

QByteArray written(const QJsonValue& v) {
    JsonWriter w;
    w.value(v);
    return w.take();
}

// Requests to Anki are written by the writer; Anki reads them as the same
// values Qt's own writer would have sent, byte for byte.
TEST(JsonWriter, WritesEveryValueAsQtsCompactWriterDoes) {
    const QString awkward = QStringLiteral("tag:\"#VM::B&B\" \\ back\nslash\ttab\x01\x1f é 😀 /");
    const QJsonValue cases[] = {
        QJsonValue(),
        true,
        false,
        0,
        -1,
        QJsonValue(qint64(1500000000000)),
        QJsonValue(std::numeric_limits<qint64>::max()),
        QJsonValue(std::numeric_limits<qint64>::min()),
        QJsonValue(qint64(9007199254740993)), // beyond a double's exact range
        0.5,
        -0.0,
        1.5e12, // a whole number held as a double keeps Qt's shortest form
        1e300,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        QString(),
        awkward,
        QJsonArray(),
        QJsonObject(),
        QJsonArray{1, QJsonArray{2, QJsonObject{{QStringLiteral("k"), awkward}}}, QJsonValue()},
        // Keys out of order: the object writes them sorted.
        QJsonObject{{QStringLiteral("zeta"), 1},
                    {QStringLiteral("alpha"), QJsonArray{QJsonValue(qint64(1700000000001)), 2}},
                    {awkward, QJsonObject{{QStringLiteral("query"), awkward}}}},
    };
    for (const QJsonValue& v : cases) {
        const QByteArray qt = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        const QByteArray expected = qt.mid(1, qt.size() - 2);
        EXPECT_EQ(written(v), expected) << expected.constData();
    }
}

// QJsonDocument would write "\ud800", which simdjson refuses: a run whose
// lecture title held one would make the whole history unreadable.
TEST(JsonWriter, WritesALoneSurrogateAsValidUtf8) {
    QString text = QStringLiteral("Renal ");
    text.append(QChar(0xD800));
    text.append(QStringLiteral(" 😀"));
    EXPECT_EQ(written(text), QByteArray("\"Renal ? \xF0\x9F\x98\x80\""));
}

TEST(JsonWriter, GrowsPastItsFirstGuessAndStartsAfreshOnceTaken) {
    QList<qint64> ids;
    for (qint64 i = 0; i < 20000; ++i)
        ids.append(1500000000000 + i);
    JsonWriter w(1);
    w.ids(ids);
    const QByteArray first = w.take();
    QJsonArray array;
    for (qint64 id : ids)
        array.append(QJsonValue(id));
    EXPECT_EQ(first, QJsonDocument(array).toJson(QJsonDocument::Compact));
    w.integer(7);
    EXPECT_EQ(w.take(), "7");
}

} // namespace
