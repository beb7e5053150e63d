#include "CatalogueItem.h"

namespace catalogue {

QTreeWidgetItem* MakeItem(const Row& row) {
  auto* item = new QTreeWidgetItem(QStringList{row.caption});
  item->setData(0, kModelTypeRole, static_cast<int>(row.type));
  item->setData(0, kFullPathRole, row.fullPath);
  item->setData(0, kDiskPathRole, row.diskPath);
  item->setData(0, kSizeRole, row.size);
  return item;
}

Row RowOf(const QTreeWidgetItem& item) {
  return Row{item.text(0), static_cast<quorvi::ModelType>(item.data(0, kModelTypeRole).toInt()),
             item.data(0, kFullPathRole).toString(), item.data(0, kDiskPathRole).toString(),
             item.data(0, kSizeRole).toString()};
}

}  // namespace catalogue
