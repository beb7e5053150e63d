// Helpers for the tests that drive real windows under Xvfb.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "GLControl.h"

// Lets pending window events (show, resize, paint) run.
inline void SettleWindows() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
}

// Shows `window` at `size` as the active window, as when the user works in it, and lets its events run:
// false when it does not become active.
inline bool ShowActive(QWidget& window, QSize size) {
  window.resize(size);
  window.show();
  window.activateWindow();
  const bool active = QTest::qWaitForWindowActive(&window);
  SettleWindows();
  return active;
}

// The child of `parent` of type T named `name`: the windows' controls are found by their object names. A
// test that asks for a child that is not there ends, saying which.
template <typename T>
T* Child(const QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QLatin1String(name));
  if (!child) throw std::logic_error(std::string("no control named ") + name + " of the type asked for");
  return child;
}

// The view's last frame as it would be shown.
inline QColor ViewPixel(TGLControl& view, int x, int y) {
  const QImage frame = view.grabFramebuffer();
  return frame.pixelColor(x, y);
}

// A settings file of its own for each test.
class SettingsFile {
 public:
  QString Path() const { return dir_.path() + "/Halvenor/Quorvi3D.ini"; }
  void Write(const QByteArray& content) const {
    QDir().mkpath(dir_.path() + "/Halvenor");
    QFile file(Path());
    file.open(QIODevice::WriteOnly);
    file.write(content);
  }
  QVariant Value(const char* name) const { return QSettings(Path(), QSettings::IniFormat).value(name); }

 private:
  QTemporaryDir dir_;
};

// What the next message box showed; it is read and closed as soon as it runs its own event loop.
struct MessageBoxSeen {
  bool shown = false;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
};

inline void CloseNextMessageBox(MessageBoxSeen& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = {true, box->text(), box->textFormat()};
    box->done(QMessageBox::Ok);
  });
}
