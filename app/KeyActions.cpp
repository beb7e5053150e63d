#include "KeyActions.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

namespace keys {

QAction* AddKeyAction(QWidget* window, const char* name, const QList<QKeySequence>& shortcuts,
                      const QString& text, std::function<void()> run) {
  auto* action = new QAction(text, window);
  action->setObjectName(QLatin1String(name));
  action->setShortcuts(shortcuts);
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, window, [run = std::move(run)] { run(); });
  window->addAction(action);
  return action;
}

QAction* AddButtonKey(QWidget* window, QAbstractButton* button, const QKeySequence& shortcut) {
  const QString buttonName = button->objectName();
  const QString actionName = QStringLiteral("act") + buttonName.mid(buttonName.startsWith(u"but") ? 3 : 0);
  const QString text = button->toolTip();
  QAction* action =
      AddKeyAction(window, actionName.toLatin1().constData(), {shortcut}, text, [button] { button->click(); });
  button->setToolTip(text + QStringLiteral(" (") + ShortcutText(*action) + QLatin1Char(')'));
  return action;
}

QString ShortcutText(const QAction& action) {
  QStringList texts;
  for (const QKeySequence& shortcut : action.shortcuts()) texts << shortcut.toString(QKeySequence::NativeText);
  return texts.join(QStringLiteral(", "));
}

}  // namespace keys
