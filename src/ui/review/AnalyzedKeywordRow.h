#pragma once

#include "history/KeywordResult.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace quillon::ui {

class ElidedLabel;

// One checked search: its label, a warning when it is very broad, how many
// cards it found, and a button that drops it from the list.
class AnalyzedKeywordRow : public QFrame {
    Q_OBJECT
public:
    // From this many cards on, a single search is flagged as broad.
    static constexpr qint64 broadThreshold = 250;

    explicit AnalyzedKeywordRow(const KeywordResult& kw, QWidget* parent = nullptr);

    const KeywordResult& result() const { return kw_; }
    bool isBroad() const { return kw_.matchedCount >= broadThreshold; }
    void setRunning(bool running);

signals:
    // byKeyboard: the button was pressed with a key, so the screen asks first.
    void removeRequested(const QString& keyword, bool byKeyboard);

private:
    KeywordResult kw_;
    QToolButton* remove_;
};

} // namespace quillon::ui
