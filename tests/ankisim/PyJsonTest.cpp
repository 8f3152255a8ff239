/*
 * Checks pyjson against the behaviour of Python's json module. loads must reject broken bodies
 * with Python's exact error texts, including UTF-8 decoding errors and the recursion limit, and
 * must accept what Python accepts, such as NaN. dumps must write like json.dumps with its default
 * settings, and repr and floatRepr must format values like Python's repr. Each test is
 * table-driven or a short list of input and expected text pairs.
 */
#include "ankisim/PyJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ankisim;

namespace {

// Pairs one broken body with the exact error text loads must give for it.
struct DecodeRow {
    QByteArray body;
    // Kept as UTF-8 char data and converted with fromUtf8 only when compared.
    const char* error;
};

// The texts of Python's json.loads(body.decode('utf-8')) for broken bodies.
const DecodeRow decodeTable[] = {
    {"{1: 2}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
    {"{\"action\":\"version\",\"version\":6},", "Extra data: line 1 column 33 (char 32)"},
    {"[1, 2", "Expecting ',' delimiter: line 1 column 6 (char 5)"},
    {"{\"action\": \"version\", \"version\": 6", "Expecting ',' delimiter: line 1 column 35 (char 34)"},
    {"   ", "Expecting value: line 1 column 4 (char 3)"},
    {"abc", "Expecting value: line 1 column 1 (char 0)"},
    {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
    {"{\"a\": }", "Expecting value: line 1 column 7 (char 6)"},
    {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
    {"\"a\\qb\"", "Invalid \\escape: line 1 column 3 (char 2)"},
    {"\"\\u12\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
    {"\"\\u12zz\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
    {"{\"a\":\n  [1, 2,\n  3 x]}", "Expecting ',' delimiter: line 3 column 5 (char 19)"},
    {"\xef\xbb\xbf{}", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
    {"01", "Extra data: line 1 column 2 (char 1)"},
    {"-", "Expecting value: line 1 column 1 (char 0)"},
    {"[", "Expecting value: line 1 column 2 (char 1)"},
    {"{", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
    {"{\"a\": \"b\tc\"}", "Invalid control character at: line 1 column 9 (char 8)"},
    {"1.5e", "Extra data: line 1 column 4 (char 3)"},
    {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
    {"{\"a\": [1, {\"b\": nul}]}", "Expecting value: line 1 column 17 (char 16)"},
    {"\n\n  tru", "Expecting value: line 3 column 3 (char 4)"},
    {"[-]", "Expecting value: line 1 column 2 (char 1)"},
    // Python 3.13 names trailing commas.
    {"{\"a\": 1,}", "Illegal trailing comma before end of object: line 1 column 8 (char 7)"},
    {"[1,]", "Illegal trailing comma before end of array: line 1 column 3 (char 2)"},
    {"\xff", "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"},
    {"{\"a\": \"\xc3\"}", "'utf-8' codec can't decode byte 0xc3 in position 7: invalid continuation byte"},
    {"{\"a\": \"\xe2\x82\"}", "'utf-8' codec can't decode bytes in position 7-8: invalid continuation byte"},
    {"\xed\xa0\x80", "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
    {"ab\xf0\x9f\x98", "'utf-8' codec can't decode bytes in position 2-4: unexpected end of data"},
};

// Every row must fail, and SCOPED_TRACE names the body in any failure. Positions follow Python:
// line and column count from 1, while char is a 0-based offset. For example, "[1, 2" runs out at
// offset 5, which is reported as column 6 (char 5). In the multi-line row, the column restarts
// after the last newline.
TEST(AnkisimPyJson, ReportsBrokenBodiesInPythonsWords) {
    for (const DecodeRow& row : decodeTable) {
        SCOPED_TRACE(row.body.toStdString());
        // loads takes raw bytes, so a UTF-8 decoding failure comes back through the same error
        // field as a syntax error.
        const pyjson::Parsed parsed = pyjson::loads(row.body);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, QString::fromUtf8(row.error));
    }
}

// A 100000-deep array must fail with Python's recursion message instead of exhausting the stack. A
// 500-deep array must still parse; the exact limit between the two is not pinned down here.
TEST(AnkisimPyJson, StopsAtPythonsRecursionLimit) {
    const pyjson::Parsed deep = pyjson::loads(QByteArray(100000, '['));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(
        deep.error,
        QStringLiteral("maximum recursion depth exceeded while decoding a JSON array from a unicode string"));
    EXPECT_TRUE(pyjson::loads(QByteArray(500, '[') + QByteArray(500, ']')).ok);
}

TEST(AnkisimPyJson, DecodesWhatPythonAccepts) {
    const pyjson::Parsed parsed =
        pyjson::loads("{\"ids\": [1500000000101, -3, 2.5], \"s\": \"ab\\u00e9\\ud83d\\ude00\", \"n\": NaN,"
                      " \"t\": true, \"z\": null}\n");
    ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
    const QJsonObject o = parsed.value.toObject();
    // 1500000000101 is outside 32-bit range, so this checks that large ids keep every digit.
    EXPECT_EQ(o.value("ids").toArray().at(0).toInteger(), 1500000000101);
    EXPECT_EQ(o.value("ids").toArray().at(1).toInteger(), -3);
    EXPECT_EQ(o.value("s").toString(), QString::fromUtf8("abé\xf0\x9f\x98\x80"));
    EXPECT_TRUE(o.value("t").toBool());
    EXPECT_TRUE(o.value("z").isNull());
    // repr keeps integers and floats apart: whole numbers print without a decimal point, and 2.5
    // prints as is.
    EXPECT_EQ(pyjson::repr(o.value("ids")), QStringLiteral("[1500000000101, -3, 2.5]"));
}

TEST(AnkisimPyJson, WritesLikeJsonDumps) {
    pyjson::Value v = pyjson::Value::object();
    v.insert(QStringLiteral("result"),
             pyjson::Value::array()
                 .append(pyjson::Value::integer(1))
                 .append(pyjson::Value::number(2.5))
                 .append(pyjson::Value::string(QString::fromUtf8("Ü…\xf0\x9f\x98\x80\x01\x7f\"\\"))));
    v.insert(QStringLiteral("error"), pyjson::Value::null());
    EXPECT_EQ(
        v.dumps(),
        QByteArray(R"j({"result": [1, 2.5, "\u00dc\u2026\ud83d\ude00\u0001\u007f\"\\"], "error": null})j"));
}

// floatRepr must give Python's shortest round-trip text, with .0 on whole numbers. It switches to
// exponent form when the exponent is below -4 or reaches 16. So 1e15 prints positionally but 1e16
// gives 1e+16, and 0.0001 stays positional while 0.00001 gives 1e-05, with at least two exponent
// digits.
TEST(AnkisimPyJson, ReprsValuesLikePython) {
    const struct {
        double value;
        const char* text;
    } floats[] = {{1e16, "1e+16"},
                  {1e15, "1000000000000000.0"},
                  {0.0001, "0.0001"},
                  {0.00001, "1e-05"},
                  {1.5, "1.5"},
                  {2.0, "2.0"},
                  {123456789.123, "123456789.123"},
                  {1e-7, "1e-07"},
                  {-0.0, "-0.0"},
                  {1e22, "1e+22"}};
    for (const auto& f : floats)
        EXPECT_EQ(pyjson::floatRepr(f.value), QString::fromUtf8(f.text)) << f.text;
    // String repr chooses quotes as Python does: single quotes unless the text has a single quote
    // and no double quote. When both kinds appear, single quotes are used and the inner single
    // quote is escaped. A tab shows as \t.
    EXPECT_EQ(pyjson::repr(QJsonValue(QStringLiteral("it's"))), QStringLiteral("\"it's\""));
    EXPECT_EQ(pyjson::repr(QJsonValue(QStringLiteral("a\"b"))), QStringLiteral("'a\"b'"));
    EXPECT_EQ(pyjson::repr(QJsonValue(QStringLiteral("both'\""))), QStringLiteral("'both\\'\"'"));
    EXPECT_EQ(pyjson::repr(QJsonValue(QStringLiteral("tab\there"))), QStringLiteral("'tab\\there'"));
    // null and true must use Python's spellings, None and True.
    EXPECT_EQ(pyjson::repr(QJsonValue(QJsonValue::Null)), QStringLiteral("None"));
    EXPECT_EQ(pyjson::repr(QJsonValue(true)), QStringLiteral("True"));
}

} // namespace
