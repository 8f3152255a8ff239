#pragma once

#include "engine/RunEngine.h"
#include "ui/upload/UploadModel.h"
#include "ui/upload/UploadPipeline.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quillon::ui {

class ProgressButton;
class TaxonomyPicker;

// Asks the user for slide decks; the program shows a file dialog, tests answer
// without one. An empty list means the user cancelled.
using ChooseFiles = std::function<QStringList(QWidget* parent)>;
ChooseFiles systemChooseFiles();

// Upload Lecture: the decks to read, a title for each, where their subdecks
// are filed, and the button that starts the pipeline. The screen keeps only
// this selection; switching sections discards it.
class UploadLectureView : public QWidget {
    Q_OBJECT
public:
    UploadLectureView(RunEngine& engine, UploadPipeline pipeline,
                      ChooseFiles chooseFiles = systemChooseFiles(), QWidget* parent = nullptr);

    const QList<SelectedFile>& selectedFiles() const { return selectedFiles_; }
    QString selectedSubject() const;
    QString selectedObjective() const;

    // "Choose Files…", and drops: slide decks not listed yet are appended.
    void chooseFiles();
    void addFiles(const QStringList& paths);
    void removeFile(const QUuid& id);
    void setTitle(const QUuid& id, const QString& title);

    // Where slide text goes changes with the concept source setting.
    void setSlideTextDestination(const QString& sentence);

    bool canDerive() const;
    void derive();

    TaxonomyPicker* subjectPicker() const { return subject_; }
    TaxonomyPicker* objectivePicker() const { return objective_; }
    ProgressButton* deriveButton() const { return derive_; }

protected:
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildFilesCard();
    QWidget* buildOrganizeCard();
    void rebuildFileRows();
    void refreshDerive();
    void clearSelection();

    RunEngine& engine_;
    UploadPipeline pipeline_;
    ChooseFiles chooseFiles_;
    QList<SelectedFile> selectedFiles_;

    QLabel* noFiles_ = nullptr;
    QVBoxLayout* fileRowsSlot_ = nullptr;
    QWidget* fileRows_ = nullptr;
    QLabel* organizeText_ = nullptr;
    TaxonomyPicker* subject_ = nullptr;
    TaxonomyPicker* objective_ = nullptr;
    ProgressButton* derive_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* destination_ = nullptr;
};

} // namespace quillon::ui
