/*
 * Declares a button that shows AnkiConnect's state from a RunEngine as a coloured dot and caption.
 * look() gives the fixed appearance for each state, and the private refresh() applies it whenever
 * the engine reports a change.
 */
#pragma once

#include "engine/RunEngine.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace quillon::ui {

// A dot and a caption telling whether AnkiConnect answers; a click probes now.
class AnkiStatusIndicator : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor color;
        QString caption;
        QString help;
    };
    static Look look(RunEngine::Connection state);

    explicit AnkiStatusIndicator(RunEngine& engine, QWidget* parent = nullptr);

    QString caption() const { return look_.caption; }
    QColor dotColor() const { return look_.color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    // The indicator holds the engine by reference, so the engine must outlive it.
    RunEngine& engine_;
    Look look_;
    bool hovered_ = false;
};

} // namespace quillon::ui
