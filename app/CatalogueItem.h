// The catalogue list and what its rows carry besides their caption.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <unordered_map>
#include <vector>

#include "Utils.h"

namespace catalogue {

inline constexpr int kModelTypeRole = Qt::UserRole;      // the format code, 1 to 6
inline constexpr int kFullPathRole = Qt::UserRole + 1;   // shown: directory, "/", stem, lower-case extension
inline constexpr int kDiskPathRole = Qt::UserRole + 2;   // the file's name on disk, which is what is opened
inline constexpr int kSizeRole = Qt::UserRole + 3;       // kilobytes, as text
inline constexpr int kSubfolderRole = Qt::UserRole + 4;  // below the listed folder ("a/b"), or empty

struct Row {
  QString caption;
  quorvi::ModelType type = quorvi::MT_NONE;
  QString fullPath;
  QByteArray diskPath;  // bytes, which need not be UTF-8
  QString size;
  QString subfolder =
      {};  // the folder below the listed one that holds the file, shown dimmer beside the caption
};

// Background of a row, by format code.
QColor TypeColour(quorvi::ModelType type);
// The row's tooltip: full path, " - ", size, " kb" (shown as plain text, whatever the name looks like).
QString InfoTip(const Row& row);
// Bytes / 1024, rounded to the nearest integer with ties to even.
QString SizeInKilobytes(uint64_t bytes);

QTreeWidgetItem* MakeItem(const Row& row);
Row RowOf(const QTreeWidgetItem& item);

// The catalogue list: its owner tells the order of its rows.
class List : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
  // Puts the rows in the order of `order`, which names each of them once; the selection, the current row
  // and the hidden rows stay with their rows.
  void Reorder(const std::vector<QTreeWidgetItem*>& order);
  // Whether `item1` goes before `item2` in the order being put in place.
  bool Before(const QTreeWidgetItem& item1, const QTreeWidgetItem& item2) const;

 private:
  std::unordered_map<const QTreeWidgetItem*, size_t> places_;
};

}  // namespace catalogue
