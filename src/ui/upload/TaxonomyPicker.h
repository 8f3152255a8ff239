#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QFrame;
class QLineEdit;
class QPushButton;

namespace quillon::ui {

// Chooses one name of a level (a subject, an objective): none, one of the
// known ones, or a new one typed into a small prompt.
class TaxonomyPicker : public QToolButton {
    Q_OBJECT
public:
    TaxonomyPicker(const QString& label, const QString& placeholder, QWidget* parent = nullptr);

    QString selection() const { return selection_; }
    void setSelection(const QString& selection);
    void setOptions(const QStringList& options);
    QStringList options() const { return options_; }
    // Receives a newly created name (the engine remembers it).
    void setOnCreateNew(std::function<void(const QString&)> onCreateNew) {
        onCreateNew_ = std::move(onCreateNew);
    }

    // "Create New {label}…": the prompt, its field and its button (null while closed).
    void showNewValuePrompt();
    QFrame* newValuePrompt() const { return prompt_; }
    QLineEdit* newValueField() const { return field_; }
    QPushButton* addButton() const { return add_; }

signals:
    void selectionChanged(const QString& selection);

private:
    void rebuildMenu();
    void commitNewValue();

    QString label_;
    QString placeholder_;
    QString selection_;
    QStringList options_;
    std::function<void(const QString&)> onCreateNew_;
    QPointer<QFrame> prompt_;
    QLineEdit* field_ = nullptr;
    QPushButton* add_ = nullptr;
};

} // namespace quillon::ui
