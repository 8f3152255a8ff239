#pragma once

#include <QString>
#include <QWidget>

namespace quillon::ui {

// Stands in for a section whose screen is not part of this build yet.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, const QString& subtitle, const QString& systemImage,
                      QWidget* parent = nullptr);
};

} // namespace quillon::ui
