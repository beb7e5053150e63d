// A status bar of panels, each with a text, a width, an alignment and an optional lowered bevel; a
// text panel grows beyond its width to fit its text in the bar's font. Owner-drawn panels are painted
// by a handler the owner installs.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

struct StatusPanel {
  QString text;
  int width = 50;  // the least width: a text panel takes what its text needs
  Qt::Alignment alignment = Qt::AlignLeft;
  bool lowered = false;
  bool ownerDrawn = false;
};

class TStatusBar : public QWidget {
  Q_OBJECT
 public:
  using DrawPanelHandler = std::function<void(QPainter&, int index, const QRect&)>;
  // The tooltip for panel `index` at the moment it is asked for; an empty text shows none.
  using PanelHintHandler = std::function<QString(int index)>;

  explicit TStatusBar(QWidget* parent = nullptr);

  void SetPanels(std::vector<StatusPanel> panels);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  const StatusPanel& Panel(int index) const { return panels_.at(index); }
  void SetPanelText(int index, const QString& text);
  // Where panel `index` lies on the bar (the last one ends at the bar's right edge).
  QRect PanelRect(int index) const;
  // The width of panel `index`: its least width, or what its text needs if that is more.
  int PanelWidth(int index) const;
  void SetDrawPanelHandler(DrawPanelHandler handler) { drawPanel_ = std::move(handler); }
  void SetPanelHintHandler(PanelHintHandler handler) { panelHint_ = std::move(handler); }
  // The panel at `point` (in the bar's coordinates), or -1.
  int PanelAt(const QPoint& point) const;

 signals:
  // Panel `index` was clicked with the left button.
  void panelClicked(int index);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<StatusPanel> panels_;
  DrawPanelHandler drawPanel_;
  PanelHintHandler panelHint_;
};
