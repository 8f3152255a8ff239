/*
 * Shows the current name at one level of a taxonomy on a drop-down button, with the placeholder
 * standing for no choice. Every selection change rebuilds the menu so its check mark follows the
 * selection, and it emits selectionChanged only when the value actually differs. The last menu
 * entry opens a small popup frame whose field, once trimmed, becomes the new selection and is also
 * handed to the create-new callback.
 */
#include "ui/upload/TaxonomyPicker.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/upload/UploadModel.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon::ui {

TaxonomyPicker::TaxonomyPicker(const QString& label, const QString& placeholder, QWidget* parent)
    : QToolButton(parent)
    , label_(label)
    , placeholder_(placeholder) {
    setObjectName(QStringLiteral("taxonomyPicker"));
    setProperty("borderless", true);
    setAccessibleName(label);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    setIcon(tintedIcon(QStringLiteral("chevron.up.chevron.down"), theme::secondaryText()));
    setIconSize(QSize(11, 11));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { color: palette(text); background: %1; padding: 4px 8px; }")
                      .arg(theme::css(theme::withOpacity(theme::primaryText(), 0.06))));
    // The menu must exist before setSelection below, because rebuildMenu fills menu() directly.
    setMenu(new QMenu(this));
    // selection_ is already empty, so no signal is emitted; the call only sets the placeholder
    // text and builds the first menu.
    setSelection({});
}

void TaxonomyPicker::setSelection(const QString& selection) {
    const bool changed = selection != selection_;
    selection_ = selection;
    setText(selection.isEmpty() ? placeholder_ : selection);
    rebuildMenu();
    if (changed)
        emit selectionChanged(selection_);
}

void TaxonomyPicker::setOptions(const QStringList& options) {
    options_ = options;
    rebuildMenu();
}

void TaxonomyPicker::rebuildMenu() {
    QMenu* list = menu();
    // Each rebuild starts from an empty menu, so the actions and their connections are never
    // duplicated.
    list->clear();
    auto addChoice = [&](const QString& text, const QString& value) {
        QAction* action = list->addAction(text);
        action->setCheckable(true);
        action->setChecked(value == selection_);
        connect(action, &QAction::triggered, this, [this, value] { setSelection(value); });
    };
    // The placeholder maps to the empty string, so picking it clears the selection; it is checked
    // only while nothing is selected.
    addChoice(placeholder_, QString());
    list->addSeparator();
    for (const QString& option : options_)
        addChoice(option, option);
    list->addSeparator();
    QAction* create = list->addAction(QStringLiteral("Create New %1…").arg(label_));
    create->setObjectName(QStringLiteral("createNewAction"));
    // Queued: the menu closes first, so the prompt gets the focus.
    connect(create, &QAction::triggered, this, &TaxonomyPicker::showNewValuePrompt, Qt::QueuedConnection);
}

void TaxonomyPicker::showNewValuePrompt() {
    if (prompt_)
        prompt_->deleteLater();
    // A Qt::Popup frame is a top-level window that closes when the user clicks outside it.
    prompt_ = new QFrame(this, Qt::Popup);
    prompt_->setObjectName(QStringLiteral("newValuePrompt"));
    // Closing deletes the frame, which nulls prompt_ through QPointer and triggers the destroyed
    // handler that clears field_ and add_.
    prompt_->setAttribute(Qt::WA_DeleteOnClose);
    prompt_->setFrameShape(QFrame::StyledPanel);
    prompt_->setAutoFillBackground(true);
    prompt_->setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(prompt_);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("New %1").arg(label_));
    theme::setTextStyle(heading, theme::TextStyle::headline);
    column->addWidget(heading);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("newValueField"));
    field_->setAccessibleName(QStringLiteral("New %1").arg(label_));
    field_->setFixedWidth(220);
    column->addWidget(field_);
    add_ = new QPushButton(QStringLiteral("Add"));
    add_->setObjectName(QStringLiteral("addNewValueButton"));
    add_->setProperty("prominent", true);
    add_->setEnabled(false);
    column->addWidget(add_, 0, Qt::AlignRight);
    connect(field_, &QLineEdit::textChanged, add_,
            [this](const QString& text) { add_->setEnabled(!trimSpacesAndTabs(text).isEmpty()); });
    connect(field_, &QLineEdit::returnPressed, this, &TaxonomyPicker::commitNewValue);
    connect(add_, &QPushButton::clicked, this, &TaxonomyPicker::commitNewValue);
    connect(prompt_, &QObject::destroyed, this, [this] {
        field_ = nullptr;
        add_ = nullptr;
    });
    prompt_->adjustSize();
    // The popup is top-level, so its position is mapped to global coordinates, 4 px below the
    // button.
    prompt_->move(mapToGlobal(QPoint(0, height() + 4)));
    prompt_->show();
    field_->setFocus();
}

void TaxonomyPicker::commitNewValue() {
    if (!field_)
        return;
    const QString value = trimSpacesAndTabs(field_->text());
    // Return in the field bypasses the disabled button, so blank input is rejected here as well.
    if (value.isEmpty())
        return;
    // "  Biology\t" becomes "Biology" and is selected before the callback receives it.
    setSelection(value);
    if (onCreateNew_)
        onCreateNew_(value);
    prompt_->close();
}

} // namespace quillon::ui
