#include "CatalogueItem.h"

#include "Formats.h"
#include "PlainText.h"

namespace catalogue {
namespace {

// Rows sort through their list's comparison.
class Item : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const auto* list = static_cast<const List*>(treeWidget());
    if (!list || !list->Compare) return QTreeWidgetItem::operator<(other);
    return list->Compare(*this, other) < 0;
  }
};

}  // namespace

QColor TypeColour(quorvi::ModelType type) {
  const quorvi::FormatEntry* format = quorvi::FormatOf(type);
  if (format == nullptr) return QColor(255, 255, 255);
  const quorvi::RgbColour colour = format->catalogueColour;
  return QColor(colour.red, colour.green, colour.blue);
}

QString InfoTip(const Row& row) {
  return row.fullPath + QStringLiteral(" - ") + row.size + QStringLiteral(" kb");
}

QString SizeInKilobytes(uint64_t bytes) {
  uint64_t kilobytes = bytes / 1024;
  const uint64_t rest = bytes % 1024;
  if (rest > 512 || (rest == 512 && kilobytes % 2 == 1)) ++kilobytes;
  return QString::number(kilobytes);
}

QTreeWidgetItem* MakeItem(const Row& row) {
  auto* item = new Item(QStringList{row.caption});
  item->setData(0, kModelTypeRole, static_cast<int>(row.type));
  item->setData(0, kFullPathRole, row.fullPath);
  item->setData(0, kDiskPathRole, row.diskPath);
  item->setData(0, kSizeRole, row.size);
  if (!row.subfolder.isEmpty()) item->setData(0, kSubfolderRole, row.subfolder);
  item->setBackground(0, TypeColour(row.type));
  item->setToolTip(0, PlainToolTip(InfoTip(row)));
  return item;
}

Row RowOf(const QTreeWidgetItem& item) {
  return Row{item.text(0),
             static_cast<quorvi::ModelType>(item.data(0, kModelTypeRole).toInt()),
             item.data(0, kFullPathRole).toString(),
             item.data(0, kDiskPathRole).toByteArray(),
             item.data(0, kSizeRole).toString(),
             item.data(0, kSubfolderRole).toString()};
}

}  // namespace catalogue
