/*
 * Builds the Upload Lecture screen: a scrollable column with a card for choosing slide decks, a
 * card with subject and objective pickers, the derive button, the engine's status line and a note
 * on where slide text goes. The list `selectedFiles_` is the only model. Every add or remove
 * rebuilds the file rows from it, and every change ends in `refreshDerive`, which recomputes the
 * button's label, busy state and enabled state. Files arrive from the injected `ChooseFiles`
 * function or from drag and drop, and both paths go through `addFiles`. `derive` hands copies of
 * the list and the picker values to the pipeline's `start`, then clears the screen. Engine signals
 * keep the status text, picker options, organize sentence and button in step with the engine.
 */
#include "ui/upload/UploadLectureView.h"

#include "ui/ElidedLabel.h"
#include "ui/Icons.h"
#include "ui/Labels.h"
#include "ui/ProgressButton.h"
#include "ui/ScreenHeader.h"
#include "ui/SectionCard.h"
#include "ui/Theme.h"
#include "ui/upload/TaxonomyPicker.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon::ui {

// Each call opens a fresh modal dialog. A cancel returns an empty list, which `addFiles` treats as
// nothing to add.
ChooseFiles systemChooseFiles() {
    return [](QWidget* parent) {
        QFileDialog dialog(parent,
                           QStringLiteral("Choose one or more lecture slide decks (PDF or PowerPoint)."));
        // ExistingFiles allows several files to be picked at once, and only files that already
        // exist.
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // The name filter only narrows what the dialog shows. `addFiles` still tests every
        // returned path with `isSlideDeck`.
        dialog.setNameFilter(QStringLiteral("Slide decks (*.pdf *.pptx)"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        if (dialog.exec() != QDialog::Accepted)
            return QStringList();
        return dialog.selectedFiles();
    };
}

// `engine_` is stored as a reference, so the engine must outlive this view. The build order
// matters: the cards create `subject_`, `objective_`, `organizeText_` and `noFiles_` before the
// signal lambdas below dereference them. `derive_` must exist before the final `rebuildFileRows`
// call reaches `refreshDerive`.
UploadLectureView::UploadLectureView(RunEngine& engine, UploadPipeline pipeline, ChooseFiles chooseFiles,
                                     QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
    , pipeline_(std::move(pipeline))
    , chooseFiles_(std::move(chooseFiles)) {
    setObjectName(QStringLiteral("uploadLectureView"));
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // A resizable scroll widget stretches the content to the viewport's width. With the minimum
    // width set below, a viewport narrower than 680 px scrolls horizontally instead of squeezing
    // the cards.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    content->setMinimumWidth(680);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new ScreenHeader(
        QStringLiteral("Upload Lecture"),
        QStringLiteral(
            "Upload a slide deck (or several at once) and Quillon will read through it and figure out "
            "which Velmar searches actually cover it -- no manual tag-hunting."),
        QStringLiteral("square.and.arrow.up")));
    column->addWidget(buildFilesCard());
    column->addWidget(buildOrganizeCard());

    // With a count of 0, `deriveLabel` gives the plain "Derive Searches" text. `refreshDerive`
    // replaces it once files are counted.
    derive_ = new ProgressButton(deriveLabel(0));
    derive_->setObjectName(QStringLiteral("deriveButton"));
    derive_->setProperty("prominent", true);
    derive_->setIcon(tintedIcon(QStringLiteral("sparkles"), Qt::white));
    derive_->setIconSize(QSize(13, 13));
    derive_->setCursor(Qt::PointingHandCursor);
    connect(derive_, &QPushButton::clicked, this, &UploadLectureView::derive);
    column->addWidget(derive_, 0, Qt::AlignLeft);

    status_ = textLabel(engine_.statusMessage(), theme::TextStyle::caption, theme::Tone::secondary,
                        QStringLiteral("uploadStatusLine"));
    // The status line is capped at three lines plus 2 px, so a long engine message cannot push the
    // rest of the column down. For example, a line spacing of 16 px gives a cap of 50 px.
    status_->setMaximumHeight(3 * status_->fontMetrics().lineSpacing() + 2);
    column->addWidget(status_);

    // Where slide text goes, said before anything is chosen.
    const QString destination =
        pipeline_.isAvailable()
            ? pipeline_.slideTextDestination
            : QStringLiteral(
                  "Reading slide decks isn't part of this build yet, so Derive Searches stays off. "
                  "Nothing you choose here leaves this computer.");
    destination_ = textLabel(destination, theme::TextStyle::caption, theme::Tone::secondary,
                             QStringLiteral("slideTextDestination"));
    column->addWidget(destination_);
    column->addWidget(textLabel(
        QStringLiteral("Once derived, the searches load into Review & Run so you can double-check (and "
                       "edit, if anything looks off) before anything touches Anki."),
        theme::TextStyle::caption, theme::Tone::secondary));
    column->addStretch(1);
    scroll->setWidget(content);

    // While the engine runs, `refreshDerive` marks the button busy, and `canDerive` turns false,
    // which disables it.
    connect(&engine_, &RunEngine::isRunningChanged, this, &UploadLectureView::refreshDerive);
    connect(&engine_, &RunEngine::statusMessageChanged, this,
            [this] { status_->setText(engine_.statusMessage()); });
    connect(&engine_, &RunEngine::knownSubjectsChanged, this,
            [this] { subject_->setOptions(engine_.knownSubjects()); });
    connect(&engine_, &RunEngine::knownObjectivesChanged, this,
            [this] { objective_->setOptions(engine_.knownObjectives()); });
    // The label's own text already has `%1` filled in, so the sentence is rebuilt from the
    // unformatted copy kept in the "template" property.
    connect(&engine_, &RunEngine::destinationDeckChanged, this, [this] {
        organizeText_->setText(organizeText_->property("template").toString().arg(engine_.destinationDeck()));
    });
    rebuildFileRows();
}

// The card holds the choose button, a "no files" row and an empty layout slot. `rebuildFileRows`
// shows the row or fills the slot, depending on whether anything is selected.
QWidget* UploadLectureView::buildFilesCard() {
    auto* card = new SectionCard(16);
    card->setObjectName(QStringLiteral("filesCard"));
    auto* choose = new QPushButton(tintedIcon(QStringLiteral("folder.badge.plus"), theme::primaryText()),
                                   QStringLiteral("Choose Files…"));
    choose->setObjectName(QStringLiteral("chooseFilesButton"));
    choose->setIconSize(QSize(14, 14));
    choose->setCursor(Qt::PointingHandCursor);
    connect(choose, &QPushButton::clicked, this, &UploadLectureView::chooseFiles);
    card->body()->addWidget(choose, 0, Qt::AlignLeft);

    auto* none = new QWidget;
    auto* noneRow = new QHBoxLayout(none);
    noneRow->setContentsMargins(0, 0, 0, 0);
    noneRow->setSpacing(6);
    noneRow->addWidget(iconLabel(QStringLiteral("doc.badge.plus"), 14, theme::secondaryText()));
    // `rebuildFileRows` reaches the row around this label through `noFiles_->parentWidget()`,
    // which is the `none` widget once the label sits in its layout.
    noFiles_ =
        textLabel(QStringLiteral("No files selected yet -- choose one or more PDF or PowerPoint decks"),
                  theme::TextStyle::callout, theme::Tone::secondary, QStringLiteral("noFilesNote"));
    noneRow->addWidget(noFiles_, 1);
    card->body()->addWidget(none);
    none->setObjectName(QStringLiteral("noFilesRow"));

    // The slot holds at most one widget, `fileRows_`, and that widget is replaced whole on each
    // rebuild.
    fileRowsSlot_ = new QVBoxLayout;
    fileRowsSlot_->setContentsMargins(0, 0, 0, 0);
    card->body()->addLayout(fileRowsSlot_);
    // A top-aligned layout gets no more than its size hint unless something in
    // it stretches; at narrow widths the wrapped text needs more.
    card->body()->addStretch(1);
    return card;
}

QWidget* UploadLectureView::buildOrganizeCard() {
    auto* card = new SectionCard(16);
    card->setObjectName(QStringLiteral("organizeUnderCard"));
    card->body()->addWidget(
        textLabel(QStringLiteral("Organize under (optional)"), theme::TextStyle::headline));
    const QString text = QStringLiteral(
        "This batch's lecture subdecks are filed under %1, below the subject and then the study objective "
        "you "
        "choose here. It only takes effect when \"Organize into per-lecture subdecks\" is on in Settings.");
    // The text is formatted now with the current destination deck. `destinationDeckChanged`
    // reformats it later.
    organizeText_ = textLabel(text.arg(engine_.destinationDeck()), theme::TextStyle::callout,
                              theme::Tone::secondary, QStringLiteral("organizeUnderText"));
    // The unformatted sentence is kept so that `%1` can be refilled whenever the destination deck
    // changes.
    organizeText_->setProperty("template", text);
    card->body()->addWidget(organizeText_);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(24);
    // The lambda captures `pickers` by reference, so it is only valid inside this function, where
    // it is called twice.
    auto addPicker = [&](const QString& heading, TaxonomyPicker* picker) {
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(textLabel(heading, theme::TextStyle::subheadline));
        // `AlignAbsolute` makes "left" mean the left edge even in a right-to-left layout.
        column->addWidget(picker, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        pickers->addLayout(column);
    };
    subject_ = new TaxonomyPicker(QStringLiteral("Subject"), QStringLiteral("None"));
    subject_->setObjectName(QStringLiteral("subjectPicker"));
    subject_->setOptions(engine_.knownSubjects());
    // A value the user creates in the picker is recorded with the engine, so it is kept as a known
    // subject.
    subject_->setOnCreateNew([this](const QString& value) { engine_.rememberSubject(value); });
    objective_ = new TaxonomyPicker(QStringLiteral("Objective"), QStringLiteral("None"));
    objective_->setObjectName(QStringLiteral("objectivePicker"));
    objective_->setOptions(engine_.knownObjectives());
    objective_->setOnCreateNew([this](const QString& value) { engine_.rememberObjective(value); });
    addPicker(QStringLiteral("Subject"), subject_);
    addPicker(QStringLiteral("Study Objective"), objective_);
    pickers->addStretch(1);
    card->body()->addLayout(pickers);
    card->body()->addStretch(1);
    return card;
}

QString UploadLectureView::selectedSubject() const {
    return subject_->selection();
}

QString UploadLectureView::selectedObjective() const {
    return objective_->selection();
}

void UploadLectureView::chooseFiles() {
    addFiles(chooseFiles_(this));
}

// Each path is made absolute before the duplicate check, so a relative name and the absolute path
// of the same file give one entry. Entries are appended immediately, so duplicates within the same
// batch are caught as well. Rows are rebuilt only when something was added, so a cancelled dialog
// or a batch of already-listed files leaves the rows untouched.
void UploadLectureView::addFiles(const QStringList& paths) {
    bool added = false;
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const bool listed = std::any_of(selectedFiles_.cbegin(), selectedFiles_.cend(),
                                        [&](const SelectedFile& f) { return f.path == absolute; });
        if (listed || !isSlideDeck(absolute))
            continue;
        // Each entry gets a new UUID. Rows and title edits address entries by this id, which stays
        // valid when other entries are removed, unlike an index.
        selectedFiles_.append({QUuid::createUuid(), absolute, defaultLectureTitle(absolute)});
        added = true;
    }
    if (added)
        rebuildFileRows();
}

void UploadLectureView::removeFile(const QUuid& id) {
    // An id that is not listed removes nothing, but the rows are still rebuilt.
    selectedFiles_.removeIf([&](const SelectedFile& f) { return f.id == id; });
    rebuildFileRows();
}

// The rows are not rebuilt here, because that would destroy the line edit being typed in. Only the
// button is refreshed, since an empty title disables it.
void UploadLectureView::setTitle(const QUuid& id, const QString& title) {
    for (SelectedFile& file : selectedFiles_)
        if (file.id == id)
            file.title = title;
    refreshDerive();
}

void UploadLectureView::setSlideTextDestination(const QString& sentence) {
    if (!pipeline_.isAvailable())
        return;
    pipeline_.slideTextDestination = sentence;
    destination_->setText(sentence);
}

// Deriving needs a pipeline, at least one deck, an idle engine and a non-blank title on every
// deck. A title made only of spaces and tabs counts as blank, so "  \t" blocks the button.
bool UploadLectureView::canDerive() const {
    if (!pipeline_.isAvailable() || selectedFiles_.isEmpty() || engine_.isRunning())
        return false;
    return std::none_of(selectedFiles_.cbegin(), selectedFiles_.cend(),
                        [](const SelectedFile& f) { return trimSpacesAndTabs(f.title).isEmpty(); });
}

void UploadLectureView::derive() {
    if (!canDerive())
        return;
    QList<SlideDeckUpload> uploads;
    for (const SelectedFile& file : selectedFiles_)
        uploads.append({file.path, file.title});
    // The picker values are read before `clearSelection` resets both pickers to empty.
    const QString subject = selectedSubject();
    const QString objective = selectedObjective();
    clearSelection();
    pipeline_.start(std::move(uploads), subject, objective);
}

void UploadLectureView::clearSelection() {
    selectedFiles_.clear();
    subject_->setSelection({});
    objective_->setSelection({});
    rebuildFileRows();
}

// The old rows widget is hidden and detached from the layout at once, then deleted later through
// the event loop rather than straight away.
void UploadLectureView::rebuildFileRows() {
    if (fileRows_) {
        fileRows_->hide();
        fileRows_->setParent(nullptr);
        fileRows_->deleteLater();
        fileRows_ = nullptr;
    }
    // The "no files" row is shown exactly when the list is empty. The rows widget exists exactly
    // when the list is not empty.
    noFiles_->parentWidget()->setVisible(selectedFiles_.isEmpty());
    if (!selectedFiles_.isEmpty()) {
        fileRows_ = new QWidget;
        fileRows_->setObjectName(QStringLiteral("fileRows"));
        auto* rows = new QVBoxLayout(fileRows_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        for (const SelectedFile& file : selectedFiles_) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("fileRow"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(iconLabel(QStringLiteral("doc.fill"), 14, theme::secondaryText()));
            // The file name gets a fixed 180 px and is elided, while the title field takes the
            // remaining width through its stretch of 1.
            auto* name = new ElidedLabel(QFileInfo(file.path).fileName());
            name->setObjectName(QStringLiteral("fileName"));
            name->setFixedWidth(180);
            name->setColor(theme::primaryText());
            line->addWidget(name);
            auto* title = new QLineEdit(file.title);
            title->setObjectName(QStringLiteral("lectureTitleField"));
            title->setPlaceholderText(QStringLiteral("Lecture title"));
            title->setAccessibleName(
                QStringLiteral("Lecture title for %1").arg(QFileInfo(file.path).fileName()));
            // The id is captured by value, so the row's handlers never hold a reference into
            // `selectedFiles_`, which the list may reallocate.
            const QUuid id = file.id;
            // `textEdited` fires only for user edits, not when the field is created with the
            // stored title, so building a row never calls `setTitle`.
            connect(title, &QLineEdit::textEdited, this,
                    [this, id](const QString& text) { setTitle(id, text); });
            line->addWidget(title, 1);
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("removeFileButton"));
            remove->setProperty("borderless", true);
            remove->setIcon(tintedIcon(QStringLiteral("xmark.circle.fill"), theme::secondaryText()));
            remove->setIconSize(QSize(15, 15));
            remove->setToolTip(QStringLiteral("Remove"));
            remove->setAccessibleName(QStringLiteral("Remove %1").arg(QFileInfo(file.path).fileName()));
            remove->setCursor(Qt::PointingHandCursor);
            // Queued: the row goes away with the button that was clicked.
            connect(
                remove, &QToolButton::clicked, this, [this, id] { removeFile(id); }, Qt::QueuedConnection);
            line->addWidget(remove);
            rows->addWidget(row);
        }
        fileRowsSlot_->addWidget(fileRows_);
    }
    refreshDerive();
}

// The label counts the decks. One deck shows "Derive Searches", and three decks show "Derive
// Searches for 3 Lectures".
void UploadLectureView::refreshDerive() {
    const bool running = engine_.isRunning();
    derive_->setBusy(running);
    derive_->setText(deriveLabel(selectedFiles_.size()));
    derive_->setEnabled(canDerive());
}

// A spontaneous hide comes from the window system, as when the window is minimised. A hide done by
// the application itself is not spontaneous.
void UploadLectureView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Switching sections discards the choice; minimising the window does not.
    if (!event->spontaneous())
        clearSelection();
}

// A drag is accepted only if it carries at least one local PDF or .pptx file. Otherwise no drop is
// offered.
void UploadLectureView::dragEnterEvent(QDragEnterEvent* event) {
    if (!slideDecksIn(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// The drop accepts even when every deck is already listed. In that case `addFiles` adds nothing
// and the rows stay as they are.
void UploadLectureView::dropEvent(QDropEvent* event) {
    const QStringList paths = slideDecksIn(event->mimeData());
    if (paths.isEmpty())
        return;
    addFiles(paths);
    event->acceptProposedAction();
}

} // namespace quillon::ui
