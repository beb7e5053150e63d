// Paints a catalogue row as the list does, and after its caption, dimmer, the subfolder that holds the file
// when it lies below its listed folder.
#pragma once

#include <QStyledItemDelegate>

namespace catalogue {

class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace catalogue
