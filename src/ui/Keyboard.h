#pragma once

// How every control answers the keyboard, installed once for the application:
// Return and Enter press the focused button (not only in dialogs), buttons take
// focus from Tab rather than from a click (so a mouse user never sees a stray
// focus ring), and each button or menu remembers whether it was last worked
// by the keyboard, so an action that changes Anki can ask before a stray key
// sets it off.

class QApplication;
class QObject;

namespace quillon::ui {

void installKeyboardManners(QApplication& app);

// True when the button or menu was last activated by a key rather than the mouse.
bool activatedByKeyboard(const QObject* control);

} // namespace quillon::ui
