#include "ui/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace quillon::ui::theme {

QColor accent() {
    return QColor(0x2F, 0x6F, 0xEB);
}
QColor green() {
    return QColor(0x2E, 0x9D, 0x57);
}
QColor orange() {
    return QColor(0xE0, 0x7B, 0x00);
}
QColor red() {
    return QColor(0xD6, 0x45, 0x45);
}
QColor blue() {
    return QColor(0x1F, 0x8F, 0xD8);
}
QColor primaryText() {
    return QColor(0x1D, 0x21, 0x27);
}
QColor secondaryText() {
    return QColor(0x63, 0x6B, 0x78);
}
QColor tertiaryText() {
    return QColor(0x9A, 0xA1, 0xAC);
}
QColor windowBackground() {
    return QColor(0xF3, 0xF4, 0xF6);
}
QColor controlBackground() {
    return QColor(0xFF, 0xFF, 0xFF);
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

namespace {

const char* textStyleName(TextStyle style) {
    switch (style) {
    case TextStyle::title2:
        return "title2";
    case TextStyle::title3:
        return "title3";
    case TextStyle::headline:
        return "headline";
    case TextStyle::subheadline:
        return "subheadline";
    case TextStyle::callout:
        return "callout";
    case TextStyle::caption:
        return "caption";
    case TextStyle::figure:
        return "figure";
    case TextStyle::body:
        break;
    }
    return "body";
}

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
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

void setTextStyle(QWidget* widget, TextStyle style) {
    widget->setProperty("textStyle", QString::fromLatin1(textStyleName(style)));
    repolish(widget);
}

void setTone(QWidget* widget, Tone tone) {
    const QString name = QString::fromLatin1(toneName(tone));
    if (widget->property("tone").toString() == name)
        return;
    widget->setProperty("tone", name);
    repolish(widget);
}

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

QString styleSheet() {
    const QString accentCss = css(accent());
    const QString text = css(primaryText());
    QString sheet = QStringLiteral(R"(
QMainWindow, #rootView, #screenStack { background: @window; }
#sidebar { background: @control; }
#sidebarDivider { background: @divider; border: none; }
#saveWarning { color: @orange; background: @control; border-bottom: 1px solid @divider; padding: 8px 14px; }
#sidebarTitle { font-size: 17px; font-weight: 700; color: @text; }

QScrollArea, QScrollArea > QWidget > QWidget#scrollContent { background: transparent; border: none; }

quillon--ui--SectionCard {
    background: @control;
    border: 1px solid @cardBorder;
    border-radius: 14px;
}

QLabel { color: @text; }
QLabel[textStyle="title2"] { font-size: 21px; font-weight: 700; }
QLabel[textStyle="title3"] { font-size: 17px; font-weight: 600; }
QLabel[textStyle="headline"] { font-size: 14px; font-weight: 700; }
QLabel[textStyle="subheadline"] { font-size: 13px; }
QLabel[textStyle="callout"] { font-size: 13px; }
QLabel[textStyle="caption"] { font-size: 11px; }
QLabel[textStyle="figure"] { font-size: 28px; font-weight: 700; }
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
QPushButton:disabled { color: @tertiary; border-color: @cardBorder; }
QPushButton[prominent="true"] {
    background: @accent;
    color: #FFFFFF;
    border: 1px solid @accentDark;
    font-weight: 600;
    padding: 6px 18px;
}
QPushButton[prominent="true"]:hover { background: @accentHover; }
QPushButton[prominent="true"]:pressed { background: @accentDark; }
QPushButton[prominent="true"]:disabled { background: @accentFaint; border-color: @accentFaint; color: #FFFFFF; }
QPushButton[link="true"] {
    background: transparent; border: none; padding: 0; min-height: 0;
    color: @accent; text-align: left;
}
QPushButton[link="true"]:hover { text-decoration: underline; }

QToolButton[borderless="true"] {
    background: transparent;
    border: none;
    border-radius: 6px;
    padding: 3px 6px;
    color: @accent;
}
QToolButton[borderless="true"]:hover { background: @accentTint; }
QToolButton[borderless="true"]:disabled { color: @tertiary; }
QToolButton[borderless="true"]::menu-indicator { image: none; width: 0; }
QToolButton#rawEditorToggle { color: @text; font-weight: 700; padding: 2px 2px; }
QToolButton#rawEditorToggle:hover { background: transparent; }

QFrame#analyzedKeywordRow { background: @rowFaint; border-radius: 6px; }
QFrame#analyzedKeywordRow[broad="true"] { background: @rowRed; }
QFrame#customRunRow { background: @rowFaint; border-radius: 8px; }

QFrame#rawEditorFrame { background: @editorFaint; border: 1px solid @editorBorder; border-radius: 10px; }
QPlainTextEdit#rawEditor { background: transparent; border: none; color: @text; }

QFrame#termsBox { background: @accentTint; border-radius: 12px; }

QMenu { background: @control; border: 1px solid @buttonBorder; padding: 4px; }
QMenu::item { padding: 5px 22px 5px 14px; border-radius: 5px; color: @text; }
QMenu::item:selected { background: @accent; color: #FFFFFF; }
QMenu::item:disabled { color: @tertiary; }
QMenu::separator { height: 1px; background: @cardBorder; margin: 4px 6px; }

QScrollBar:vertical { background: transparent; width: 11px; margin: 2px 2px 2px 0; }
QScrollBar:horizontal { background: transparent; height: 11px; margin: 0 2px 2px 2px; }
QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 4px; min-height: 32px; }
QScrollBar::handle:horizontal { background: @scrollHandle; border-radius: 4px; min-width: 32px; }
QScrollBar::handle:hover { background: @scrollHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QToolTip { background: @control; color: @text; border: 1px solid @buttonBorder; padding: 4px; }
QCheckBox { color: @text; spacing: 8px; }
)");
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("@window"), css(windowBackground())},
        {QStringLiteral("@control"), css(controlBackground())},
        {QStringLiteral("@divider"), css(withOpacity(primaryText(), 0.10))},
        {QStringLiteral("@cardBorder"), css(withOpacity(primaryText(), 0.08))},
        {QStringLiteral("@buttonBorder"), css(withOpacity(primaryText(), 0.16))},
        {QStringLiteral("@hover"), css(QColor(0xF6, 0xF7, 0xF9))},
        {QStringLiteral("@pressed"), css(QColor(0xEB, 0xED, 0xF0))},
        {QStringLiteral("@text"), text},
        {QStringLiteral("@secondary"), css(secondaryText())},
        {QStringLiteral("@tertiary"), css(tertiaryText())},
        {QStringLiteral("@accentHover"), css(accent().lighter(110))},
        {QStringLiteral("@accentDark"), css(accent().darker(115))},
        {QStringLiteral("@accentFaint"), css(withOpacity(accent(), 0.40))},
        {QStringLiteral("@accentTint"), css(withOpacity(accent(), 0.10))},
        {QStringLiteral("@accent"), accentCss},
        {QStringLiteral("@green"), css(green())},
        {QStringLiteral("@orange"), css(orange())},
        {QStringLiteral("@red"), css(red())},
        {QStringLiteral("@blue"), css(blue())},
        {QStringLiteral("@rowFaint"), css(withOpacity(primaryText(), 0.04))},
        {QStringLiteral("@rowRed"), css(withOpacity(red(), 0.07))},
        {QStringLiteral("@scrollHandle"), css(withOpacity(primaryText(), 0.22))},
        {QStringLiteral("@scrollHover"), css(withOpacity(primaryText(), 0.35))},
        {QStringLiteral("@editorFaint"), css(withOpacity(primaryText(), 0.025))},
        {QStringLiteral("@editorBorder"), css(withOpacity(primaryText(), 0.12))},
    };
    // Longer names first, so "@accentTint" is not eaten by "@accent".
    QList<std::pair<QString, QString>> ordered = values;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, value] : ordered)
        sheet.replace(name, value);
    return sheet;
}

void apply(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);

    QPalette palette;
    palette.setColor(QPalette::Window, windowBackground());
    palette.setColor(QPalette::WindowText, primaryText());
    palette.setColor(QPalette::Base, controlBackground());
    palette.setColor(QPalette::AlternateBase, windowBackground());
    palette.setColor(QPalette::Text, primaryText());
    palette.setColor(QPalette::Button, controlBackground());
    palette.setColor(QPalette::ButtonText, primaryText());
    palette.setColor(QPalette::ToolTipBase, controlBackground());
    palette.setColor(QPalette::ToolTipText, primaryText());
    palette.setColor(QPalette::PlaceholderText, tertiaryText());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, tertiaryText());
    app.setPalette(palette);

    QFont font = app.font();
    font.setPixelSize(13);
    app.setFont(font);

    app.setStyleSheet(styleSheet());
}

} // namespace quillon::ui::theme
