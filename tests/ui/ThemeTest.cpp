/*
 * Checks the theme applied to the QApplication that all the UI tests share. Every text tone must
 * keep a 4.5:1 contrast ratio in both schemes, withContrast must reach that ratio while keeping
 * the hue, and text sizes must scale with the desktop font. The fixture records the application
 * font and scheme when it is built and restores both in TearDown, so a test that switches either
 * leaves the next test the state it found.
 */
#include "ui/Theme.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

using theme::Scheme;

class ThemeTest : public ::testing::Test {
protected:
    void TearDown() override {
        QApplication::setFont(savedFont);
        theme::apply(*qApp, savedScheme);
    }
    QFont savedFont = QApplication::font();
    Scheme savedScheme = theme::scheme();
};

TEST_F(ThemeTest, EveryTextColourReadsAtFourAndAHalfToOneInBothSchemes) {
    for (Scheme scheme : {Scheme::light, Scheme::dark}) {
        SCOPED_TRACE(scheme == Scheme::light ? "light" : "dark");
        theme::apply(*qApp, scheme);
        // A third background is made from primary text at 7% opacity composited over the control
        // background, so each tone is also checked on that blend and not only on the two plain
        // backgrounds.
        const QColor tinted =
            theme::composite(theme::withOpacity(theme::primaryText(), 0.07), theme::controlBackground());
        for (const QColor& background : {theme::controlBackground(), theme::windowBackground(), tinted}) {
            for (theme::Tone tone :
                 {theme::Tone::primary, theme::Tone::secondary, theme::Tone::tertiary, theme::Tone::accent,
                  theme::Tone::green, theme::Tone::orange, theme::Tone::red, theme::Tone::blue}) {
                // The tone's int value and the background's name go into the failure message, and
                // SCOPED_TRACE tags it with the scheme.
                EXPECT_GE(theme::contrastRatio(theme::toneColor(tone), background), 4.5)
                    << int(tone) << " on " << background.name().toStdString();
            }
        }
        EXPECT_GE(theme::contrastRatio(theme::onAccent(), theme::accent()), 4.5);
        const QColor disabled = qApp->palette().color(QPalette::Disabled, QPalette::ButtonText);
        EXPECT_GE(theme::contrastRatio(disabled, theme::controlBackground()), 4.5);
        // Window lightness is on Qt's 0–255 scale, so a value below 128 must hold exactly when the
        // dark scheme is applied.
        EXPECT_EQ(qApp->palette().color(QPalette::Window).lightness() < 128, scheme == Scheme::dark);
    }
}

TEST_F(ThemeTest, ContrastIsReachedWithoutChangingTheHue) {
    struct Case {
        QColor color, background;
    };
    const Case cases[] = {{QColor(0xE0, 0x7B, 0x00), Qt::white},
                          {QColor(0x9A, 0xA1, 0xAC), QColor(0xF3, 0xF4, 0xF6)},
                          {QColor(0x2F, 0x6F, 0xEB), QColor(0x27, 0x2A, 0x30)},
                          {QColor(0x20, 0x20, 0x20), QColor(0x1C, 0x1E, 0x22)}};
    for (const Case& c : cases) {
        const QColor adjusted = theme::withContrast(c.color, c.background, 4.5);
        EXPECT_GE(theme::contrastRatio(adjusted, c.background), 4.5) << c.color.name().toStdString();
        // Only clearly saturated colours are held to within 3 degrees of hue; for greys and
        // near-greys the hue is barely defined and may move.
        if (c.color.hslSaturation() > 30) {
            EXPECT_NEAR(adjusted.hslHue(), c.color.hslHue(), 3) << c.color.name().toStdString();
        }
    }
    EXPECT_EQ(theme::withContrast(Qt::black, Qt::white, 4.5), QColor(Qt::black))
        << "already enough: unchanged";
}

TEST_F(ThemeTest, TextSizesFollowTheDesktopFont) {
    QFont base = QApplication::font();
    base.setPointSizeF(10);
    QApplication::setFont(base);
    const double small = theme::font(theme::TextStyle::title2).pointSizeF();
    base.setPointSizeF(16);
    QApplication::setFont(base);
    const double large = theme::font(theme::TextStyle::title2).pointSizeF();
    // Going from 10pt to 16pt, the title2 size must grow by about 16 / 10 = 1.6, in proportion to
    // the desktop font.
    EXPECT_NEAR(large / small, 1.6, 0.1);
    EXPECT_GT(theme::font(theme::TextStyle::caption).pointSizeF(), 12);
    EXPECT_LT(theme::font(theme::TextStyle::caption).pointSizeF(),
              theme::font(theme::TextStyle::body).pointSizeF());
    // large is formatted with QString::arg's default for doubles, so the stylesheet must print the
    // same title2 size in that same form.
    EXPECT_TRUE(theme::styleSheet().contains(QStringLiteral("font-size: %1pt").arg(large)))
        << "the stylesheet's sizes are the same";
}

} // namespace
} // namespace quillon::ui
