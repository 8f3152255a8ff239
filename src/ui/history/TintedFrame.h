#pragma once

#include <QColor>
#include <QFrame>

namespace quillon::ui {

// A rounded surface washed with a faint tint of one colour, optionally with a
// border of the same colour: the chips, keyword rows and columns of History.
class TintedFrame : public QFrame {
    Q_OBJECT
public:
    TintedFrame(const QColor& color, double fillOpacity, int radius, double borderOpacity = 0,
                QWidget* parent = nullptr);

    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double fillOpacity_;
    int radius_;
    double borderOpacity_;
};

// The widget's font scaled by factor, whether it was set in pixels or points,
// so text styles follow the user's font size.
QFont scaledFont(const QFont& font, double factor, bool bold = false);

} // namespace quillon::ui
