/*
 * Builds the header shown at the top of a screen: an accent-tinted icon in a row beside a column
 * holding the title and a word-wrapped subtitle. The subtitle label stays in the layout but is
 * hidden whenever its text is empty, and setSubtitle keeps that rule when the text changes later.
 */
#include "ui/ScreenHeader.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillon::ui {

ScreenHeader::ScreenHeader(const QString& title, const QString& subtitle, const QString& systemImage,
                           QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel(title))
    , subtitle_(new QLabel(subtitle)) {
    setObjectName(QStringLiteral("screenHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("screenHeaderIcon"));
    // The pixmap is rendered once, at the widget's device pixel ratio at construction.
    iconLabel->setPixmap(iconPixmap(systemImage, 24, theme::accent(), devicePixelRatioF()));
    // The label is slightly larger than the 24-px pixmap. AlignTop keeps the icon level with the
    // title when a long subtitle wraps onto more lines.
    iconLabel->setFixedSize(26, 28);
    iconLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(iconLabel, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->setContentsMargins(0, 0, 0, 0);
    title_->setObjectName(QStringLiteral("screenHeaderTitle"));
    theme::setTextStyle(title_, theme::TextStyle::title2);
    subtitle_->setObjectName(QStringLiteral("screenHeaderSubtitle"));
    subtitle_->setWordWrap(true);
    theme::setTextStyle(subtitle_, theme::TextStyle::subheadline);
    theme::setTone(subtitle_, theme::Tone::secondary);
    // Hiding an empty subtitle leaves no blank line and no extra 5-px spacing under the title.
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // Stretch 1 gives the text column all the width the icon does not use, which lets the subtitle
    // wrap.
    row->addLayout(texts, 1);
}

QString ScreenHeader::title() const {
    return title_->text();
}
QString ScreenHeader::subtitle() const {
    return subtitle_->text();
}

void ScreenHeader::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

} // namespace quillon::ui
