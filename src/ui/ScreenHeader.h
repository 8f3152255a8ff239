#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillon::ui {

// Accent icon beside a bold title, with an optional subtitle under it.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    ScreenHeader(const QString& title, const QString& subtitle, const QString& systemImage,
                 QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);

private:
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace quillon::ui
