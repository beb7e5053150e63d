#include "StatusBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// Room a text needs beside its own width: the bevel's line on either side and the gap before the next
// panel, so that the next panel's bevel never crosses the text.
constexpr int kTextRoom = 4;

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {}

void TStatusBar::SetPanels(std::vector<StatusPanel> panels) {
  panels_ = std::move(panels);
  update();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
  StatusPanel& panel = panels_.at(index);
  if (panel.text == text) return;
  const int oldWidth = PanelWidth(index);
  panel.text = text;
  // A panel that changes its width moves the panels after it.
  if (PanelWidth(index) == oldWidth)
    update(PanelRect(index));
  else
    update();
}

int TStatusBar::PanelWidth(int index) const {
  const StatusPanel& panel = panels_.at(index);
  if (panel.ownerDrawn || panel.text.isEmpty()) return panel.width;
  return std::max(panel.width, fontMetrics().horizontalAdvance(panel.text) + kTextRoom);
}

QRect TStatusBar::PanelRect(int index) const {
  int left = 0;
  for (int i = 0; i < index; ++i) left += PanelWidth(i);
  const bool last = index + 1 == PanelCount();
  const int width = last ? std::max(0, this->width() - left) : PanelWidth(index);
  return QRect(left, 0, std::min(width, std::max(0, this->width() - left)), height());
}

int TStatusBar::PanelAt(const QPoint& point) const {
  for (int i = 0; i < PanelCount(); ++i) {
    if (PanelRect(i).contains(point)) return i;
  }
  return -1;
}

bool TStatusBar::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int index = PanelAt(help->pos());
  const QString hint = panelHint_ && index >= 0 ? panelHint_(index) : QString();
  if (hint.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), hint, this, PanelRect(index));
  }
  return true;
}

void TStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(backgroundRole()));
  for (int i = 0; i < PanelCount(); ++i) {
    const StatusPanel& panel = panels_[i];
    const QRect area = PanelRect(i).adjusted(0, 2, -2, 0);
    if (panel.lowered) {
      painter.setPen(palette().color(QPalette::Dark));
      painter.drawLine(area.topLeft(), area.topRight());
      painter.drawLine(area.topLeft(), area.bottomLeft());
      painter.setPen(palette().color(QPalette::Light));
      painter.drawLine(area.bottomLeft(), area.bottomRight());
      painter.drawLine(area.topRight(), area.bottomRight());
    }
    if (panel.ownerDrawn) {
      if (drawPanel_) drawPanel_(painter, i, PanelRect(i));
      continue;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // Texts carry their own blanks at either end; a text a little wider than its panel runs on.
    painter.drawText(area, panel.alignment | Qt::AlignVCenter | Qt::TextDontClip, panel.text);
  }
}

void TStatusBar::mouseReleaseEvent(QMouseEvent* event) {
  const int index = PanelAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index >= 0) emit panelClicked(index);
  QWidget::mouseReleaseEvent(event);
}
