#pragma once

#include <QString>
#include <QWidget>

namespace quillon::ui {

// A centred, quiet column: big faint icon, title and a short message.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& systemImage, const QString& title, const QString& message,
                   QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString message() const { return message_; }

private:
    QString title_;
    QString message_;
};

} // namespace quillon::ui
