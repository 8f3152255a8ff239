#pragma once

#include <QString>
#include <QWidget>

namespace quillon::ui {

// A number in a 20-px circle: white on accent when filled, accent on a faint
// accent tint otherwise.
class StepBadge : public QWidget {
    Q_OBJECT
public:
    explicit StepBadge(const QString& text, bool filled = true, QWidget* parent = nullptr);

    QString text() const { return text_; }
    bool isFilled() const { return filled_; }
    void setFilled(bool filled);

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool filled_;
};

} // namespace quillon::ui
