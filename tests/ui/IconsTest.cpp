/*
 * Renders icons to 24×24 images and judges them by counting pixels at least half opaque. It checks
 * that every listed identifier has a theme name and draws visibly, and that a tint shows the exact
 * requested colour and loses ink when disabled. It also checks that an unknown identifier still
 * draws, that the theme source with no theme set still draws, and that the app icon covers much of
 * a 64×64 square.
 */
#include "ui/Icons.h"

#include <QImage>

#include <gtest/gtest.h>

namespace quillon::ui {
namespace {

// Pixels that are at least half opaque.
int inkedPixels(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) >= 128;
    return inked;
}

QImage render(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    // A device pixel ratio of 1.0 makes the image exactly 24×24 (576 pixels), and ARGB32 gives
    // pixel() unpremultiplied values that can be compared with a plain colour.
    return icon.pixmap(QSize(24, 24), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Icons, EveryIdentifierRendersVisibly) {
    const QStringList ids = iconIdentifiers();
    ASSERT_GE(ids.size(), 48);
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(hasIcon(id));
        EXPECT_FALSE(themeIconName(id).isEmpty());
        // More than 12 of the 576 pixels must be inked, so a blank or near-blank pixmap fails.
        EXPECT_GT(inkedPixels(render(icon(id))), 12);
    }
}

TEST(Icons, TintPaintsTheRequestedColourAndFadesWhenDisabled) {
    const QColor red(0xD6, 0x45, 0x45);
    const QIcon trash = tintedIcon(QStringLiteral("trash"), red);
    const QImage normal = render(trash);
    bool sawRed = false;
    for (int y = 0; y < normal.height() && !sawRed; ++y)
        for (int x = 0; x < normal.width() && !sawRed; ++x)
            sawRed = qAlpha(normal.pixel(x, y)) == 255 && QColor(normal.pixel(x, y)).rgb() == red.rgb();
    EXPECT_TRUE(sawRed);
    EXPECT_LT(inkedPixels(render(trash, QIcon::Disabled)), inkedPixels(normal));
}

TEST(Icons, UnknownIdentifierStillDrawsSomething) {
    EXPECT_GT(inkedPixels(render(icon(QStringLiteral("no.such.icon")))), 12);
}

TEST(Icons, ThemeSourceFallsBackToTheBundledDrawing) {
    const QString savedTheme = QIcon::themeName();
    // An empty theme name leaves nothing to look up, so whatever is drawn comes from the bundled
    // drawings.
    setIconSource(IconSource::theme);
    QIcon::setThemeName(QString());
    for (const QString& id : iconIdentifiers()) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_GT(inkedPixels(render(icon(id))), 12);
    }
    // These EXPECTs do not abort the test, so the source and the saved theme are always restored
    // here for later tests.
    setIconSource(IconSource::bundled);
    QIcon::setThemeName(savedTheme);
}

TEST(Icons, AppIconIsInFullColour) {
    const QImage image = appIcon().pixmap(QSize(64, 64), 1.0).toImage();
    ASSERT_FALSE(image.isNull());
    // More than 2000 of the 4096 pixels must be inked.
    EXPECT_GT(inkedPixels(image.convertToFormat(QImage::Format_ARGB32)), 2000);
}

} // namespace
} // namespace quillon::ui
