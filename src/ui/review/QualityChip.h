#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace quillon::ui {

// A small pill: a count and a label in one colour on a faint tint of it.
class QualityChip : public QWidget {
    Q_OBJECT
public:
    QualityChip(int count, const QString& label, const QColor& color, QWidget* parent = nullptr);

    int count() const { return count_; }
    QString label() const { return label_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont countFont() const;
    QFont labelFont() const;

    int count_;
    QString label_;
    QColor color_;
};

} // namespace quillon::ui
