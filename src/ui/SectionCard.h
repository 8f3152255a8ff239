#pragma once

#include <QFrame>

class QVBoxLayout;

namespace quillon::ui {

// The card every screen section sits in: rounded, control background, a faint
// border; content aligned to the leading edge with the given inner padding.
class SectionCard : public QFrame {
    Q_OBJECT
public:
    explicit SectionCard(int padding = 16, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return body_; }

private:
    QVBoxLayout* body_;
};

} // namespace quillon::ui
