/*
 * A window-modal welcome dialog with four scrollable pages in a stack: welcome with terms,
 * installing the add-on, deck and tag settings, and a tour. A row of progress bars sits above the
 * pages, and Back, Continue and Get Started buttons sit below. setStep is the one place that
 * switches page, recolours the bars, shows the right buttons and makes the forward one default. On
 * the welcome step, Continue stays disabled until the current terms version is accepted. Controls
 * write straight into RunEngine, and the engine's change signals drive refreshTerms,
 * refreshConnection, refreshDeck and the subdeck box, which block their own signals so no write
 * echoes back.
 */
#include "ui/OnboardingSheet.h"

#include "ui/Icons.h"
#include "ui/ProductInfo.h"
#include "ui/SectionCard.h"
#include "ui/StepBadge.h"
#include "ui/TagSourcePanel.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace quillon::ui {

namespace {

// Like textLabel in Labels but without a name parameter; callers set object names themselves where
// a label must be found.
QLabel* wrappedLabel(const QString& text, theme::TextStyle style, theme::Tone tone = theme::Tone::primary) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    theme::setTextStyle(label, style);
    theme::setTone(label, tone);
    return label;
}

// A one-pixel-high frame whose look comes only from styling aimed at the sidebarDivider object
// name.
QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("sidebarDivider"));
    line->setFixedHeight(1);
    return line;
}

// An accent icon beside wrapped text.
QHBoxLayout* iconRow(const QString& image, QWidget* text, const QColor& color, qreal dpr, int size = 18) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(iconPixmap(image, size, color, dpr));
    // The icon column is size + 4 pixels wide, so rows with the same icon size line their text up.
    // Top alignment keeps the icon beside the first line of wrapped text.
    iconLabel->setFixedWidth(size + 4);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

QWidget* heading(const QString& image, const QString& text, qreal dpr) {
    auto* box = new QWidget;
    auto* row = iconRow(image, wrappedLabel(text, theme::TextStyle::title3), theme::accent(), dpr, 20);
    // Zero margins, so the heading lines up with the other page content, whose margins come from
    // the page layout.
    row->setContentsMargins(0, 0, 0, 0);
    box->setLayout(row);
    return box;
}

} // namespace

OnboardingSheet::OnboardingSheet(RunEngine& engine, DesktopServices services, QWidget* parent)
    : QDialog(parent)
    , engine_(engine)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("onboardingSheet"));
    setWindowTitle(QStringLiteral("Welcome to Quillon"));
    // Window modality blocks input to the parent window's hierarchy rather than the whole
    // application.
    setWindowModality(Qt::WindowModal);
    resize(520, 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* progress = new QHBoxLayout;
    progress->setContentsMargins(20, 14, 20, 12);
    progress->setSpacing(6);
    // One bar per step. setStep colours bar i by comparing i with the page index, so stepCount has
    // to match the number of pages built below.
    for (int i = 0; i < stepCount; ++i) {
        auto* bar = new QFrame;
        bar->setObjectName(QStringLiteral("onboardingProgress%1").arg(i));
        bar->setFixedHeight(4);
        progressBars_.append(bar);
        progress->addWidget(bar, 1);
    }
    column->addLayout(progress);
    column->addWidget(divider());

    pages_ = new QStackedWidget;
    // The order must follow the Step enum, because setStep uses int(step) directly as the stack
    // index. The first page holds both the welcome text and the terms box, so terms are accepted
    // on the first step.
    const std::function<QWidget*()> builders[] = {[this] {
                                                      auto* page = new QWidget;
                                                      auto* layout = new QVBoxLayout(page);
                                                      layout->setSpacing(18);
                                                      layout->addWidget(buildWelcome());
                                                      layout->addWidget(buildTermsBox());
                                                      return page;
                                                  },
                                                  [this] { return buildAnkiConnectStep(); },
                                                  [this] { return buildDeckAndTagsStep(); },
                                                  [this] {
                                                      return buildTourStep();
                                                  }};
    for (const auto& build : builders) {
        auto* content = build();
        // Each builder must return a widget whose layout is a QVBoxLayout: the margins are set on
        // layout(), and the cast result is used unchecked.
        content->layout()->setContentsMargins(32, 24, 32, 24);
        // The trailing stretch keeps the content of a short page packed at the top of its scroll
        // area.
        qobject_cast<QVBoxLayout*>(content->layout())->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // A resizable content widget with no horizontal scroll bar makes labels wrap to the dialog
        // width and scroll only vertically.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        pages_->addWidget(scroll);
    }
    column->addWidget(pages_, 1);

    column->addWidget(divider());
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 20, 14);
    back_ = new QPushButton(QStringLiteral("Back"));
    back_->setObjectName(QStringLiteral("backButton"));
    // Back is hidden on the welcome step, which is the one the sheet opens on.
    connect(back_, &QPushButton::clicked, this, [this] { setStep(Step(int(step_) - 1)); });
    bar->addWidget(back_);
    bar->addStretch(1);
    continue_ = new QPushButton(QStringLiteral("Continue"));
    continue_->setObjectName(QStringLiteral("continueButton"));
    continue_->setProperty("prominent", true);
    // Continue is hidden on the tour step, where Get Started replaces it.
    connect(continue_, &QPushButton::clicked, this, [this] { setStep(Step(int(step_) + 1)); });
    bar->addWidget(continue_);
    getStarted_ = new QPushButton(QStringLiteral("Get Started"));
    getStarted_->setObjectName(QStringLiteral("getStartedButton"));
    getStarted_->setProperty("prominent", true);
    // Get Started is the only path to accept(); Escape or closing the window rejects the dialog in
    // the usual QDialog way.
    connect(getStarted_, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(getStarted_);
    column->addLayout(bar);

    connect(&engine_, &RunEngine::acceptedTermsVersionChanged, this, &OnboardingSheet::refreshTerms);
    connect(&engine_, &RunEngine::ankiConnectedChanged, this, &OnboardingSheet::refreshConnection);
    connect(&engine_, &RunEngine::destinationDeckChanged, this, &OnboardingSheet::refreshDeck);
    connect(&engine_, &RunEngine::subdeckOrganizationEnabledChanged, this, [this] {
        // Blocking stops the mirrored value from firing toggled, which would call
        // setSubdeckOrganizationEnabled again.
        const QSignalBlocker block(subdecks_);
        subdecks_->setChecked(engine_.subdeckOrganizationEnabled());
    });
    // The initial refreshes run only after every page is built, because they touch widgets the
    // builders create. setStep goes last and also runs refreshTerms.
    refreshConnection();
    refreshCopyButton();
    refreshDeck();
    setStep(Step::welcome);
}

void OnboardingSheet::setStep(Step step) {
    step_ = step;
    const int index = int(step);
    pages_->setCurrentIndex(index);
    // Bars up to and including the current step use the accent colour, and later ones use
    // secondary text at 25% opacity. For example, at index 2 bars 0, 1 and 2 are accent and bar 3
    // is faded.
    for (int i = 0; i < progressBars_.size(); ++i)
        progressBars_[i]->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 2px;")
                .arg(theme::css(i <= index ? theme::accent()
                                           : theme::withOpacity(theme::secondaryText(), 0.25))));
    // Continue and Get Started are never visible together, and Back appears on every step except
    // welcome.
    back_->setVisible(step != Step::welcome);
    continue_->setVisible(step != Step::tour);
    getStarted_->setVisible(step == Step::tour);
    QPushButton* forward = step == Step::tour ? getStarted_ : continue_;
    // A dialog allows only one default push button, so making the forward button default clears
    // that flag on the other.
    forward->setDefault(true);
    // Continue's enabled state depends on the step, so it is re-evaluated on every switch.
    refreshTerms();
    // Enter walks on through the steps; the welcome step starts on the terms box.
    if (step != Step::welcome)
        forward->setFocus();
}

QWidget* OnboardingSheet::buildWelcome() {
    auto* welcome = new QWidget;
    auto* layout = new QVBoxLayout(welcome);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* tile = new QLabel;
    tile->setObjectName(QStringLiteral("appIconTile"));
    // Drawn once at 64×64 logical pixels, at the dialog's device pixel ratio at construction.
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

    // Pairs of bundled icon identifier and text; an identifier without a drawing would show the
    // fallback icon.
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
        // 22 is the 18-pixel icon plus 4, the same width iconRow would give, so these rows line up
        // with the others.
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
    // The user can only check the box, because it disables itself once accepted. The engine is
    // written only when its stored version differs.
    connect(termsCheckBox_, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked && engine_.acceptedTermsVersion() != currentTermsVersion)
            engine_.setAcceptedTermsVersion(currentTermsVersion);
        // refreshTerms is also called directly, so the box and Continue update even when the
        // engine already held this version and nothing was written.
        refreshTerms();
        // The box disables itself; focus would otherwise fall onto a link.
        if (checked)
            continue_->setFocus();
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
        // A C++17 lambda cannot capture a structured binding, so url is copied into an
        // init-capture. Each button then keeps its own URL.
        connect(link, &QPushButton::clicked, this, [this, url = url] {
            // openLink may be an empty function; calling it unset would throw, so it is checked
            // first.
            if (services_.openLink)
                services_.openLink(url);
        });
        links->addWidget(link);
    }
    links->addStretch(1);
    layout->addLayout(links);

    auto* inShort = wrappedLabel(
        QStringLiteral(
            // Concepts are found on this computer unless the user sets up a
            // concept service, so the summary must not promise either more or less.
            "In short: your Anki collection never leaves this computer, and neither does the text of "
            "the slide decks you upload -- Quillon finds their concepts itself, unless you set up a "
            "concept service in Settings, which then receives that text. Back up your collection -- "
            "this app changes which cards are suspended."),
        theme::TextStyle::caption, theme::Tone::secondary);
    inShort->setObjectName(QStringLiteral("termsSummary"));
    layout->addWidget(inShort);
    return box;
}

void OnboardingSheet::refreshTerms() {
    // Accepted means exactly the current version. An older stored version leaves the box unchecked
    // and enabled, so a new version must be agreed to again.
    const bool accepted = engine_.acceptedTermsVersion() == currentTermsVersion;
    {
        // The blocker keeps setChecked from re-entering the toggled handler and writing to the
        // engine.
        const QSignalBlocker block(termsCheckBox_);
        termsCheckBox_->setChecked(accepted);
    }
    // Once accepted, it cannot be taken back here.
    termsCheckBox_->setEnabled(!accepted);
    // Continue is gated only on the welcome step; every other step leaves it enabled.
    continue_->setEnabled(step_ != Step::welcome || accepted);
}

QWidget* OnboardingSheet::buildAnkiConnectStep() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(14);
    const qreal dpr = devicePixelRatioF();
    layout->addWidget(
        heading(QStringLiteral("puzzlepiece.extension.fill"), QStringLiteral("Install AnkiConnect"), dpr));
    layout->addWidget(wrappedLabel(
        QStringLiteral(
            "This is the one required step. Quillon talks to Anki through a free add-on called AnkiConnect "
            "-- without it, nothing here (searching, unsuspending, subdecks) can reach your collection."),
        theme::TextStyle::callout, theme::Tone::secondary));

    // The full download URL becomes the link target and only its host is shown as the link text.
    auto* hint = wrappedLabel(QStringLiteral("Don't have Anki yet? Install the free desktop app from "
                                             "<a href=\"%1\">%2</a> first, then come back to this step.")
                                  .arg(ankiDownloadUrl.toString(), ankiDownloadUrl.host()),
                              theme::TextStyle::callout);
    hint->setObjectName(QStringLiteral("ankiDownloadHint"));
    hint->setTextFormat(Qt::RichText);
    // QLabel does not open external links by default, so clicks arrive as linkActivated and go
    // through the injected openLink below.
    hint->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(hint, &QLabel::linkActivated, this, [this](const QString& link) {
        if (services_.openLink)
            services_.openLink(QUrl(link));
    });
    layout->addLayout(iconRow(QStringLiteral("arrow.down.app"), hint, theme::accent(), dpr));

    // Anki's menus as they are on Linux: Tools → Add-ons, also Ctrl+Shift+A.
    const char* const steps[] = {
        "Open Anki on this computer", "From Anki's menu bar: Tools → Add-ons (or press Ctrl+Shift+A)",
        "Click “Get Add-ons...”", "Paste in this code, then click OK:", "Restart Anki"};
    // The bound of 5 matches the steps array. Index 3 is the step that gets the code row and the
    // copy button.
    for (int i = 0; i < 5; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new StepBadge(QString::number(i + 1)), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->addWidget(wrappedLabel(QString::fromUtf8(steps[i]), theme::TextStyle::callout));
        if (i == 3) {
            auto* codeRow = new QHBoxLayout;
            auto* code = new QLabel(addOnCode);
            code->setObjectName(QStringLiteral("addOnCode"));
            // Mouse selection lets the user copy the code by hand as well as with the button.
            code->setTextInteractionFlags(Qt::TextSelectableByMouse);
            code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            code->setFrameShape(QFrame::StyledPanel);
            code->setContentsMargins(10, 4, 10, 4);
            codeRow->addWidget(code);
            copy_ = new QPushButton;
            copy_->setObjectName(QStringLiteral("copyCodeButton"));
            connect(copy_, &QPushButton::clicked, this, [this] {
                QClipboard* clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(addOnCode);
                // While justCopied_ is set, the button reads "Copied" with a checkmark icon.
                justCopied_ = true;
                refreshCopyButton();
                // Every press schedules its own reset, so the label returns 1.5 s after the first.
                QTimer::singleShot(1500, this, [this] {
                    justCopied_ = false;
                    refreshCopyButton();
                });
            });
            codeRow->addWidget(copy_);
            codeRow->addStretch(1);
            text->addLayout(codeRow);
        }
        row->addLayout(text, 1);
        layout->addLayout(row);
    }

    connectionBox_ = new QFrame;
    connectionBox_->setObjectName(QStringLiteral("connectionBox"));
    auto* box = new QVBoxLayout(connectionBox_);
    box->setContentsMargins(14, 12, 14, 12);
    auto* top = new QHBoxLayout;
    connectionIcon_ = new QLabel;
    // Starts empty; refreshConnection fills it from the constructor once all pages exist.
    connectionText_ = wrappedLabel({}, theme::TextStyle::callout);
    connectionText_->setObjectName(QStringLiteral("connectionText"));
    check_ = new QPushButton(QStringLiteral("Check"));
    check_->setObjectName(QStringLiteral("checkConnectionButton"));
    // The button only asks the engine to probe. This page shows a new result only when the engine
    // emits ankiConnectedChanged.
    connect(check_, &QPushButton::clicked, &engine_, &RunEngine::probeAnkiNow);
    top->addWidget(connectionIcon_, 0, Qt::AlignTop);
    top->addWidget(connectionText_, 1);
    top->addWidget(check_, 0, Qt::AlignTop);
    box->addLayout(top);
    connectionDiagnosis_ = wrappedLabel({}, theme::TextStyle::caption, theme::Tone::secondary);
    connectionDiagnosis_->setObjectName(QStringLiteral("connectionDiagnosis"));
    connectionDiagnosis_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(connectionDiagnosis_);
    layout->addWidget(connectionBox_);

    layout->addLayout(
        iconRow(QStringLiteral("exclamationmark.circle"),
                wrappedLabel(QStringLiteral("Keep Anki open in the background any time you use Quillon "
                                            "-- if a run ever fails with a connection error, this is "
                                            "almost always why."),
                             theme::TextStyle::caption, theme::Tone::secondary),
                theme::secondaryText(), dpr, 14));
    return page;
}

void OnboardingSheet::refreshCopyButton() {
    // copy_ must already exist: the constructor calls this after buildAnkiConnectStep has created
    // it.
    copy_->setText(justCopied_ ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    copy_->setIcon(icon(justCopied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc")));
}

void OnboardingSheet::refreshConnection() {
    // Every state other than connected is shown as not detected.
    const bool connected = engine_.ankiConnected() == RunEngine::Connection::connected;
    connectionText_->setText(connected
                                 ? QStringLiteral("AnkiConnect is responding -- you're all set.")
                                 : QStringLiteral("Not detected yet. That's fine -- finish setup and come "
                                                  "back, or check again once Anki has restarted."));
    connectionIcon_->setPixmap(
        iconPixmap(connected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed"), 18,
                   connected ? theme::green() : theme::secondaryText(), devicePixelRatioF()));
    // Once connected, the Check button is hidden and this page offers no way to probe again.
    check_->setVisible(!connected);
    // What the last probe found says more than "not detected" alone.
    const AnkiDiagnosis& diagnosis = engine_.ankiDiagnosis();
    connectionDiagnosis_->setText(connected ? QString() : diagnosis.text());
    // The diagnosis line appears only while not connected and only if the last probe recorded a
    // problem.
    connectionDiagnosis_->setVisible(!connected && !diagnosis.problem.isEmpty());
    // The box is tinted green at 14% when connected and grey at 10% otherwise. The #connectionBox
    // selector keeps the tint off the child widgets.
    connectionBox_->setStyleSheet(
        QStringLiteral("QFrame#connectionBox { background: %1; border-radius: 10px; }")
            .arg(theme::css(connected ? theme::withOpacity(theme::green(), 0.14)
                                      : theme::withOpacity(theme::secondaryText(), 0.10))));
}

QWidget* OnboardingSheet::buildDeckAndTagsStep() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(14);
    layout->addWidget(heading(QStringLiteral("rectangle.stack.fill"), QStringLiteral("Set up your deck"),
                              devicePixelRatioF()));
    layout->addWidget(wrappedLabel(
        QStringLiteral(
            "These default to the standard Velmar Step 1 setup -- if that's what you use, there's nothing "
            "to change here. All three stay editable later in Settings."),
        theme::TextStyle::callout, theme::Tone::secondary));

    auto* deckCard = new SectionCard;
    deckCard->body()->addWidget(wrappedLabel(QStringLiteral("Destination deck"), theme::TextStyle::headline));
    deckCard->body()->addWidget(wrappedLabel(
        QStringLiteral(
            "Which deck Quillon searches and unsuspends cards from. Defaults to \"Velmar Step Deck\", what "
            "most people have the official Velmar Step 1 deck named -- change this if yours is named "
            "differently, or you're using a different deck entirely."),
        theme::TextStyle::caption, theme::Tone::secondary));
    deckField_ = new QLineEdit;
    deckField_->setObjectName(QStringLiteral("destinationDeckField"));
    // The placeholder shows the default deck name, which is visible only while the field is empty.
    deckField_->setPlaceholderText(RunEngine::defaultDestinationDeck);
    deckField_->setAccessibleName(QStringLiteral("Destination deck"));
    // Written as typed; an emptied field goes back to the default when left.
    connect(deckField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Each non-blank edit reaches the engine at once. A blank intermediate state is not
        // written, so the engine keeps the last non-blank name while the user types.
        if (!text.trimmed().isEmpty())
            engine_.setDestinationDeck(text);
    });
    connect(deckField_, &QLineEdit::editingFinished, this, [this] {
        if (deckField_->text().trimmed().isEmpty())
            engine_.setDestinationDeck(QString());
        // Copies the engine's value back into the field once editing ends, for example the default
        // after an emptied field.
        refreshDeck();
    });
    deckCard->body()->addWidget(deckField_);
    layout->addWidget(deckCard);

    auto* tagCard = new SectionCard;
    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(wrappedLabel(QStringLiteral("Tag source"), theme::TextStyle::headline));
    captionRow->addWidget(tagSourceInfoButton(false));
    captionRow->addStretch(1);
    tagCard->body()->addLayout(captionRow);
    tagCard->body()->addWidget(wrappedLabel(
        QStringLiteral(
            "Quillon ships with the official Velmar Step 1 tag list built in. If you're on a different or "
            "newer version, or a different deck, fetch your own tags straight from Anki instead -- needs "
            "Anki open with AnkiConnect installed (previous step)."),
        theme::TextStyle::caption, theme::Tone::secondary));
    // The panel does the fetching and resetting itself. This card only shows the engine's status
    // message after a fetch and hides it again on reset.
    auto* panel = new TagSourcePanel(engine_);
    tagCard->body()->addWidget(panel);
    lastFetchMessage_ = wrappedLabel({}, theme::TextStyle::caption, theme::Tone::secondary);
    lastFetchMessage_->setObjectName(QStringLiteral("lastFetchMessage"));
    lastFetchMessage_->hide();
    tagCard->body()->addWidget(lastFetchMessage_);
    connect(panel, &TagSourcePanel::fetchFinished, this, [this] {
        lastFetchMessage_->setText(engine_.statusMessage());
        lastFetchMessage_->show();
    });
    connect(panel, &TagSourcePanel::resetDone, this, [this] {
        lastFetchMessage_->clear();
        lastFetchMessage_->hide();
    });
    layout->addWidget(tagCard);

    auto* subdeckCard = new SectionCard;
    subdecks_ = new QCheckBox(QStringLiteral("Organize into per-lecture subdecks"));
    subdecks_->setObjectName(QStringLiteral("subdeckSwitch"));
    // Read once here; later engine changes arrive through the constructor's connection.
    subdecks_->setChecked(engine_.subdeckOrganizationEnabled());
    // The box writes straight to the engine, and the reverse path blocks signals, so the pair
    // never loops.
    connect(subdecks_, &QCheckBox::toggled, &engine_, &RunEngine::setSubdeckOrganizationEnabled);
    subdeckCard->body()->addWidget(subdecks_);
    subdeckCard->body()->addWidget(wrappedLabel(
        QStringLiteral(
            "Moves each lecture's matched cards into a subdeck named after that lecture, in addition to "
            "unsuspending them. Off by default -- purely opt-in deck reorganization."),
        theme::TextStyle::caption, theme::Tone::secondary));
    layout->addWidget(subdeckCard);
    return page;
}

void OnboardingSheet::refreshDeck() {
    // While the user is typing a non-blank name, engine change signals, including echoes of their
    // own edits, leave the field and its cursor alone.
    if (deckField_->hasFocus() && !deckField_->text().trimmed().isEmpty())
        return;
    // Set only when the text differs, so an equal value does not reset the cursor.
    if (deckField_->text() != engine_.destinationDeck())
        deckField_->setText(engine_.destinationDeck());
}

QWidget* OnboardingSheet::buildTourStep() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(14);
    const qreal dpr = devicePixelRatioF();
    layout->addWidget(wrappedLabel(
        QStringLiteral("You're all set -- open Upload Lecture whenever you're ready for your first one."),
        theme::TextStyle::title3));
    layout->addWidget(heading(QStringLiteral("sparkles"), QStringLiteral("How it works"), dpr));
    layout->addWidget(
        wrappedLabel(QStringLiteral("Three steps, every time you want to catch up on a lecture:"),
                     theme::TextStyle::callout, theme::Tone::secondary));
    // Each entry holds an icon identifier, a title and a description; the text is decoded as UTF-8
    // below.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"square.and.arrow.up", "Upload Lecture",
         "Pick the PDF or PowerPoint for a lecture (or several at once). Quillon reads the slides and finds "
         "the "
         "concepts that are actually testable."},
        {"checklist", "Review & Run",
         "The searches it came up with load in automatically and are checked against your collection, so you "
         "can "
         "see how many cards each one finds -- and drop any that look too broad -- before pressing "
         "Unsuspend. "
         "Nothing changes in Anki until you do."},
        {"clock.arrow.circlepath", "History",
         "Every run is saved with what it matched, so you can undo it later if something looks wrong."},
    };
    for (const auto& [image, title, text] : rows) {
        auto* textBox = new QWidget;
        auto* textColumn = new QVBoxLayout(textBox);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(2);
        textColumn->addWidget(wrappedLabel(QString::fromUtf8(title), theme::TextStyle::headline));
        textColumn->addWidget(
            wrappedLabel(QString::fromUtf8(text), theme::TextStyle::callout, theme::Tone::secondary));
        // The three step rows use 20-pixel accent icons, while the closing hint below uses a
        // 16-pixel orange one.
        layout->addLayout(iconRow(QString::fromLatin1(image), textBox, theme::accent(), dpr, 20));
    }
    layout->addLayout(iconRow(
        QStringLiteral("lightbulb"),
        wrappedLabel(
            QStringLiteral("Not every concept maps to a dedicated tag -- when none fits, Quillon falls back "
                           "to a phrase search instead of guessing at a wrong tag. Either way, the card "
                           "count next to each search tells you at a glance whether it's finding a "
                           "sensible number of cards."),
            theme::TextStyle::caption, theme::Tone::secondary),
        theme::orange(), dpr, 16));
    return page;
}

} // namespace quillon::ui
