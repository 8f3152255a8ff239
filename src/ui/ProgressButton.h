#pragma once

#include <QPushButton>
#include <QTimer>

namespace quillon::ui {

// A push button that shows a small spinning indicator in place of its label
// while busy. The label stays its text (and keeps the button's width).
class ProgressButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProgressButton(const QString& text, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    bool busy_ = false;
    int angle_ = 0;
    QTimer timer_;
};

} // namespace quillon::ui
