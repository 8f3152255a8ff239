/*
 * Installs one application-wide event filter that sees every object's events but acts only on
 * buttons and menus. On polish, it moves buttons that take click focus (except check and radio
 * boxes) to Tab focus. On mouse presses and activation keys, it records which one last worked the
 * control in a dynamic property that activatedByKeyboard reads back. A plain Return or Enter on an
 * enabled button clicks it, unless it is an auto-default push button.
 */
#include "ui/Keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace quillon::ui {

namespace {

// The filter writes this dynamic property and activatedByKeyboard reads it; both rely on this one
// name.
constexpr const char* keyboardProperty = "quillonActivatedByKeyboard";

bool isActivationKey(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

class Manners : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool control = qobject_cast<QAbstractButton*>(watched) || qobject_cast<QMenu*>(watched);
        if (!control)
            return false;
        switch (event->type()) {
        case QEvent::Polish:
            if (auto* button = qobject_cast<QAbstractButton*>(watched);
                button && !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button) &&
                (button->focusPolicy() & Qt::ClickFocus))
                button->setFocusPolicy(Qt::TabFocus);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            watched->setProperty(keyboardProperty, false);
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!isActivationKey(key))
                break;
            // Space and Select also mark keyboard use, even though only Return and Enter are
            // turned into clicks below.
            watched->setProperty(keyboardProperty, true);
            auto* button = qobject_cast<QAbstractButton*>(watched);
            // The keypad flag is masked out, so Enter on the numeric keypad counts as unmodified.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Auto-repeat is excluded, so holding Enter down clicks only once.
            if (button && enter && mods == Qt::NoModifier && button->isEnabled() && !key->isAutoRepeat()) {
                // A push button in a dialog already does this itself.
                auto* push = qobject_cast<QPushButton*>(button);
                if (push && push->autoDefault())
                    break;
                button->animateClick();
                // Consuming the key stops the button from handling it a second time.
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }
};

} // namespace

void installKeyboardManners(QApplication& app) {
    // Once per application, however often the theme is applied.
    if (app.property("quillonKeyboardManners").toBool())
        return;
    app.setProperty("quillonKeyboardManners", true);
    app.installEventFilter(new Manners(&app));
}

bool activatedByKeyboard(const QObject* control) {
    return control && control->property(keyboardProperty).toBool();
}

} // namespace quillon::ui
