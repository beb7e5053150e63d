// The sheet of the window's keys and mouse actions, opened from the keyboard.
#pragma once

class QDialog;
class QWidget;

namespace keys {

// Opens a small dialog over `window`, named "ShortcutsSheet", that lists the window's actions as they stand
// (each action's keys and text), then what the mouse does. Escape closes it; it is deleted when closed.
QDialog* OpenShortcutsSheet(QWidget* window);

}  // namespace keys
