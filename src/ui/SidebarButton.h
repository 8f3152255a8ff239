#pragma once

#include <QAbstractButton>
#include <QString>

namespace quillon::ui {

// One section row of the sidebar: icon and label; the selected row is drawn
// in the accent colour on a faint accent pill.
class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarButton(const QString& label, const QString& systemImage, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString systemImage_;
    bool hovered_ = false;
};

} // namespace quillon::ui
