// The flat push button of the windows: always flat, and framed by a one-pixel raised edge whenever it
// is neither held down by the mouse nor latched down.
#pragma once

#include <QToolButton>

class TFButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TFButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintRaisedFrame();
};
