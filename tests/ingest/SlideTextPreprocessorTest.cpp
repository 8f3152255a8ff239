/*
 * Checks preprocessSlideText in two ways: against a table of input and expected text, and against
 * a ten-slide scenario that pins the repetition threshold. Most inputs and expectations are built
 * with slides(), so both sides share one marker layout and a case differs only in the bodies.
 * Together the rows cover removal of lines repeated across marked slides, page-number lines,
 * blank-line collapsing, trimming, line-break handling, text outside markers and empty input. Each
 * row is traced by its name, so a failure points to the rule it breaks.
 */
#include "ingest/SlideTextPreprocessor.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Marked slides from their bodies: slides({"a", "b"}) is slide 1 "a", slide 2 "b".
QString slides(const QStringList& bodies) {
    // Each block is the marker line, a newline and the body, and blocks are joined by one blank
    // line, so slides({"a", "b"}) gives "--- Slide 1 ---\na\n\n--- Slide 2 ---\nb". The marker
    // number is i + 1 because the loop counts from zero.
    QStringList blocks;
    for (qsizetype i = 0; i < bodies.size(); ++i)
        blocks.append("--- Slide " + QString::number(i + 1) + " ---\n" + bodies[i]);
    return blocks.join("\n\n");
}

// One table row: name only labels failures through SCOPED_TRACE, and input and expected are
// compared as whole strings.
struct Case {
    const char* name;
    QString input;
    QString expected;
};

} // namespace

TEST(SlideTextPreprocessor, CleansAsTheRulesSay) {
    // Some rows contrast near misses. "a  b c d e f g h" sits on 3 of 4 slides and is kept, like
    // the nine-word footer, because the double space yields an empty part and makes nine parts. A
    // footer on 2 of 5 slides goes, yet one on all 3 of 3 stays. "Slide 7" and "page 3 of 40"
    // survive while "Page 3", "12/40" and "- 4 -" go.
    const Case cases[] = {
        {"three slides keep a shared footer",
         slides({"Heart\nUniversity of Leeds", "Lungs\nUniversity of Leeds", "Kidney\nUniversity of Leeds"}),
         slides({"Heart\nUniversity of Leeds", "Lungs\nUniversity of Leeds", "Kidney\nUniversity of Leeds"})},
        {"a footer on 2 of 5 slides goes, a line on 1 stays",
         slides({"A\nFooter", "B\nFooter", "C\nOnce only", "D", "E"}),
         slides({"A", "B", "C\nOnce only", "D", "E"})},
        {"repetition is counted without case and kept lines keep theirs",
         slides({"A\nDR SMITH", "B\nDr Smith", "C", "D", "E"}), slides({"A", "B", "C", "D", "E"})},
        {"a footer of nine words stays",
         slides({"A\none two three four five six seven eight nine",
                 "B\none two three four five six seven eight nine",
                 "C\none two three four five six seven eight nine",
                 "D\none two three four five six seven eight nine"}),
         slides({"A\none two three four five six seven eight nine",
                 "B\none two three four five six seven eight nine",
                 "C\none two three four five six seven eight nine",
                 "D\none two three four five six seven eight nine"})},
        {"double spaces count as parts",
         slides({"A\na  b c d e f g h", "B\na  b c d e f g h", "C\na  b c d e f g h", "D"}),
         slides({"A\na  b c d e f g h", "B\na  b c d e f g h", "C\na  b c d e f g h", "D"})},
        {"page numbers go, words with numbers stay",
         slides({"Title\n12/40\nSlide 7\nPAGE\nPage 3\n- 4 -\n--\n7\npage 3 of 40\n1 2 3 4 5 6 7 8 9 0 11"}),
         slides({"Title\nSlide 7\npage 3 of 40\n1 2 3 4 5 6 7 8 9 0 11"})},
        {"digits of other scripts are numbers", slides({"Title\n\u0663\u0664\n\u0967\u0968 / \u0969"}),
         slides({"Title"})},
        {"blank lines collapse and never follow a marker", slides({"\n\n\nA\n\n\n\nB\n \t \nC\n\n", "D"}),
         "--- Slide 1 ---\nA\n\nB\n\nC\n\n--- Slide 2 ---\nD"},
        {"lines are trimmed of horizontal space",
         "--- Slide 1 ---\n\t  Heart \u00a0\n  --- Slide 2 ---  \n  Lungs",
         "--- Slide 1 ---\nHeart\n--- Slide 2 ---\nLungs"},
        {"text before the first marker is cleaned and kept", "\n\nIntro\n\n\n3\n--- Slide 1 ---\nA",
         "Intro\n\n--- Slide 1 ---\nA"},
        {"without markers there is no repetition rule", "Footer\nA\n\nFooter\nB\n\n\nFooter\n2",
         "Footer\nA\n\nFooter\nB\n\nFooter"},
        {"markers with other spacing are headers kept as written, lower-case slide is text",
         "---Slide 1---\nA\n---  Slide   2 ---\nB\n--- slide 3 ---\nC",
         "---Slide 1---\nA\n---  Slide   2 ---\nB\n--- slide 3 ---\nC"},
        {"every Unicode line break ends a line",
         "--- Slide 1 ---\rA\u2028B\u0085C\u2029D\x0b"
         "E\x0c"
         "F",
         "--- Slide 1 ---\nA\nB\nC\nD\nE\nF"},
        {"short lines are measured in user-perceived characters",
         // 12 flags (24 code points) is a short line; the test then finds letters.
         slides({QString::fromUtf8(
             "Title\n"
             "\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7"
             "\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7")}),
         slides({QString::fromUtf8(
             "Title\n"
             "\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7"
             "\U0001F1EC\U0001F1E7\U0001F1EC\U0001F1E7")})},
        {"a long line of digits is not a page number", slides({"Title\n1234567890123"}),
         slides({"Title\n1234567890123"})},
        {"empty text stays empty", "", ""},
        {"only blank lines and page numbers leave nothing", "\n\n 1 \n\n", ""},
    };
    // EXPECT_EQ lets every row run even after one fails. The std::string comparison makes gtest
    // print both texts in full.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preprocessSlideText(c.input).toStdString(), c.expected.toStdString());
    }
}

TEST(SlideTextPreprocessor, RepetitionThresholdIsAShareOfTheMarkedSlides) {
    // 10 slides: a line on 4 of them (40 %) goes, one on 3 stays; the
    // header-less text before the first marker counts as a group too.
    QStringList bodies;
    for (int i = 0; i < 10; ++i)
        bodies.append("Body " + QString::number(i) + (i < 3 ? "\nOn four" : "") +
                      (i < 3 ? "\nOn three" : ""));
    const QString text = preprocessSlideText("On four\n" + slides(bodies));
    EXPECT_FALSE(text.contains("On four"));
    // All three copies must remain, which shows that a kept line is not deduplicated either.
    EXPECT_EQ(text.count("On three"), 3);
}
