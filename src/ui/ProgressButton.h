#pragma once

#include <QPushButton>
#include <QTimer>

namespace quillon::ui {

// A push button that, while the work it started runs, shows a small spinning
// indicator and a progress label ("Checking 120 of 400…") in place of its own.
class ProgressButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProgressButton(const QString& text, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    void setBusy(bool busy, const QString& label = {});
    QString busyLabel() const { return busyLabel_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    bool busy_ = false;
    QString busyLabel_;
    int angle_ = 0;
    QTimer timer_;
};

} // namespace quillon::ui
