// The window's keys: each is an action on the window with its shortcuts and the text the shortcuts sheet
// lists it under. A toolbar button's key clicks the button, and its tooltip names the key.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QAbstractButton;
class QAbstractItemView;
class QWidget;

namespace keys {

// An action named `name` on `window` that runs `run` on any of `shortcuts`, while the window is active.
QAction* AddKeyAction(QWidget* window, const char* name, const QList<QKeySequence>& shortcuts,
                      const QString& text, std::function<void()> run);

// Keys for `button` (named after it, "act" + its name without "but"): a key clicks the button, the
// sheet lists it under the button's tooltip, and the tooltip gains the keys in brackets.
QAction* AddButtonKey(QWidget* window, QAbstractButton* button, const QList<QKeySequence>& shortcuts);

// The shortcuts of `action` as the user reads them ("Ctrl+Q, F1").
QString ShortcutText(const QAction& action);

// While `list` has the focus, the keys it uses itself reach it before any window shortcut: text typed
// without Ctrl or Alt (its type-ahead), the arrows, Home, End, Page Up and Page Down. Other combinations
// with Ctrl or Alt, and the function keys, stay the window's.
void KeepListKeys(QAbstractItemView* list);

}  // namespace keys
