/*
 * Lets the standard delegate paint the whole row, then draws the subfolder over the space left to
 * the right of the caption.
 */
#include "CatalogueRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include "CatalogueItem.h"

namespace catalogue {

namespace {

constexpr int kGap = 8;  // between the caption and the subfolder

}  // namespace

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const QString subfolder = index.data(kSubfolderRole).toString();
  if (subfolder.isEmpty()) return;
  QStyleOptionViewItem row = option;
  // The option passed in does not carry the row's text yet; the copy is filled from the index so
  // the caption can be measured.
  initStyleOption(&row, index);
  QStyle* style = row.widget ? row.widget->style() : QApplication::style();
  QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &row, row.widget);
  // Only the left edge moves: a caption 100 pixels wide starting at 4 puts the subfolder at 112. A
  // caption wider than its room makes the width negative, which the next test also catches.
  room.setLeft(room.left() + row.fontMetrics.horizontalAdvance(row.text) + kGap);
  if (room.width() <= row.fontMetrics.averageCharWidth() * 3) return;  // no room past the caption
  const bool selected = row.state.testFlag(QStyle::State_Selected);
  QColor colour = row.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  colour.setAlphaF(0.55f);
  painter->save();
  painter->setPen(colour);
  painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                    row.fontMetrics.elidedText(subfolder, Qt::ElideMiddle, room.width()));
  painter->restore();
}

}  // namespace catalogue
