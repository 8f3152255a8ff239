#pragma once

#include <QString>
#include <QWidget>

namespace quillon::ui {

// One line of text, cut in the middle when it does not fit; the whole text
// shows as the tooltip then.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int textWidth() const;
    void updateToolTip();

    QString text_;
    QColor color_;
    // Measured once per text and font: a long list resized or laid out
    // again would otherwise shape every row's text each time.
    mutable int textWidth_ = -1;
};

} // namespace quillon::ui
