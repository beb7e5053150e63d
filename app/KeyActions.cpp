/*
 * Turns keys into window actions and lets a list keep the keys it needs. AddButtonKey builds on
 * AddKeyAction, so a button's key runs the same click as the mouse. KeepListKeys works the other
 * way round, with an event filter that claims keys before Qt matches them against those actions.
 */
#include "KeyActions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QWidget>

namespace keys {

namespace {

// A key the lists handle themselves: type-ahead text, and moving through their rows.
bool IsListKey(const QKeyEvent& key) {
  // Shift is not tested, so capitals and Shift with an arrow still belong to the list.
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      break;
  }
  const QString text = key.text();
  // Function keys carry no text, and Escape or Enter only a control character, so they fail here.
  return !text.isEmpty() && text.front().isPrint();
}

// Claims the list's keys before the shortcuts see them: an accepted shortcut override sends the key on
// to the list as a plain key press.
class ListKeyGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !IsListKey(*static_cast<QKeyEvent*>(event)))
      return QObject::eventFilter(watched, event);
    event->accept();
    return true;
  }
};

}  // namespace

QAction* AddKeyAction(QWidget* window, const char* name, const QList<QKeySequence>& shortcuts,
                      const QString& text, std::function<void()> run) {
  auto* action = new QAction(text, window);
  action->setObjectName(QLatin1String(name));
  action->setShortcuts(shortcuts);
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, window, [run = std::move(run)] { run(); });
  // Being the action's parent is not enough: its shortcuts work only once it is added to a widget.
  window->addAction(action);
  return action;
}

QAction* AddButtonKey(QWidget* window, QAbstractButton* button, const QList<QKeySequence>& shortcuts) {
  const QString buttonName = button->objectName();
  // "butZoomIn" becomes "actZoomIn"; a name without "but" is kept whole.
  const QString actionName = QStringLiteral("act") + buttonName.mid(buttonName.startsWith(u"but") ? 3 : 0);
  // Read before the keys are appended below, so the action's text stays free of them.
  const QString text = button->toolTip();
  QAction* action =
      AddKeyAction(window, actionName.toLatin1().constData(), shortcuts, text, [button] { button->click(); });
  button->setToolTip(text + QStringLiteral(" (") + ShortcutText(*action) + QLatin1Char(')'));
  return action;
}

QString ShortcutText(const QAction& action) {
  QStringList texts;
  for (const QKeySequence& shortcut : action.shortcuts())
    texts << shortcut.toString(QKeySequence::NativeText);
  return texts.join(QStringLiteral(", "));
}

void KeepListKeys(QAbstractItemView* list) {
  // The list owns the guard, which goes with it.
  list->installEventFilter(new ListKeyGuard(list));
}

}  // namespace keys
