#pragma once

#include "ui/history/TintedFrame.h"

#include <QString>

namespace quillon::ui {

// One figure of a run on a tinted card: icon, value and what it counts.
class StatChip : public TintedFrame {
    Q_OBJECT
public:
    StatChip(qint64 value, const QString& label, const QString& systemImage, const QColor& color,
             QWidget* parent = nullptr);

    qint64 value() const { return value_; }
    QString label() const { return label_; }

private:
    qint64 value_;
    QString label_;
};

} // namespace quillon::ui
