#pragma once

#include "engine/RunEngine.h"
#include "history/RunRecord.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace quillon::ui {

class ElidedLabel;
class ProgressButton;
class SectionCard;

// One run in full: what it matched and changed, the two follow-up actions on
// it, and the breakdown of its searches. It asks for actions; the screen
// confirms them and starts them.
class RunDetailView : public QWidget {
    Q_OBJECT
public:
    RunDetailView(const RunRecord& record, const QString& destinationDeck, QWidget* parent = nullptr);

    const RunRecord& record() const { return record_; }

    // Buttons greyed, with their progress shown, while the engine runs.
    void setRunning(bool running);
    void setStatusMessage(const QString& message);

signals:
    void organizeRequested(const QUuid& id);
    void yieldRequested(quillon::YieldSuspendTarget target, std::optional<quillon::LectureScope> scope);

private:
    QWidget* buildHeader();
    QWidget* buildStats();
    QWidget* buildOrganizeCard(const QString& destinationDeck);
    QWidget* buildYieldCard();
    ProgressButton* yieldControl(YieldSuspendTarget target, const QString& text, const QString& image,
                                 const QString& name);
    QWidget* buildBreakdown();

    RunRecord record_;
    ProgressButton* organize_ = nullptr;
    ProgressButton* lowYield_ = nullptr;
    ProgressButton* lowerYield_ = nullptr;
    ElidedLabel* status_ = nullptr;
};

} // namespace quillon::ui
