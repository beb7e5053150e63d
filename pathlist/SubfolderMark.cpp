#include "SubfolderMark.h"

#include <QApplication>
#include <QListWidgetItem>
#include <QPainter>

namespace pathlist {

namespace {

constexpr int kMarkMargin = 6;  // between the mark's words and the row's right edge, and before them

bool IsMarked(const QModelIndex& index) {
  return index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

}  // namespace

void SetSubfolderMark(QListWidgetItem* item, bool marked) {
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
  item->setToolTip(QStringLiteral("Tick to scan this folder with its subfolders (Space)"));
}

bool HasSubfolderMark(const QListWidgetItem* item) {
  return item->checkState() == Qt::Checked;
}

void SubfolderMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  if (!IsMarked(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem row = option;
  initStyleOption(&row, index);
  const QString mark = QLatin1String(kSubfolderMarkText);
  const int markWidth = row.fontMetrics.horizontalAdvance(mark) + 2 * kMarkMargin;
  QStyle* style = row.widget ? row.widget->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &row, row.widget);
  const int room = std::max(0, textRect.width() - markWidth);
  row.text = row.fontMetrics.elidedText(row.text, Qt::ElideMiddle, room);
  style->drawControl(QStyle::CE_ItemViewItem, &row, painter, row.widget);

  const bool selected = row.state.testFlag(QStyle::State_Selected);
  QColor colour = row.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  colour.setAlphaF(0.6f);
  painter->save();
  painter->setPen(colour);
  painter->drawText(row.rect.adjusted(0, 0, -kMarkMargin, 0), Qt::AlignRight | Qt::AlignVCenter, mark);
  painter->restore();
}

}  // namespace pathlist
