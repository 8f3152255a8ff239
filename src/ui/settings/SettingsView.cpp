/*
 * Builds the scrolling Settings screen as a column of cards and keeps each in step with RunEngine
 * and UpdateController. The constructor builds the cards in display order, each builder storing
 * its widgets in members, then connects engine and updater signals to refresh methods and calls
 * each refresh once so the first paint shows current values. Controls write straight to engine
 * setters; the refresh methods block signals or respect focus so that syncing a control back from
 * the engine does not echo another write. API key reads and writes run asynchronously in
 * keyTasks_, destructive actions go through the confirm callback, and links open through
 * services_.
 */
#include "ui/settings/SettingsView.h"

#include "async/TaskScope.h"
#include "concepts/ApiKeyStore.h"

#include "ui/Icons.h"
#include "ui/ProductInfo.h"
#include "ui/ScreenHeader.h"
#include "ui/SectionCard.h"
#include "ui/TagSourcePanel.h"
#include "ui/Theme.h"
#include "ui/UpdateController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace quillon::ui {

namespace {

// Word-wrapped label with a text style and tone; the defaults suit the body prose of a card.
QLabel* text(const QString& content, theme::TextStyle style = theme::TextStyle::callout,
             theme::Tone tone = theme::Tone::secondary) {
    auto* label = new QLabel(content);
    label->setWordWrap(true);
    theme::setTextStyle(label, style);
    theme::setTone(label, tone);
    return label;
}

// A card with an accent icon beside its bold title; extra widgets go at the title's end.
SectionCard* card(const QString& image, const QString& title, const QString& name,
                  QWidget* titleExtra = nullptr) {
    // The title does not wrap, so it stays on one line beside its icon and any extra widget.
    auto* c = new SectionCard;
    c->setObjectName(name);
    auto* row = new QHBoxLayout;
    auto* iconLabel = new QLabel;
    // The application-wide pixel ratio is used because the card has no window yet while it is
    // being built.
    iconLabel->setPixmap(iconPixmap(image, 18, theme::accent(), qApp->devicePixelRatio()));
    row->addWidget(iconLabel);
    auto* titleLabel = text(title, theme::TextStyle::headline, theme::Tone::primary);
    titleLabel->setWordWrap(false);
    row->addWidget(titleLabel);
    if (titleExtra)
        row->addWidget(titleExtra);
    row->addStretch(1);
    c->body()->addLayout(row);
    return c;
}

// A row of exclusive checkable buttons standing in for a segmented control.
QButtonGroup* segmented(const QStringList& labels, const QString& accessibleName, QHBoxLayout* into) {
    // The group is parented to the layout it fills, and each button's id is its index in labels.
    // Callers turn ids straight back into enum values, so labels must be listed in the enum's
    // order.
    auto* group = new QButtonGroup(into);
    group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QPushButton(labels[i]);
        b->setCheckable(true);
        // The chosen segment must read as chosen in both themes, not only by focus.
        b->setStyleSheet(
            QStringLiteral("QPushButton:checked { background: %1; border-color: %2; color: %3; }")
                .arg(theme::css(theme::withOpacity(theme::accent(), 0.18)), theme::css(theme::accent()),
                     theme::css(theme::primaryText())));
        b->setAccessibleName(accessibleName + QStringLiteral(": ") + labels[i]);
        group->addButton(b, i);
        into->addWidget(b);
    }
    // The stretch keeps the segments at their natural width, packed to the left.
    into->addStretch(1);
    return group;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("sidebarDivider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

// Subject breaks out to the shared return, so any value the switch does not name also reads
// "Subject".
QString SettingsView::scopeName(CollapseScope scope) {
    switch (scope) {
    case CollapseScope::objective:
        return QStringLiteral("Objective");
    case CollapseScope::lecture:
        return QStringLiteral("Lecture");
    case CollapseScope::subject:
        break;
    }
    return QStringLiteral("Subject");
}

// An empty part shows as "?": versionText("1.2", "") gives "1.2 (?)". Every caller in this file
// passes an empty build number.
QString SettingsView::versionText(const QString& shortVersion, const QString& buildNumber) {
    const auto orUnknown = [](const QString& s) {
        return s.isEmpty() ? QStringLiteral("?") : s;
    };
    return orUnknown(shortVersion) + QStringLiteral(" (") + orUnknown(buildNumber) + QLatin1Char(')');
}

QUrl SettingsView::bugReportLink(const QString& version, const QString& osVersion,
                                 RunEngine::Connection state, const QString& destinationDeck) {
    // Only connected and unknown have their own words; any other state reads "not connected".
    const QString connection = state == RunEngine::Connection::connected ? QStringLiteral("connected")
                               : state == RunEngine::Connection::unknown ? QStringLiteral("unknown")
                                                                         : QStringLiteral("not connected");
    // Blank lines at the top leave room for the user's description above the separator and the
    // details.
    const QString body = QStringLiteral("Describe what happened:\n\n\n") +
                         QStringLiteral("\n\n---\nApp version: ") + version + QStringLiteral("\nLinux: ") +
                         osVersion + QStringLiteral("\nAnkiConnect: ") + connection +
                         QStringLiteral("\nDestination deck: ") + destinationDeck;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportMailAddress);
    QUrlQuery query;
    // Encoded by hand: QUrlQuery leaves '&', '+' and '=' in values as they are.
    const auto encode = [](const QString& s) {
        return QString::fromLatin1(QUrl::toPercentEncoding(s));
    };
    // Each value is percent-encoded before the query is assembled, so an '&' in the version or the
    // deck name cannot split off a new parameter: a deck "A&B" travels as "A%26B".
    query.setQuery(QStringLiteral("subject=") +
                   encode(QStringLiteral("Quillon bug report (%1)").arg(version)) + QStringLiteral("&body=") +
                   encode(body));
    url.setQuery(query);
    // An invalid URL comes back empty, and the bug report button opens nothing in that case.
    return url.isValid() ? url : QUrl();
}

QString SettingsView::conceptServiceURLProblem(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        return QStringLiteral(
            "That is not a web address Quillon can use -- enter one starting with https://, "
            "for example https://concepts.example.org/v1.");
    return {};
}

SettingsView::SettingsView(RunEngine& engine, UpdateController& updates, DesktopServices services,
                           Confirm confirm, QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
    , updates_(updates)
    , services_(std::move(services))
    , confirm_(std::move(confirm))
    , keyTasks_(std::make_unique<TaskScope>()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(16);
    column->addWidget(new ScreenHeader(QStringLiteral("Settings"), {}, QStringLiteral("gearshape")));
    // The list order is the order on screen. Every card must exist before the connections and
    // refresh calls below, which use the widgets the builders stored.
    for (QWidget* c : {insightsCard(), conceptSourceCard(), deckCard(), tagCard(), subdeckCard(),
                       cleanupCard(), updatesCard(), helpCard(), supportCard(), historyCard()})
        column->addWidget(c);
    column->addStretch(1);
    scroll->setWidget(content);

    connect(&engine_, &RunEngine::destinationDeckChanged, this, &SettingsView::refreshDeckTexts);
    connect(&engine_, &RunEngine::subdeckOrganizationEnabledChanged, this, &SettingsView::refreshSubdecks);
    connect(&engine_, &RunEngine::preserveExistingSubdeckPlacementChanged, this,
            &SettingsView::refreshSubdecks);
    connect(&engine_, &RunEngine::isRunningChanged, this, &SettingsView::refreshCleanup);
    connect(&engine_, &RunEngine::knownSubjectsChanged, this, &SettingsView::refreshCleanup);
    connect(&engine_, &RunEngine::knownObjectivesChanged, this, &SettingsView::refreshCleanup);
    // A history change touches three cards: the reset button, the cleanup names (lecture titles
    // come from past runs) and the usage figures.
    connect(&engine_, &RunEngine::historyChanged, this, [this] {
        refreshHistory();
        refreshCleanup();
        refreshInsights();
    });
    connect(&engine_, &RunEngine::tagVersionScopeChanged, this,
            [this] { versionScope_->button(int(engine_.tagVersionScope()))->setChecked(true); });
    connect(&updates_, &UpdateController::statusChanged, this, &SettingsView::refreshUpdates);
    connect(&updates_, &UpdateController::canCheckForUpdatesChanged, this, &SettingsView::refreshUpdates);
    refreshDeckTexts();
    refreshSubdecks();
    refreshCleanup();
    refreshHistory();
    refreshUpdates();
    refreshInsights();
    // The view is not yet visible here, so refreshConceptSource does not read the key store;
    // showEvent does that once the view appears.
    refreshConceptSource();
}

// Defaulted here, where TaskScope is a complete type, as the unique_ptr member needs to destroy
// it.
SettingsView::~SettingsView() = default;

void SettingsView::setInsightsSource(std::function<UsageInsights()> source) {
    // With no source set, every figure shows zero or empty.
    insights_ = std::move(source);
    refreshInsights();
}

void SettingsView::showEvent(QShowEvent* event) {
    // Insights have no change signal; they are pulled from the source each time the screen is
    // shown.
    refreshInsights();
    // Read on show, not at construction: the key store can be swapped after the view exists.
    // The keyring is left alone while the offline finder is chosen.
    if (engine_.usesConceptService())
        refreshStoredKey();
    QWidget::showEvent(event);
}

QWidget* SettingsView::insightsCard() {
    auto* c = card(QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("Usage Insights"),
                   QStringLiteral("insightsCard"));
    c->body()->addWidget(text(QStringLiteral("Your usage patterns, tracked locally on this computer."),
                              theme::TextStyle::caption));
    auto* grid = new QGridLayout;
    const char* const labels[] = {
        "Total lectures processed", "Total cards matched",       "This month",
        "Average per month",        "Average cards per lecture", "Most used feature"};
    // Row i's label pairs with values[i] in refreshInsights, so both lists must keep the same
    // order.
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(text(QString::fromLatin1(labels[i])), i, 0);
        auto* value = text({}, theme::TextStyle::callout, theme::Tone::primary);
        value->setObjectName(QStringLiteral("insightValue%1").arg(i));
        value->setAlignment(Qt::AlignRight);
        insightValues_.append(value);
        grid->addWidget(value, i, 1);
    }
    c->body()->addLayout(grid);
    return c;
}

void SettingsView::refreshInsights() {
    const UsageInsights in = insights_ ? insights_() : UsageInsights{};
    const QString values[] = {QString::number(in.totalLecturesProcessed),
                              QString::number(in.totalCardsMatched),
                              QString::number(in.currentMonthLectures) + QStringLiteral(" lectures"),
                              QString::asprintf("%.1f", in.averageMonthlyLectures),
                              QString::asprintf("%.1f", in.averageCardsPerLecture),
                              in.mostUsedFeature};
    // Bounded by the labels built in insightsCard, six of them, matching the six values above.
    for (int i = 0; i < insightValues_.size(); ++i)
        insightValues_[i]->setText(values[i]);
}

QWidget* SettingsView::conceptSourceCard() {
    auto* c = card(QStringLiteral("sparkles"), QStringLiteral("Concept Source"),
                   QStringLiteral("conceptSourceCard"));
    c->body()->addWidget(text(QStringLiteral(
        "How Quillon finds each lecture's concepts. The built-in finder works offline; a concept service "
        "is only used once you set one up here.")));
    offlineSource_ =
        new QRadioButton(QStringLiteral("Built-in offline finder (nothing leaves this computer)"));
    offlineSource_->setObjectName(QStringLiteral("offlineSourceButton"));
    serviceSource_ = new QRadioButton(QStringLiteral("A concept service"));
    serviceSource_->setObjectName(QStringLiteral("serviceSourceButton"));
    auto* group = new QButtonGroup(c);
    group->addButton(offlineSource_);
    group->addButton(serviceSource_);
    // Only the button that turns on writes, so one switch makes a single setConceptSource call,
    // not two.
    connect(offlineSource_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            engine_.setConceptSource(RunEngine::offlineConceptSource);
    });
    connect(serviceSource_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            engine_.setConceptSource(RunEngine::serviceConceptSource);
    });
    c->body()->addWidget(offlineSource_);
    c->body()->addWidget(serviceSource_);

    serviceBlock_ = new QWidget;
    auto* block = new QGridLayout(serviceBlock_);
    block->setContentsMargins(24, 0, 0, 0);
    auto* urlLabel = text(QStringLiteral("Service address"), theme::TextStyle::callout, theme::Tone::primary);
    // Seeded from the engine; later engine changes overwrite it only while the field is not
    // focused.
    serviceURL_ = new QLineEdit(engine_.conceptServiceURL());
    serviceURL_->setObjectName(QStringLiteral("conceptServiceURLField"));
    serviceURL_->setPlaceholderText(QStringLiteral("https://concepts.example.org/v1"));
    serviceURL_->setAccessibleName(QStringLiteral("Concept service address"));
    urlLabel->setBuddy(serviceURL_);
    // editingFinished fires on Return or when focus leaves, so the address is checked and applied
    // once per edit, not per keystroke.
    connect(serviceURL_, &QLineEdit::editingFinished, this, &SettingsView::applyServiceURL);
    block->addWidget(urlLabel, 0, 0);
    block->addWidget(serviceURL_, 0, 1, 1, 3);
    serviceURLProblem_ = text({}, theme::TextStyle::caption, theme::Tone::red);
    serviceURLProblem_->setObjectName(QStringLiteral("conceptServiceURLProblem"));
    serviceURLProblem_->hide();
    block->addWidget(serviceURLProblem_, 1, 1, 1, 3);

    auto* keyLabel = text(QStringLiteral("API key"), theme::TextStyle::callout, theme::Tone::primary);
    apiKey_ = new QLineEdit;
    apiKey_->setObjectName(QStringLiteral("apiKeyField"));
    apiKey_->setEchoMode(QLineEdit::Password);
    apiKey_->setAccessibleName(QStringLiteral("Concept service API key"));
    keyLabel->setBuddy(apiKey_);
    auto* saveKey = new QPushButton(QStringLiteral("Save Key"));
    saveKey->setObjectName(QStringLiteral("saveKeyButton"));
    // A blank field does nothing here; a key is removed only through Remove Key, which stores an
    // empty string.
    connect(saveKey, &QPushButton::clicked, this, [this] {
        const QString key = apiKey_->text().trimmed();
        if (!key.isEmpty())
            storeKey(key);
    });
    // Return in the key field acts as a click on Save Key.
    connect(apiKey_, &QLineEdit::returnPressed, saveKey, &QPushButton::click);
    removeKey_ = new QPushButton(QStringLiteral("Remove Key"));
    removeKey_->setObjectName(QStringLiteral("removeKeyButton"));
    removeKey_->setProperty("destructive", true);
    // Disabled until a key store read reports that a key is stored.
    removeKey_->setEnabled(false);
    connect(removeKey_, &QPushButton::clicked, this, [this] { storeKey(QString()); });
    block->addWidget(keyLabel, 2, 0);
    block->addWidget(apiKey_, 2, 1);
    block->addWidget(saveKey, 2, 2);
    block->addWidget(removeKey_, 2, 3);
    keyNote_ = text({}, theme::TextStyle::caption);
    keyNote_->setObjectName(QStringLiteral("apiKeyNote"));
    keyNote_->hide();
    block->addWidget(keyNote_, 3, 1, 1, 3);
    block->setColumnStretch(1, 1);
    c->body()->addWidget(serviceBlock_);

    destinationText_ = text({}, theme::TextStyle::caption);
    destinationText_->setObjectName(QStringLiteral("slideTextDestination"));
    c->body()->addWidget(destinationText_);

    connect(&engine_, &RunEngine::conceptSourceChanged, this, &SettingsView::refreshConceptSource);
    connect(&engine_, &RunEngine::slideTextDestinationChanged, this, &SettingsView::refreshConceptSource);
    connect(&engine_, &RunEngine::conceptServiceURLChanged, this, [this] {
        if (!serviceURL_->hasFocus())
            serviceURL_->setText(engine_.conceptServiceURL());
    });
    return c;
}

void SettingsView::refreshConceptSource() {
    const bool service = engine_.usesConceptService();
    const QSignalBlocker a(offlineSource_), b(serviceSource_);
    offlineSource_->setChecked(!service);
    serviceSource_->setChecked(service);
    // Reads the key only when the block is about to appear on a visible view, as when the user
    // switches to the service; a hidden view reads it in showEvent instead.
    if (service && isVisible() && !serviceBlock_->isVisible())
        refreshStoredKey();
    serviceBlock_->setVisible(service);
    destinationText_->setText(engine_.slideTextDestination());
}

void SettingsView::applyServiceURL() {
    const QString address = serviceURL_->text().trimmed();
    // An empty field counts as no problem and is handed to the engine as empty.
    const QString problem = address.isEmpty() ? QString() : conceptServiceURLProblem(address);
    serviceURLProblem_->setText(problem);
    serviceURLProblem_->setVisible(!problem.isEmpty());
    // A refused address never reaches the engine, so uploads keep the last good one.
    if (problem.isEmpty())
        engine_.setConceptServiceURL(address);
}

void SettingsView::refreshStoredKey() {
    // The reply runs in this view's context. Only the placeholder and the Remove button change;
    // the stored key is never put back into the field.
    keyTasks_->spawn(engine_.apiKeyStore().readKey(), this, [this](QString key) {
        const bool stored = !key.isEmpty();
        apiKey_->setPlaceholderText(stored ? QStringLiteral("Stored -- type a new key to replace it")
                                           : QStringLiteral("Paste your API key"));
        removeKey_->setEnabled(stored);
    });
}

void SettingsView::storeKey(const QString& key) {
    // The typed key leaves the field at once; only the store keeps it.
    apiKey_->clear();
    // An empty key means the stored one is removed.
    const bool removing = key.isEmpty();
    keyTasks_->spawn(engine_.apiKeyStore().writeKey(key), this, [this, removing](KeyStoreResult result) {
        // The store's own message wins; otherwise a default note fits the action. The tone is red
        // on failure, orange when the write succeeded but was not persisted, and secondary
        // otherwise.
        QString note = result.message;
        if (note.isEmpty())
            note = removing ? QStringLiteral("The API key was removed.")
                            : QStringLiteral("The API key is stored in the system keyring.");
        keyNote_->setText(note);
        keyNote_->show();
        theme::setTone(keyNote_, result.ok ? (result.persisted ? theme::Tone::secondary : theme::Tone::orange)
                                           : theme::Tone::red);
        // Re-read after every write so the placeholder and Remove button match what the store now
        // holds.
        refreshStoredKey();
    });
}

QWidget* SettingsView::deckCard() {
    auto* c = card(QStringLiteral("rectangle.stack.fill"), QStringLiteral("Destination Deck"),
                   QStringLiteral("deckCard"));
    c->body()->addWidget(text(QStringLiteral(
        "Which deck Quillon searches and unsuspends cards from -- defaults to \"Velmar Step "
        "Deck\", what most people have the official Velmar Step 1 deck named. Change this if "
        "yours is named differently, you're on a different Velmar version, or you're using this "
        "app with a different deck entirely.")));
    deckField_ = new QLineEdit(engine_.destinationDeck());
    deckField_->setObjectName(QStringLiteral("destinationDeckField"));
    deckField_->setPlaceholderText(RunEngine::defaultDestinationDeck);
    deckField_->setAccessibleName(QStringLiteral("Destination deck"));
    // textEdited fires only for user edits, so each non-blank edit goes to the engine at once; a
    // blank one waits for editingFinished.
    connect(deckField_, &QLineEdit::textEdited, this, [this](const QString& value) {
        if (!value.trimmed().isEmpty())
            engine_.setDestinationDeck(value);
    });
    // An emptied field goes back to the default once it is left.
    connect(deckField_, &QLineEdit::editingFinished, this, [this] {
        if (deckField_->text().trimmed().isEmpty())
            engine_.setDestinationDeck(QString());
    });
    c->body()->addWidget(deckField_);
    return c;
}

QWidget* SettingsView::tagCard() {
    auto* c = card(QStringLiteral("tag.fill"), QStringLiteral("Tag Source"), QStringLiteral("tagCard"),
                   tagSourceInfoButton(true));
    c->body()->addWidget(text(QStringLiteral(
        "Quillon ships with the official Velmar Step 1 tag list built in. If you're on a "
        "newer/different Velmar version, or using this with a different deck, fetch your own current "
        "tag list straight from Anki instead.")));
    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(text(QStringLiteral("Scope to"), theme::TextStyle::caption));
    // Segment ids 0, 1 and 2 are cast to TagVersionScope, so this order must match the enum's.
    versionScope_ = segmented({tagVersionScopeRawValue(TagVersionScope::all),
                               tagVersionScopeRawValue(TagVersionScope::step1),
                               tagVersionScopeRawValue(TagVersionScope::step2)},
                              QStringLiteral("Tag Version Scope"), scopeRow);
    versionScope_->button(int(engine_.tagVersionScope()))->setChecked(true);
    connect(versionScope_, &QButtonGroup::idClicked, this,
            [this](int id) { engine_.setTagVersionScope(TagVersionScope(id)); });
    c->body()->addLayout(scopeRow);
    c->body()->addWidget(
        text(QStringLiteral(
                 "If your tag set mixes multiple Step 1/Step 2 versions at once (common after fetching from "
                 "Anki, since old leftover tags can still coexist alongside current ones), this narrows "
                 "matching to just the newest version of the family you pick. “All Tags” uses everything "
                 "as-is."),
             theme::TextStyle::caption));
    c->body()->addWidget(new TagSourcePanel(engine_));
    return c;
}

QWidget* SettingsView::subdeckCard() {
    auto* c = card(QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("Per-lecture subdecks"),
                   QStringLiteral("subdeckCard"));
    subdeckText_ = text({});
    c->body()->addWidget(subdeckText_);
    organize_ = new QCheckBox(QStringLiteral("Organize into per-lecture subdecks"));
    organize_->setObjectName(QStringLiteral("organizeSwitch"));
    // Wired straight to the engine setter; refreshSubdecks blocks this signal when it syncs the
    // box from the engine.
    connect(organize_, &QCheckBox::toggled, &engine_, &RunEngine::setSubdeckOrganizationEnabled);
    c->body()->addWidget(organize_);
    keepBlock_ = new QWidget;
    auto* keep = new QVBoxLayout(keepBlock_);
    keep->setContentsMargins(0, 0, 0, 0);
    keep->addWidget(divider());
    keep_ = new QCheckBox(QStringLiteral("Keep cards in the subdeck that claimed them first"));
    keep_->setObjectName(QStringLiteral("keepSwitch"));
    connect(keep_, &QCheckBox::toggled, &engine_, &RunEngine::setPreserveExistingSubdeckPlacement);
    keep->addWidget(keep_);
    keepText_ = text({}, theme::TextStyle::caption);
    keep->addWidget(keepText_);
    c->body()->addWidget(keepBlock_);
    return c;
}

void SettingsView::refreshSubdecks() {
    const QSignalBlocker a(organize_), b(keep_);
    organize_->setChecked(engine_.subdeckOrganizationEnabled());
    keep_->setChecked(engine_.preserveExistingSubdeckPlacement());
    // The keep option shows only while per-lecture subdecks are on.
    keepBlock_->setVisible(engine_.subdeckOrganizationEnabled());
}

QWidget* SettingsView::cleanupCard() {
    auto* c = card(QStringLiteral("arrow.uturn.backward.square"), QStringLiteral("Deck Cleanup"),
                   QStringLiteral("cleanupCard"));
    cleanupText_ = text({});
    c->body()->addWidget(cleanupText_);
    auto* scopeRow = new QHBoxLayout;
    // Segment ids 0, 1 and 2 are cast to CollapseScope, so subject, objective, lecture must be the
    // enum's order.
    cleanupScope_ = segmented({scopeName(CollapseScope::subject), scopeName(CollapseScope::objective),
                               scopeName(CollapseScope::lecture)},
                              QStringLiteral("Scope"), scopeRow);
    cleanupScope_->button(0)->setChecked(true);
    connect(cleanupScope_, &QButtonGroup::idClicked, this,
            [this](int id) { setCollapseScope(CollapseScope(id)); });
    c->body()->addLayout(scopeRow);
    cleanupEmpty_ = text({}, theme::TextStyle::caption);
    cleanupEmpty_->setObjectName(QStringLiteral("cleanupEmptyText"));
    c->body()->addWidget(cleanupEmpty_);
    cleanupChooser_ = new QComboBox;
    cleanupChooser_->setObjectName(QStringLiteral("cleanupChooser"));
    cleanupChooser_->setAccessibleName(QStringLiteral("Name to move back"));
    // Index 0 is the "Choose one…" prompt, so picking it clears the choice. activated fires only
    // on a user pick, so the list rebuild in refreshCleanup does not re-enter here.
    connect(cleanupChooser_, &QComboBox::activated, this, [this](int index) {
        collapseValue_ = index > 0 ? cleanupChooser_->itemText(index) : QString();
        refreshCleanup();
    });
    c->body()->addWidget(cleanupChooser_);
    auto* row = new QHBoxLayout;
    moveBack_ = new QPushButton(icon(QStringLiteral("arrow.uturn.backward")), {});
    moveBack_->setObjectName(QStringLiteral("moveBackButton"));
    moveBack_->setProperty("destructive", true);
    connect(moveBack_, &QPushButton::clicked, this, [this] {
        const QString deck = engine_.destinationDeck();
        const ConfirmationRequest ask{
            QStringLiteral("Move all matching cards back to %1?").arg(deck),
            QStringLiteral(
                "Every subdeck under %1 matching %2 “%3” will have its cards moved back to %1. This only "
                "changes deck placement -- it doesn't suspend, unsuspend, or delete any cards.")
                .arg(deck, scopeName(collapseScope_).toLower(), collapseValue_),
            QStringLiteral("Move Back"), true};
        // Without a confirm callback, or if the user declines, nothing is moved.
        if (confirm_ && confirm_(this, ask))
            engine_.startMoveSubdeckCardsBack(collapseValue_, this);
    });
    moveBackBusy_ = new QProgressBar;
    // A 0 to 0 range makes Qt show a busy bar with no fixed progress.
    moveBackBusy_->setRange(0, 0);
    moveBackBusy_->setFixedSize(60, 6);
    moveBackBusy_->setTextVisible(false);
    row->addWidget(moveBack_);
    row->addWidget(moveBackBusy_);
    row->addStretch(1);
    c->body()->addLayout(row);
    return c;
}

void SettingsView::setCollapseScope(CollapseScope scope) {
    // A name chosen under one scope means nothing under another, so it is dropped when the scope
    // really changes; re-selecting the same scope keeps it. The segment is also checked here for
    // calls that do not come from a click.
    if (scope != collapseScope_)
        collapseValue_.clear();
    collapseScope_ = scope;
    cleanupScope_->button(int(scope))->setChecked(true);
    refreshCleanup();
}

QStringList SettingsView::collapseOptions() const {
    switch (collapseScope_) {
    case CollapseScope::objective:
        return engine_.knownObjectives();
    case CollapseScope::lecture:
        return engine_.knownLectureTitles();
    case CollapseScope::subject:
        break;
    }
    return engine_.knownSubjects();
}

void SettingsView::refreshCleanup() {
    const QStringList options = collapseOptions();
    // A chosen name that is no longer offered is dropped, so Move Back cannot target a stale name.
    if (!options.contains(collapseValue_))
        collapseValue_.clear();
    cleanupEmpty_->setText(
        QStringLiteral("No %1s to show yet -- these come from what's been typed into Upload "
                       "Lecture's Subject/Study Objective fields (or, for Lecture, past run "
                       "titles).")
            .arg(scopeName(collapseScope_).toLower()));
    cleanupEmpty_->setVisible(options.isEmpty());
    cleanupChooser_->setVisible(!options.isEmpty());
    cleanupChooser_->clear();
    cleanupChooser_->addItem(QStringLiteral("Choose one…"));
    cleanupChooser_->addItems(options);
    // The index is the name's position plus one for the prompt: options [A, B] with B chosen give
    // index 2.
    cleanupChooser_->setCurrentIndex(collapseValue_.isEmpty() ? 0 : int(options.indexOf(collapseValue_)) + 1);
    // Move Back needs a chosen name and no run under way; the busy bar shows whenever the engine
    // is running.
    moveBack_->setEnabled(!engine_.isRunning() && !collapseValue_.isEmpty());
    moveBackBusy_->setVisible(engine_.isRunning());
}

void SettingsView::refreshDeckTexts() {
    const QString deck = engine_.destinationDeck();
    // A field the user has focused and emptied is left alone until editing finishes; otherwise the
    // text is replaced only when it differs, so an unchanged field keeps its cursor.
    if (!deckField_->hasFocus() || !deckField_->text().trimmed().isEmpty())
        if (deckField_->text() != deck)
            deckField_->setText(deck);
    // The three explanations and the button title all name the current deck, so they are rebuilt
    // on every deck change.
    subdeckText_->setText(
        QStringLiteral(
            "When on, every run also moves each lecture's matched cards into a subdeck under %1 named "
            "after that lecture (e.g. \"%1::CANN::<Lecture Title>\"), so they're reachable both from the "
            "overarching deck and on their own for focused per-lecture studying. This only reorganizes "
            "deck placement -- it doesn't change which cards get suspended/unsuspended. Off by default.")
            .arg(deck));
    keepText_->setText(
        QStringLiteral(
            "Lectures often share cards. With this on, a card that was already unsuspended AND already "
            "filed under an earlier lecture's subdeck stays there instead of being pulled into today's -- "
            "so re-running a new lecture never quietly shrinks a study set you already built. Cards still "
            "sitting loose in %1, and any card this run newly unsuspends, are filed normally either way.")
            .arg(deck));
    cleanupText_->setText(
        QStringLiteral(
            "Anki deletes a deck's cards when you delete the deck itself -- deleting an EMPTY deck is "
            "always safe. Use this to empty an entire subject's, objective's, or single lecture's worth "
            "of subdecks back into %1 first, then delete the now-empty subdeck(s) yourself in Anki.")
            .arg(deck));
    moveBack_->setText(QStringLiteral("Move Back to %1").arg(deck));
}

QWidget* SettingsView::updatesCard() {
    auto* c =
        card(QStringLiteral("arrow.down.circle"), QStringLiteral("Updates"), QStringLiteral("updatesCard"));
    auto* row = new QHBoxLayout;
    row->addWidget(
        text(QStringLiteral("Version ") + versionText(QApplication::applicationVersion(), QString()),
             theme::TextStyle::callout, theme::Tone::primary));
    row->addStretch(1);
    checkUpdates_ =
        new QPushButton(icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Check for Updates"));
    checkUpdates_->setObjectName(QStringLiteral("checkUpdatesButton"));
    connect(checkUpdates_, &QPushButton::clicked, &updates_, &UpdateController::checkForUpdates);
    row->addWidget(checkUpdates_);
    c->body()->addLayout(row);
    updateNote_ = text({}, theme::TextStyle::caption);
    updateNote_->setObjectName(QStringLiteral("updateNote"));
    c->body()->addWidget(updateNote_);
    return c;
}

void SettingsView::refreshUpdates() {
    // Whether a check can start follows the updater; the note below depends only on its status.
    checkUpdates_->setEnabled(updates_.canCheckForUpdates());
    switch (updates_.status()) {
    case UpdateController::Status::missingFeedURL:
        updateNote_->setText(
            QStringLiteral("Updater is linked but not configured -- no feed address is set, so it "
                           "can't check."));
        theme::setTone(updateNote_, theme::Tone::orange);
        updateNote_->show();
        break;
    case UpdateController::Status::notBuiltIn:
        updateNote_->setText(
            QStringLiteral("This build doesn't include the updater, so new versions have to be "
                           "downloaded manually from the website."));
        theme::setTone(updateNote_, theme::Tone::secondary);
        updateNote_->show();
        break;
    case UpdateController::Status::ready:
        updateNote_->hide();
        break;
    }
}

QWidget* SettingsView::helpCard() {
    auto* c =
        card(QStringLiteral("questionmark.circle.fill"), QStringLiteral("Help"), QStringLiteral("helpCard"));
    c->body()->addWidget(text(QStringLiteral(
        "Walks back through the AnkiConnect setup steps and a quick tour of how Quillon works.")));
    auto* again = new QPushButton(icon(QStringLiteral("arrow.counterclockwise")),
                                  QStringLiteral("View Setup Instructions Again"));
    again->setObjectName(QStringLiteral("setupAgainButton"));
    // Only resets the onboarding flag in the engine; nothing else on this screen changes.
    connect(again, &QPushButton::clicked, this, [this] { engine_.setHasCompletedOnboarding(false); });
    c->body()->addWidget(again, 0, Qt::AlignLeft);
    return c;
}

QWidget* SettingsView::supportCard() {
    auto* c = card(QStringLiteral("envelope.fill"), QStringLiteral("Support"), QStringLiteral("supportCard"));
    c->body()->addWidget(
        text(QStringLiteral(
                 "Report a bug, or a lecture that matched the wrong cards (or missed ones it should have "
                 "found). Opens an email to %1 with your app version and setup details already filled in -- "
                 "just describe what happened.")
                 .arg(supportMailAddress)));
    auto* report = new QPushButton(icon(QStringLiteral("exclamationmark.bubble")),
                                   QStringLiteral("Report a Bug or Mismatched Cards"));
    report->setObjectName(QStringLiteral("reportBugButton"));
    connect(report, &QPushButton::clicked, this, [this] {
        // Built at click time so the report carries the current connection state and deck. An
        // empty link, or no openLink service, opens nothing.
        const QUrl link =
            bugReportLink(versionText(QApplication::applicationVersion(), QString()),
                          QSysInfo::prettyProductName(), engine_.ankiConnected(), engine_.destinationDeck());
        if (!link.isEmpty() && services_.openLink)
            services_.openLink(link);
    });
    c->body()->addWidget(report, 0, Qt::AlignLeft);
    return c;
}

QWidget* SettingsView::historyCard() {
    auto* c = card(QStringLiteral("trash"), QStringLiteral("History"), QStringLiteral("historyCard"));
    c->body()->addWidget(text(QStringLiteral(
        "Clears every run from the History and Lectures tabs. This only forgets local history -- "
        "it doesn't undo anything a run unsuspended in Anki.")));
    resetHistory_ = new QPushButton(icon(QStringLiteral("trash")), QStringLiteral("Reset History"));
    resetHistory_->setObjectName(QStringLiteral("resetHistoryButton"));
    resetHistory_->setProperty("destructive", true);
    connect(resetHistory_, &QPushButton::clicked, this, [this] {
        // The record count is read when the button is clicked, so the prompt matches the history
        // at that moment.
        const ConfirmationRequest ask{
            QStringLiteral("Reset all history?"),
            QStringLiteral("This permanently deletes all %1 run record(s). This can't be undone.")
                .arg(engine_.history().size()),
            QStringLiteral("Reset History"), true};
        if (confirm_ && confirm_(this, ask))
            engine_.clearHistory();
    });
    c->body()->addWidget(resetHistory_, 0, Qt::AlignLeft);
    return c;
}

void SettingsView::refreshHistory() {
    // Disabled on empty history; kept current through the historyChanged connection in the
    // constructor.
    resetHistory_->setEnabled(!engine_.history().isEmpty());
}

} // namespace quillon::ui
