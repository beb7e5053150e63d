// The window's keys: each is an action on the window with its shortcuts and the text the shortcuts sheet
// lists it under. A toolbar button's key clicks the button, and its tooltip names the key.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QAbstractButton;
class QWidget;

namespace keys {

// An action named `name` on `window` that runs `run` on any of `shortcuts`, while the window is active.
QAction* AddKeyAction(QWidget* window, const char* name, const QList<QKeySequence>& shortcuts,
                      const QString& text, std::function<void()> run);

// A key for `button` (named after it, "act" + its name without "but"): the key clicks the button, the
// sheet lists it under the button's tooltip, and the tooltip gains the key in brackets.
QAction* AddButtonKey(QWidget* window, QAbstractButton* button, const QKeySequence& shortcut);

// The shortcuts of `action` as the user reads them ("Ctrl+Q, F1").
QString ShortcutText(const QAction& action);

}  // namespace keys
