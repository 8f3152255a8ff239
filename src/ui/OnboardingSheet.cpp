#include "ui/OnboardingSheet.h"

#include "ui/Icons.h"
#include "ui/ProductInfo.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon::ui {

namespace {

QLabel* wrappedLabel(const QString& text, theme::TextStyle style, theme::Tone tone = theme::Tone::primary) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    theme::setTextStyle(label, style);
    theme::setTone(label, tone);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("sidebarDivider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

OnboardingSheet::OnboardingSheet(RunEngine& engine, DesktopServices services, QWidget* parent)
    : QDialog(parent)
    , engine_(engine)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("onboardingSheet"));
    setWindowTitle(QStringLiteral("Welcome to Quillon"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(32, 28, 32, 24);
    contentLayout->setSpacing(18);
    contentLayout->addWidget(buildWelcome());
    contentLayout->addWidget(buildTermsBox());
    column->addWidget(content);

    column->addWidget(divider());
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 20, 14);
    bar->addStretch(1);
    getStarted_ = new QPushButton(QStringLiteral("Get Started"));
    getStarted_->setObjectName(QStringLiteral("getStartedButton"));
    getStarted_->setProperty("prominent", true);
    getStarted_->setDefault(true);
    connect(getStarted_, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(getStarted_);
    column->addLayout(bar);

    connect(&engine_, &RunEngine::acceptedTermsVersionChanged, this, &OnboardingSheet::refreshTerms);
    refreshTerms();
}

QWidget* OnboardingSheet::buildWelcome() {
    auto* welcome = new QWidget;
    auto* layout = new QVBoxLayout(welcome);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* tile = new QLabel;
    tile->setObjectName(QStringLiteral("appIconTile"));
    tile->setPixmap(appIcon().pixmap(QSize(64, 64), devicePixelRatioF()));
    layout->addWidget(tile, 0, Qt::AlignHCenter);

    auto* title = wrappedLabel(QStringLiteral("Welcome to Quillon"), theme::TextStyle::title2);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* intro = wrappedLabel(
        QStringLiteral("Upload a lecture, and Quillon finds and unsuspends the Velmar flashcards "
                       "that actually cover it -- no more hand-searching tags after every class."),
        theme::TextStyle::subheadline, theme::Tone::secondary);
    intro->setAlignment(Qt::AlignCenter);
    layout->addWidget(intro);
    layout->addSpacing(6);

    const std::pair<const char*, const char*> needs[] = {
        {"puzzlepiece.extension.fill",
         "A free Anki add-on (AnkiConnect) so this app can talk to your collection"},
        {"power", "Anki open in the background whenever you use it"},
    };
    for (const auto& [image, text] : needs) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* iconLabel = new QLabel;
        iconLabel->setPixmap(
            iconPixmap(QString::fromLatin1(image), 18, theme::accent(), devicePixelRatioF()));
        iconLabel->setFixedWidth(22);
        row->addWidget(iconLabel, 0, Qt::AlignTop);
        row->addWidget(wrappedLabel(QString::fromUtf8(text), theme::TextStyle::callout), 1);
        layout->addLayout(row);
    }
    layout->addWidget(wrappedLabel(QStringLiteral("Takes about a minute to set up. Let's go."),
                                   theme::TextStyle::caption, theme::Tone::secondary));
    return welcome;
}

QWidget* OnboardingSheet::buildTermsBox() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("termsBox"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    termsCheckBox_ = new QCheckBox(QStringLiteral("I agree to the Terms of Service and Privacy Policy"));
    termsCheckBox_->setObjectName(QStringLiteral("termsCheckBox"));
    connect(termsCheckBox_, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked && engine_.acceptedTermsVersion() != currentTermsVersion)
            engine_.setAcceptedTermsVersion(currentTermsVersion);
        refreshTerms();
    });
    layout->addWidget(termsCheckBox_);

    auto* links = new QHBoxLayout;
    links->setContentsMargins(26, 0, 0, 0);
    links->setSpacing(16);
    const std::tuple<const char*, const char*, QUrl> linkSpecs[] = {
        {"termsLink", "Read the Terms of Service", termsOfServiceUrl},
        {"privacyLink", "Read the Privacy Policy", privacyPolicyUrl},
    };
    for (const auto& [name, text, url] : linkSpecs) {
        auto* link = new QPushButton(QString::fromLatin1(text));
        link->setObjectName(QString::fromLatin1(name));
        link->setProperty("link", true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFlat(true);
        connect(link, &QPushButton::clicked, this, [this, url = url] {
            if (services_.openLink)
                services_.openLink(url);
        });
        links->addWidget(link);
    }
    links->addStretch(1);
    layout->addLayout(links);

    auto* inShort = wrappedLabel(
        QStringLiteral(
            "In short: your Anki collection never leaves this computer, but the text of slide decks you "
            "upload "
            "is sent to Google's Gemini API to identify concepts. Back up your collection -- this app "
            "changes which cards are suspended."),
        theme::TextStyle::caption, theme::Tone::secondary);
    inShort->setObjectName(QStringLiteral("termsSummary"));
    layout->addWidget(inShort);
    return box;
}

void OnboardingSheet::refreshTerms() {
    const bool accepted = engine_.acceptedTermsVersion() == currentTermsVersion;
    {
        const QSignalBlocker block(termsCheckBox_);
        termsCheckBox_->setChecked(accepted);
    }
    // Once accepted, it cannot be taken back here.
    termsCheckBox_->setEnabled(!accepted);
    getStarted_->setEnabled(accepted);
}

} // namespace quillon::ui
