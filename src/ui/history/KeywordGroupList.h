#pragma once

#include "history/KeywordResult.h"
#include "ui/history/TintedFrame.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace quillon::ui {

// One search of a run: its short label and, when wanted, how many cards it found.
class KeywordRow : public TintedFrame {
    Q_OBJECT
public:
    KeywordRow(const KeywordResult& kw, const QColor& color, bool showCount, QWidget* parent = nullptr);

    const KeywordResult& result() const { return kw_; }

private:
    KeywordResult kw_;
};

// Searches grouped by lecture (in the given order, then the ones without a
// known lecture), and inside each lecture by category.
class KeywordGroupList : public QWidget {
    Q_OBJECT
public:
    KeywordGroupList(const QList<KeywordResult>& results, const QStringList& lectureOrder,
                     const QColor& color, bool showCount, QWidget* parent = nullptr);
};

// A titled, tinted column of searches: "Matched (12)" over its group list, or "None".
class KeywordColumn : public TintedFrame {
    Q_OBJECT
public:
    KeywordColumn(const QString& title, const QList<KeywordResult>& keywords, const QStringList& lectureOrder,
                  const QColor& color, bool showCount, QWidget* parent = nullptr);
};

} // namespace quillon::ui
