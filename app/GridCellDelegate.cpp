#include "GridCellDelegate.h"

#include <QPainter>

#include "CatalogueGrid.h"
#include "CatalogueItem.h"
#include "Formats.h"

namespace catalogue {
namespace {

constexpr int kGap = 2;      // between a cell and the next, on each side
constexpr int kPadding = 4;  // around the picture inside the cell
constexpr int kNameHeight = 16;
constexpr int kFrameWidth = 2;  // the selected cell's frame
// Gap, padding and frame count on both sides: 2 * (2 + 4 + 2) = 16 pixels more than the picture.
constexpr int kCellWidth = Grid::kPictureSide + 2 * (kGap + kPadding + kFrameWidth);
constexpr int kCellHeight = kCellWidth + kNameHeight;

QString FormatName(quorvi::ModelType type) {
  const quorvi::FormatEntry* format = quorvi::FormatOf(type);
  if (format == nullptr) return {};
  return QString::fromLatin1(format->name.data(), static_cast<qsizetype>(format->name.size()));
}

// Where there is no picture: the format's name, in large grey letters; struck through when no picture
// can be made.
void PaintStandIn(QPainter& painter, const QRect& area, quorvi::ModelType type, bool failed) {
  QFont font = painter.font();
  font.setPixelSize(area.height() / 4);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0, 60));
  painter.drawText(area, Qt::AlignCenter, FormatName(type));
  if (!failed) return;
  painter.setPen(QPen(QColor(160, 40, 40, 120), 2));
  // The strokes cross the middle half of the area: a quarter is cut off at each side.
  const QRect cross =
      area.adjusted(area.width() / 4, area.height() / 4, -area.width() / 4, -area.height() / 4);
  painter.drawLine(cross.topLeft(), cross.bottomRight());
  painter.drawLine(cross.topRight(), cross.bottomLeft());
}

}  // namespace

GridCellDelegate::GridCellDelegate(Grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QSize GridCellDelegate::CellSize() {
  return {kCellWidth, kCellHeight};
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return CellSize();
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const auto type = static_cast<quorvi::ModelType>(index.data(kModelTypeRole).toInt());
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  const QRect cell = option.rect.adjusted(kGap, kGap, -kGap, -kGap);
  painter->save();
  painter->fillRect(cell, TypeColour(type));

  const QRect inner = cell.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  const QRect pictureArea(inner.left() + (inner.width() - Grid::kPictureSide) / 2, inner.top() + kPadding,
                          Grid::kPictureSide, Grid::kPictureSide);
  const Grid::Picture picture = grid_->PictureOf(index);
  if (picture.image) {
    // Shrinks or enlarges to touch the area's sides: an image twice as wide as high takes the full
    // width and half the height.
    const QSize size = picture.image->size().scaled(pictureArea.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(pictureArea.center());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, *picture.image);
  } else {
    PaintStandIn(*painter, pictureArea, type, picture.failed);
  }

  // QRect's bottom() is the last row inside, hence the + 1 for exactly 16 rows.
  const QRect nameArea(inner.left(), inner.bottom() - kNameHeight + 1, inner.width(), kNameHeight);
  if (selected) painter->fillRect(nameArea, palette.color(QPalette::Highlight));
  painter->setFont(option.font);
  painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const QString name = index.data(Qt::DisplayRole).toString();
  painter->drawText(nameArea.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                    option.fontMetrics.elidedText(name, Qt::ElideMiddle, nameArea.width() - 4));
  if (selected) {
    QPen frame(palette.color(QPalette::Highlight), kFrameWidth);
    frame.setJoinStyle(Qt::MiterJoin);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    // A pen is centred on its line; moving the line in by half the frame's width keeps the stroke
    // inside the cell.
    painter->drawRect(
        QRectF(cell).adjusted(kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameWidth / 2.0, -kFrameWidth / 2.0));
  }
  painter->restore();
}

}  // namespace catalogue
