/*
 * Shows whether AnkiConnect answers as a clickable button made of a coloured dot and a caption,
 * with help text in the tooltip. look() maps each RunEngine connection state to a fixed colour,
 * caption and help text, and refresh() applies it. The constructor links clicks to probeAnkiNow()
 * and the engine's ankiConnectedChanged signal to refresh(), so a probe's result reaches the
 * widget only through that signal. sizeHint() and paintEvent() use the same horizontal layout of
 * margin, dot and gap.
 */
#include "ui/AnkiStatusIndicator.h"

#include "ui/Theme.h"

#include <QPainter>

namespace quillon::ui {

AnkiStatusIndicator::Look AnkiStatusIndicator::look(RunEngine::Connection state) {
    switch (state) {
    case RunEngine::Connection::connected:
        return {theme::green(), QStringLiteral("Anki connected"),
                QStringLiteral("AnkiConnect is responding. You're good to run searches.")};
    case RunEngine::Connection::notConnected:
        return {
            theme::orange(), QStringLiteral("Anki not running"),
            QStringLiteral("Open the Anki desktop app (with the AnkiConnect add-on installed) -- searching, "
                           "unsuspending, and subdecks all need it. Click to check again.")};
    case RunEngine::Connection::notResponding:
        return {theme::orange(), QStringLiteral("Anki not responding"),
                QStringLiteral(
                    "Anki is open but did not answer in time -- close any dialog it shows or wait for its "
                    "sync to finish. Click to check again.")};
    // unknown leaves the switch, so it gets the neutral "Checking" look returned below.
    case RunEngine::Connection::unknown:
        break;
    }
    return {theme::secondaryText(), QStringLiteral("Checking Anki…"),
            QStringLiteral("Probing AnkiConnect on 127.0.0.1:8765.")};
}

AnkiStatusIndicator::AnkiStatusIndicator(RunEngine& engine, QWidget* parent)
    : QAbstractButton(parent)
    , engine_(engine) {
    setObjectName(QStringLiteral("ankiStatus"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { engine_.probeAnkiNow(); });
    connect(&engine_, &RunEngine::ankiConnectedChanged, this, &AnkiStatusIndicator::refresh);
    refresh();
}

void AnkiStatusIndicator::refresh() {
    look_ = look(engine_.ankiConnected());
    // When a probe explains what is wrong, that explanation is the more useful help.
    const AnkiDiagnosis& diagnosis = engine_.ankiDiagnosis();
    // The diagnosis replaces the help only for notConnected and notResponding, and only when it
    // names a problem; unknown keeps its "Checking" help.
    if (engine_.ankiConnected() != RunEngine::Connection::connected &&
        engine_.ankiConnected() != RunEngine::Connection::unknown && !diagnosis.problem.isEmpty())
        look_.help = diagnosis.text() + QStringLiteral(" Click to check again.");
    setText(look_.caption);
    setToolTip(look_.help);
    setAccessibleName(look_.caption);
    // A new caption changes the width sizeHint reports, so the layout must be asked to recompute.
    updateGeometry();
    update();
}

QSize AnkiStatusIndicator::sizeHint() const {
    const QFontMetrics metrics(theme::font(theme::TextStyle::callout));
    // Width is a 10 px left margin, a 7 px dot, an 8 px gap, the caption and a 10 px right margin;
    // height is the font height plus 14, never below 30, so a 14 px font gives max(30, 28) = 30.
    return {10 + 7 + 8 + metrics.horizontalAdvance(look_.caption) + 10, std::max(30, metrics.height() + 14)};
}

void AnkiStatusIndicator::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AnkiStatusIndicator::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AnkiStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(theme::primaryText(), isDown() ? 0.08 : 0.05));
        // The half-pixel inset keeps the antialiased edge of the highlight inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
    if (hasFocus())
        theme::drawFocusRing(p, QRectF(rect()), 7);
    const qreal dot = 7;
    p.setPen(Qt::NoPen);
    p.setBrush(look_.color);
    // The dot is centred vertically: at a height of 30 it spans y 11.5 to 18.5.
    p.drawEllipse(QRectF(10, height() / 2.0 - dot / 2, dot, dot));

    const QFont f = theme::font(theme::TextStyle::callout);
    p.setFont(f);
    p.setPen(theme::secondaryText());
    // The text starts 25 px in, after the margin, dot and gap, and keeps only 6 px on the right,
    // so a narrower widget elides the caption.
    const QRect textRect(10 + int(dot) + 8, 0, width() - (10 + int(dot) + 8) - 6, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(look_.caption, Qt::ElideRight, textRect.width()));
}

} // namespace quillon::ui
