#include "FButton.h"

#include <QPainter>

TFButton::TFButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  resize(75, 25);
}

void TFButton::paintEvent(QPaintEvent* event) {
  // A layout or caller that turned flat mode off is overridden here.
  if (!autoRaise()) setAutoRaise(true);
  QToolButton::paintEvent(event);
  if (isDown() || isChecked()) return;
  PaintRaisedFrame();
}

void TFButton::PaintRaisedFrame() {
  const int w = width();
  const int h = height();
  QPainter painter(this);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor highlight = palette().color(QPalette::Light);
  // Bottom row without its right pixel, then the whole right column: the top-right and bottom-left
  // corners belong to the shadow.
  painter.fillRect(0, h - 1, w - 1, 1, shadow);
  painter.fillRect(w - 1, 0, 1, h, shadow);
  // Top row from its second-to-last pixel leftwards, then the left column without its bottom pixel.
  painter.fillRect(0, 0, w - 1, 1, highlight);
  painter.fillRect(0, 0, 1, h - 1, highlight);
}
