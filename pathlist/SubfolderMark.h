// The mark of a listed folder that is scanned with its subfolders: the row's check box (Space ticks it),
// and the words "with subfolders" at the row's right while it is ticked.
#pragma once

#include <QStyledItemDelegate>

class QListWidgetItem;

namespace pathlist {

inline constexpr const char* kSubfolderMarkText = "with subfolders";

// Gives the row its check box, ticked or not.
void SetSubfolderMark(QListWidgetItem* item, bool marked);
bool HasSubfolderMark(const QListWidgetItem* item);

// Paints a row as the list does, its text shortened where needed to leave room for the mark's words.
class SubfolderMarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pathlist
