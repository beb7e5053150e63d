// How a cell of the catalogue's grid is painted: the format's colour behind it, the model's picture (the
// format's name while there is none), the model's name under it, cut short to fit, and a frame in the
// selection's colour around the selected cell.
#pragma once

#include <QStyledItemDelegate>

namespace catalogue {

class Grid;

class GridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit GridCellDelegate(Grid* grid);

  // Width and height of a cell, its frame included.
  static QSize CellSize();

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  Grid* grid_;
};

}  // namespace catalogue
