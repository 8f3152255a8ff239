#pragma once

#include "engine/RunEngine.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillon::ui {

// Which tag list matching uses, and the fetch and reset that change it; the
// same on the settings screen and in first-run setup.
class TagSourcePanel : public QWidget {
    Q_OBJECT
public:
    explicit TagSourcePanel(RunEngine& engine, QWidget* parent = nullptr);

    static QString statusText(const RunEngine& engine);
    QPushButton* fetchButton() const { return fetch_; }
    QPushButton* resetButton() const { return reset_; }

signals:
    // The fetch ended; the engine's status line tells how.
    void fetchFinished();
    void resetDone();

private:
    void refresh();

    RunEngine& engine_;
    QLabel* statusIcon_;
    QLabel* status_;
    QPushButton* fetch_;
    QPushButton* reset_;
    QProgressBar* busy_;
};

// The borderless "info.circle" button that explains the tag fetch in a popup.
// The longer form adds when to use it.
QWidget* tagSourceInfoButton(bool withWhenToUse, QWidget* parent = nullptr);

} // namespace quillon::ui
