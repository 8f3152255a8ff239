#pragma once

#include "engine/RunEngine.h"
#include "ui/SectionCard.h"
#include "ui/history/HistoryModel.h"

#include <QWidget>

class QVBoxLayout;

namespace quillon::ui {

class ScreenHeader;

// One processed lecture: when it last ran, how often, where it is filed, and
// the searches of its newest run.
class LectureCard : public SectionCard {
    Q_OBJECT
public:
    explicit LectureCard(const LectureEntry& entry, QWidget* parent = nullptr);

    const LectureEntry& entry() const { return entry_; }

private:
    LectureEntry entry_;
};

// The lectures of the run history, newest first. It only reads and follows
// the history as it changes.
class LecturesView : public QWidget {
    Q_OBJECT
public:
    explicit LecturesView(RunEngine& engine, QWidget* parent = nullptr);

    QList<LectureCard*> cards();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Built when looked at; while hidden a change only marks the cards stale.
    void onHistoryChanged();
    void rebuild();

    RunEngine& engine_;
    ScreenHeader* header_ = nullptr;
    SectionCard* emptyCard_ = nullptr;
    QVBoxLayout* cardsSlot_ = nullptr;
    QWidget* cards_ = nullptr;
    bool stale_ = true;
};

} // namespace quillon::ui
