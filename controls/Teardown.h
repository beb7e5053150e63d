// Window teardown: a window's children outlive its own destructor body, and clearing a list while
// they are destroyed still emits change signals. Cutting them off first keeps those signals from
// reaching handlers of a window that is half gone.
#pragma once

#include <QObject>

inline void DisconnectChildren(QObject* owner) {
  for (QObject* child : owner->findChildren<QObject*>()) QObject::disconnect(child, nullptr, owner, nullptr);
}
