/*
 * Keeps a folder's subfolder choice as its list item's check state and paints ticked rows with a
 * trailing mark. The setter and getter work on the item; the delegate reads the same state through
 * the model index, so a user's tick needs no copying. Unticked rows get the stock painting.
 */
#include "SubfolderMark.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListWidgetItem>
#include <QPainter>
#include <algorithm>

namespace pathlist {

namespace {

constexpr int kMarkMargin = 6;  // between the mark's words and the row's right edge, and before them

bool IsMarked(const QModelIndex& index) {
  return index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

}  // namespace

void SetSubfolderMark(QListWidgetItem* item, bool marked) {
  // On an item already in a list these setters can signal itemChanged, which refills the form's
  // edit box; AppendPath marks the item before adding it.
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
  // A long path makes the row wider than the list shows: the mark stays at the visible right edge.
  const auto* view = qobject_cast<const QAbstractItemView*>(row.widget);
  const int visibleRight =
      view ? std::min(row.rect.right(), view->viewport()->width() - 1) : row.rect.right();
  QStyle* style = row.widget ? row.widget->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &row, row.widget);
  // With text from 20, a visible edge at 369 and markWidth 92, the path gets 257 pixels; too
  // narrow a row gives 0, never a negative width.
  const int room = std::max(0, std::min(textRect.right(), visibleRight) - textRect.left() - markWidth);
  row.text = row.fontMetrics.elidedText(row.text, Qt::ElideMiddle, room);
  // Drawn before the mark, which the row's background would otherwise cover.
  style->drawControl(QStyle::CE_ItemViewItem, &row, painter, row.widget);

  const bool selected = row.state.testFlag(QStyle::State_Selected);
  QColor colour = row.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  colour.setAlphaF(0.6f);
  painter->save();
  painter->setPen(colour);
  QRect markRect = row.rect;
  markRect.setRight(visibleRight - kMarkMargin);
  painter->drawText(markRect, Qt::AlignRight | Qt::AlignVCenter, mark);
  painter->restore();
}

}  // namespace pathlist
