/*
 * Builds the program's single colour set and application stylesheet, and gives widgets the
 * colours, fonts and helpers they use. makeColors starts from a fixed light or dark table and
 * takes the desktop's surfaces, text and accent when the captured desktop palette is of the same
 * scheme. It then pushes each text tone to at least textContrast against the worst background that
 * tone meets. apply captures the desktop palette first, stores the result in the shared current()
 * set, and from it installs the Fusion style, a palette and a stylesheet whose @-placeholders are
 * filled from that set. Every colour getter reads current(), so colours change only when apply
 * runs again.
 */
#include "ui/Theme.h"

#include "ui/Keyboard.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QWidget>

#include <cmath>
#include <optional>

namespace quillon::ui::theme {

namespace {

// One resolved colour set: the scheme it was made for, plus every surface, text and status colour
// that the getters and the stylesheet read.
struct Colors {
    Scheme scheme = Scheme::light;
    QColor window, control, text, secondary, tertiary, accent, green, orange, red, blue, onAccent;
    // Colours for disabled controls, derived from text and control so that the disabled label
    // still reaches textContrast on its fill.
    QColor disabledFill, disabledText;
};

// The text tones are checked against the darkest background they meet in a
// light scheme (the lightest in a dark one): tinted rows and the sidebar's
// selected pill sit a few percent off the card colour.
constexpr double textContrast = 4.6;

// Holds the desktop palette once it has been captured; it is empty until systemPalette first runs
// and is never refreshed after that.
std::optional<QPalette>& systemPaletteSlot() {
    static std::optional<QPalette> palette;
    return palette;
}

// Captures QGuiApplication::palette() on the first call only, so that call must come before apply
// replaces the application palette; later calls return that first copy.
QPalette systemPalette() {
    if (!systemPaletteSlot())
        systemPaletteSlot() = QGuiApplication::palette();
    return *systemPaletteSlot();
}

// WCAG relative luminance: each sRGB channel is linearised (linear below 0.04045, a 2.4 power
// curve above), then weighted 0.2126, 0.7152 and 0.0722. White gives 1.0, black 0.0, and alpha is
// ignored.
double luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// A luminance below 0.18 counts as dark; this decides whether the desktop palette matches a scheme
// and which way withContrast moves a colour.
bool isDarkColor(const QColor& c) {
    return luminance(c) < 0.18;
}

// The order of steps matters: the base table is picked, desktop colours may replace parts of it,
// and only then are tones corrected, so desktop colours get corrected for contrast too.
Colors makeColors(Scheme scheme) {
    Colors c;
    c.scheme = scheme;
    const QPalette system = systemPalette();
    // True when the desktop window colour is dark exactly when the requested scheme is dark;
    // asking for the opposite scheme keeps the fixed table untouched.
    const bool systemMatches = isDarkColor(system.color(QPalette::Window)) == (scheme == Scheme::dark);
    if (scheme == Scheme::light) {
        c.window = QColor(0xF3, 0xF4, 0xF6);
        c.control = QColor(0xFF, 0xFF, 0xFF);
        c.text = QColor(0x1D, 0x21, 0x27);
        c.secondary = QColor(0x58, 0x60, 0x6B);
        c.tertiary = QColor(0x6A, 0x71, 0x7C);
        c.accent = QColor(0x2F, 0x6F, 0xEB);
        c.green = QColor(0x2E, 0x9D, 0x57);
        c.orange = QColor(0xE0, 0x7B, 0x00);
        c.red = QColor(0xD6, 0x45, 0x45);
        c.blue = QColor(0x1F, 0x8F, 0xD8);
    } else {
        c.window = QColor(0x1C, 0x1E, 0x22);
        c.control = QColor(0x27, 0x2A, 0x30);
        c.text = QColor(0xE8, 0xEA, 0xED);
        c.secondary = QColor(0xB4, 0xBA, 0xC3);
        c.tertiary = QColor(0xA0, 0xA7, 0xB1);
        c.accent = QColor(0x6C, 0x9E, 0xFF);
        c.green = QColor(0x4C, 0xC2, 0x7A);
        c.orange = QColor(0xF2, 0xA2, 0x3C);
        c.red = QColor(0xF2, 0x76, 0x76);
        c.blue = QColor(0x5C, 0xB3, 0xF2);
    }
    if (systemMatches) {
        // The desktop's own surfaces and text where its palette is of this scheme.
        c.window = system.color(QPalette::Window);
        c.control = system.color(QPalette::Base);
        c.text = system.color(QPalette::WindowText);
        // Its accent, unless it is a grey that would not read as one.
        const QColor highlight = system.color(QPalette::Highlight);
        // Saturation is on the 0 to 1 HSV scale, so a highlight with saturation 0.1 leaves the
        // table's accent in place.
        if (highlight.hsvSaturationF() > 0.25f)
            c.accent = highlight;
    }
    // The tinted row colour as it is actually drawn: each channel is 0.07 times the text channel
    // plus 0.93 times the control channel.
    const QColor rows = composite(withOpacity(c.text, 0.07), c.control);
    // In a light scheme the text is dark, so the darker of row and window gives it the least
    // contrast; in a dark scheme the lighter one does.
    const QColor worst = scheme == Scheme::light ? (luminance(rows) < luminance(c.window) ? rows : c.window)
                                                 : (luminance(rows) > luminance(c.window) ? rows : c.window);
    // The sidebar's selected pill as drawn, which is the accent at 15% over control; the accent is
    // checked against it as well.
    const QColor selectedPill = composite(withOpacity(c.accent, 0.15), c.control);
    // Only these seven tones are corrected here; window and control are left as they are, and the
    // accent is handled on the next line.
    for (QColor* tone : {&c.text, &c.secondary, &c.tertiary, &c.green, &c.orange, &c.red, &c.blue})
        *tone = withContrast(*tone, worst, textContrast);
    // Two passes run in sequence, first against the worst row or window background and then
    // against the selected pill, and each moves lightness only as far as it needs to.
    c.accent = withContrast(withContrast(c.accent, worst, textContrast), selectedPill, textContrast);
    // Picks whichever of white or the near-black has the higher contrast on the accent; because
    // the test is >=, a tie goes to white.
    c.onAccent = contrastRatio(Qt::white, c.accent) >= contrastRatio(QColor(0x10, 0x12, 0x16), c.accent)
                     ? QColor(Qt::white)
                     : QColor(0x10, 0x12, 0x16);
    // A disabled button still says what it is.
    c.disabledFill = composite(withOpacity(c.text, 0.10), c.control);
    // Tertiary text is pushed to textContrast on the disabled fill, which is the text colour at
    // 10% over control.
    c.disabledText = withContrast(c.tertiary, c.disabledFill, textContrast);
    return c;
}

Colors& current() {
    // Built once, on first use, as the light scheme, which also captures the desktop palette at
    // that moment; apply later assigns over this same object.
    static Colors colors = makeColors(Scheme::light);
    return colors;
}

// Each text style: its stylesheet name and its size relative to the desktop's font.
struct StyleSpec {
    const char* name;
    double scale;
    bool bold;
};

// Gives each style its stylesheet name, size multiplier and weight; body, and any value not
// listed, yields body at 1.0 and regular weight.
StyleSpec styleSpec(TextStyle style) {
    switch (style) {
    case TextStyle::title2:
        return {"title2", 1.55, true};
    case TextStyle::title3:
        return {"title3", 1.28, true};
    case TextStyle::headline:
        return {"headline", 1.05, true};
    case TextStyle::subheadline:
        return {"subheadline", 1.0, false};
    case TextStyle::callout:
        return {"callout", 1.0, false};
    case TextStyle::caption:
        return {"caption", 0.88, false};
    case TextStyle::figure:
        return {"figure", 2.1, true};
    case TextStyle::body:
        break;
    }
    return {"body", 1.0, false};
}

// This name is written into the textStyle property and also builds the @…pt placeholders, so it
// must match the stylesheet's selectors.
const char* textStyleName(TextStyle style) {
    return styleSpec(style).name;
}

// These names become values of the tone property and match the QLabel[tone=…] selectors; primary
// has no selector, so it keeps the plain QLabel colour.
const char* toneName(Tone tone) {
    switch (tone) {
    case Tone::secondary:
        return "secondary";
    case Tone::tertiary:
        return "tertiary";
    case Tone::accent:
        return "accent";
    case Tone::green:
        return "green";
    case Tone::orange:
        return "orange";
    case Tone::red:
        return "red";
    case Tone::blue:
        return "blue";
    case Tone::primary:
        break;
    }
    return "primary";
}

// A dynamic property only takes effect in the stylesheet after a re-polish.
void repolish(QWidget* widget) {
    // A widget that has not been polished yet picks the change up when it is;
    // polishing it now as well would only do the style sheet's work twice.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    // Unpolishing and then polishing makes the style match its selectors again against the new
    // property value; update schedules the repaint.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// The desktop's font size in points (some desktops hand out pixel sizes).
double basePointSize() {
    // Reads the application font on each call, so sizes follow a font that changes later.
    const QFont base = QApplication::font();
    if (base.pointSizeF() > 0)
        return base.pointSizeF();
    // Converts pixels to points at 96 pixels per inch, so a 16 px font gives 12 pt.
    return base.pixelSize() * 72.0 / 96.0;
}

// Rounds to the nearest half point. A 10 pt base with caption's 0.88 gives 8.8; doubled that is
// 17.6, rounded 18, halved 9.0. A 7 pt base gives 6.0, which is raised to the 7.5 floor.
double stylePointSize(TextStyle style) {
    // Captions never shrink below what stays legible.
    return std::max(7.5, std::round(basePointSize() * styleSpec(style).scale * 2) / 2);
}

} // namespace

// Each getter returns a copy taken from the shared set, so callers see a new value only after the
// next apply.
QColor accent() {
    return current().accent;
}
QColor green() {
    return current().green;
}
QColor orange() {
    return current().orange;
}
QColor red() {
    return current().red;
}
QColor blue() {
    return current().blue;
}
QColor primaryText() {
    return current().text;
}
QColor secondaryText() {
    return current().secondary;
}
QColor tertiaryText() {
    return current().tertiary;
}
QColor windowBackground() {
    return current().window;
}
QColor controlBackground() {
    return current().control;
}
QColor onAccent() {
    return current().onAccent;
}
// The same colour as the accent.
QColor focusRing() {
    return current().accent;
}

// Sets the alpha outright rather than scaling the existing one: a colour at 50% given 0.2 ends at
// 0.2.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// The alpha is written as the 0–255 integer from QColor::alpha, not as a 0–1 fraction.
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Darkens on a light background and lightens on a dark one, one HSL lightness percent per step; a
// colour that already meets the ratio comes back unchanged. It stops after 100 steps, or at
// lightness 0 or 1, and returns whatever it has reached by then.
QColor withContrast(QColor color, const QColor& background, double ratio) {
    const bool darken = !isDarkColor(background);
    for (int step = 0; step < 100 && contrastRatio(color, background) < ratio; ++step) {
        float h, s, l, a;
        color.getHslF(&h, &s, &l, &a);
        l = darken ? std::max(0.0f, l - 0.01f) : std::min(1.0f, l + 0.01f);
        color = QColor::fromHslF(h, s, l, a);
    }
    return color;
}

// Blends each channel using only over's alpha; under is treated as opaque and the result is always
// opaque.
QColor composite(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

// Always sets the property and repolishes, even when the style has not changed; setTone below
// skips that case.
void setTextStyle(QWidget* widget, TextStyle style) {
    widget->setProperty("textStyle", QString::fromLatin1(textStyleName(style)));
    repolish(widget);
}

void setTone(QWidget* widget, Tone tone) {
    const QString name = QString::fromLatin1(toneName(tone));
    // An unchanged tone returns early so that repeated calls don't re-polish the widget.
    if (widget->property("tone").toString() == name)
        return;
    widget->setProperty("tone", name);
    repolish(widget);
}

// The painted counterpart of setTone, for custom-drawn text; primary and any unlisted value give
// the primary text colour.
QColor toneColor(Tone tone) {
    switch (tone) {
    case Tone::secondary:
        return secondaryText();
    case Tone::tertiary:
        return tertiaryText();
    case Tone::accent:
        return accent();
    case Tone::green:
        return green();
    case Tone::orange:
        return orange();
    case Tone::red:
        return red();
    case Tone::blue:
        return blue();
    case Tone::primary:
        break;
    }
    return primaryText();
}

// Uses the same size and weight rule the stylesheet applies for this style, on the application
// font's family.
QFont font(TextStyle style) {
    QFont f = QApplication::font();
    f.setPointSizeF(stylePointSize(style));
    if (styleSpec(style).bold)
        f.setWeight(QFont::Bold);
    return f;
}

void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    // save and restore leave the caller's pen, brush and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRing(), 2));
    // Inset by 1 px so that the 2 px pen, which is centred on the path, stays inside rect.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

QFont tabularFigures(QFont font) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // The OpenType tnum feature asks the face to draw tabular digits.
    font.setFeature(QFont::Tag("tnum"), 1);
#else
    // Without font features, the common desktop faces (DejaVu, Noto, Liberation)
    // already draw tabular digits by default; a face known not to is swapped
    // for one that does.
    if (font.family().contains(QLatin1String("Cantarell"), Qt::CaseInsensitive))
        font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
#endif
    return font;
}

// Fills a template with the current colours and sizes, so the sheet must be regenerated and set
// again whenever current() changes, which apply does.
QString styleSheet() {
    const Colors& c = current();
    QString sheet = QStringLiteral(R"(
QMainWindow, #rootView, #screenStack { background: @window; }
#sidebar { background: @control; }
#sidebarDivider { background: @divider; border: none; }
#saveWarning { color: @orange; background: @control; border-bottom: 1px solid @divider; padding: 8px 14px; }
#sidebarTitle { font-size: @title3pt; font-weight: 700; color: @text; }

QScrollArea, QScrollArea > QWidget > QWidget#scrollContent { background: transparent; border: none; }

quillon--ui--SectionCard {
    background: @control;
    border: 1px solid @cardBorder;
    border-radius: 14px;
}

QLabel { color: @text; }
QLabel[textStyle="title2"] { font-size: @title2pt; font-weight: 700; }
QLabel[textStyle="title3"] { font-size: @title3pt; font-weight: 600; }
QLabel[textStyle="headline"] { font-size: @headlinept; font-weight: 700; }
QLabel[textStyle="subheadline"] { font-size: @subheadlinept; }
QLabel[textStyle="callout"] { font-size: @calloutpt; }
QLabel[textStyle="caption"] { font-size: @captionpt; }
QLabel[textStyle="figure"] { font-size: @figurept; font-weight: 700; }
QLabel[tone="secondary"] { color: @secondary; }
QLabel[tone="tertiary"] { color: @tertiary; }
QLabel[tone="accent"] { color: @accent; }
QLabel[tone="green"] { color: @green; }
QLabel[tone="orange"] { color: @orange; }
QLabel[tone="red"] { color: @red; }
QLabel[tone="blue"] { color: @blue; }

QPushButton {
    background: @control;
    color: @text;
    border: 1px solid @buttonBorder;
    border-radius: 7px;
    padding: 5px 14px;
    min-height: 20px;
}
QPushButton:hover { background: @hover; }
QPushButton:pressed { background: @pressed; }
QPushButton:focus { border: 2px solid @focus; padding: 4px 13px; }
QPushButton:disabled { color: @disabledText; background: @disabledFill; border-color: @disabledFill; }
QPushButton[prominent="true"] {
    background: @accent;
    color: @onAccent;
    border: 1px solid @accentDark;
    font-weight: 600;
    padding: 6px 18px;
}
QPushButton[prominent="true"]:hover { background: @accentHover; }
QPushButton[prominent="true"]:pressed { background: @accentDark; }
QPushButton[prominent="true"]:focus { border: 2px solid @onAccent; padding: 5px 17px; }
QPushButton[prominent="true"]:disabled { background: @disabledFill; border-color: @disabledFill; color: @disabledText; }
QPushButton[link="true"] {
    background: transparent; border: 2px solid transparent; border-radius: 4px; padding: 0 2px; min-height: 0;
    color: @accent; text-align: left;
}
QPushButton[link="true"]:hover { text-decoration: underline; }
QPushButton[link="true"]:focus { border-color: @focus; padding: 0 2px; }

QToolButton[borderless="true"] {
    background: transparent;
    border: 2px solid transparent;
    border-radius: 6px;
    padding: 1px 4px;
    color: @accent;
}
QToolButton[borderless="true"]:hover { background: @accentTint; }
QToolButton[borderless="true"]:focus { border-color: @focus; }
QToolButton[borderless="true"]:disabled { color: @disabledText; }
QToolButton[borderless="true"]::menu-indicator { image: none; width: 0; }
QToolButton#rawEditorToggle { color: @text; font-weight: 700; }
QToolButton#rawEditorToggle:hover { background: transparent; }

QFrame#analyzedKeywordRow { background: @rowFaint; border-radius: 6px; }
QFrame#analyzedKeywordRow[broad="true"] { background: @rowRed; }
QFrame#customRunRow { background: @rowFaint; border-radius: 8px; }

QFrame#rawEditorFrame { background: @editorFaint; border: 1px solid @editorBorder; border-radius: 10px; }
QFrame#rawEditorFrame[focused="true"] { border: 2px solid @focus; }
QPlainTextEdit#rawEditor { background: transparent; border: none; color: @text; }

QFrame#termsBox { background: @accentTint; border-radius: 12px; }

QCheckBox { color: @text; spacing: 8px; border: 2px solid transparent; border-radius: 5px; padding: 1px 3px; }
QCheckBox:focus { border-color: @focus; }

QMenu { background: @control; border: 1px solid @buttonBorder; padding: 4px; }
QMenu::item { padding: 5px 22px 5px 14px; border-radius: 5px; color: @text; }
QMenu::item:selected { background: @accent; color: @onAccent; }
QMenu::item:disabled { color: @disabledText; }
QMenu::separator { height: 1px; background: @cardBorder; margin: 4px 6px; }
QMenuBar { background: @control; color: @text; }
QMenuBar::item:selected { background: @accentTint; }

QScrollBar:vertical { background: transparent; width: 11px; margin: 2px 2px 2px 0; }
QScrollBar:horizontal { background: transparent; height: 11px; margin: 0 2px 2px 2px; }
QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 4px; min-height: 32px; }
QScrollBar::handle:horizontal { background: @scrollHandle; border-radius: 4px; min-width: 32px; }
QScrollBar::handle:hover { background: @scrollHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QToolTip { background: @control; color: @text; border: 1px solid @buttonBorder; padding: 4px; }
QMessageBox { background: @window; }
)");
    // Derived shades are computed here from the current set, so the sheet matches the palette that
    // apply installs next to it.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("@window"), css(c.window)},
        {QStringLiteral("@control"), css(c.control)},
        {QStringLiteral("@divider"), css(withOpacity(c.text, 0.12))},
        {QStringLiteral("@cardBorder"), css(withOpacity(c.text, c.scheme == Scheme::dark ? 0.14 : 0.08))},
        {QStringLiteral("@buttonBorder"), css(withOpacity(c.text, 0.22))},
        {QStringLiteral("@hover"), css(composite(withOpacity(c.text, 0.04), c.control))},
        {QStringLiteral("@pressed"), css(composite(withOpacity(c.text, 0.09), c.control))},
        {QStringLiteral("@text"), css(c.text)},
        {QStringLiteral("@secondary"), css(c.secondary)},
        {QStringLiteral("@tertiary"), css(c.tertiary)},
        {QStringLiteral("@disabledFill"), css(c.disabledFill)},
        {QStringLiteral("@disabledText"), css(c.disabledText)},
        {QStringLiteral("@focus"), css(focusRing())},
        {QStringLiteral("@onAccent"), css(c.onAccent)},
        {QStringLiteral("@accentHover"),
         css(c.scheme == Scheme::dark ? c.accent.lighter(108) : c.accent.darker(108))},
        {QStringLiteral("@accentDark"),
         css(c.scheme == Scheme::dark ? c.accent.lighter(118) : c.accent.darker(118))},
        {QStringLiteral("@accentTint"), css(withOpacity(c.accent, 0.12))},
        {QStringLiteral("@accent"), css(c.accent)},
        {QStringLiteral("@green"), css(c.green)},
        {QStringLiteral("@orange"), css(c.orange)},
        {QStringLiteral("@red"), css(c.red)},
        {QStringLiteral("@blue"), css(c.blue)},
        {QStringLiteral("@rowFaint"), css(withOpacity(c.text, 0.05))},
        {QStringLiteral("@rowRed"), css(withOpacity(c.red, 0.09))},
        {QStringLiteral("@scrollHandle"), css(withOpacity(c.text, 0.28))},
        {QStringLiteral("@scrollHover"), css(withOpacity(c.text, 0.42))},
        {QStringLiteral("@editorFaint"), css(withOpacity(c.text, 0.03))},
        {QStringLiteral("@editorBorder"), css(withOpacity(c.text, 0.22))},
    };
    // Replaces each @<style>pt with its point size; for example @captionpt becomes 9pt on a 10 pt
    // desktop font.
    for (TextStyle style : {TextStyle::title2, TextStyle::title3, TextStyle::headline, TextStyle::subheadline,
                            TextStyle::callout, TextStyle::caption, TextStyle::figure})
        sheet.replace(QStringLiteral("@") + QLatin1String(textStyleName(style)) + QStringLiteral("pt"),
                      QString::number(stylePointSize(style)) + QStringLiteral("pt"));
    // Longer names first, so "@accentTint" is not eaten by "@accent".
    QList<std::pair<QString, QString>> ordered = values;
    // Sorts by name length, longest first; names of equal length cannot be prefixes of one
    // another, so their relative order does not matter.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, value] : ordered)
        sheet.replace(name, value);
    return sheet;
}

Scheme systemScheme() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 the desktop reports its scheme directly; an unknown scheme falls through to the
    // palette test below.
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return Scheme::dark;
    case Qt::ColorScheme::Light:
        return Scheme::light;
    default:
        break;
    }
#endif
    // The fallback: dark when the captured desktop window colour has a luminance below 0.18.
    return isDarkColor(systemPalette().color(QPalette::Window)) ? Scheme::dark : Scheme::light;
}

// Light until apply runs with another scheme, because current() starts out light.
Scheme scheme() {
    return current().scheme;
}

void apply(QApplication& app) {
    systemPalette(); // remembered before our own palette replaces it
    apply(app, systemScheme());
}

// current() is replaced before the palette and the stylesheet are built, since both read it.
void apply(QApplication& app, Scheme scheme) {
    // Captures the desktop palette if that has not happened yet, before setPalette below replaces
    // it; makeColors needs the desktop's own colours.
    systemPalette();
    // Fusion is set only if the factory can create it; otherwise the existing style stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    current() = makeColors(scheme);
    const Colors& c = current();

    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::Base, c.control);
    palette.setColor(QPalette::AlternateBase, c.window);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.control);
    palette.setColor(QPalette::ButtonText, c.text);
    palette.setColor(QPalette::ToolTipBase, c.control);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::PlaceholderText, c.tertiary);
    palette.setColor(QPalette::Highlight, c.accent);
    palette.setColor(QPalette::HighlightedText, c.onAccent);
    palette.setColor(QPalette::Link, c.accent);
    palette.setColor(QPalette::Light, c.control.lighter(110));
    palette.setColor(QPalette::Mid, composite(withOpacity(c.text, 0.3), c.control));
    palette.setColor(QPalette::Dark, composite(withOpacity(c.text, 0.5), c.control));
    // Disabled text in these three roles uses the same disabledText as the stylesheet's disabled
    // buttons.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c.disabledText);
    app.setPalette(palette);
    app.setStyleSheet(styleSheet());
    // Keyboard behaviour is installed last, after the style, palette and stylesheet.
    installKeyboardManners(app);
}

} // namespace quillon::ui::theme
