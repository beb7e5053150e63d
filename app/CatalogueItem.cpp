/*
 * Builds the catalogue's rows as tree items that hold a Row and answer the view's roles from it,
 * and puts those rows in an order decided elsewhere. MakeItem wraps a Row and RowOf reads one back
 * through the same roles. To sort, List::Reorder notes each item's place, then lets the tree
 * widget sort; the items' operator< asks List::Before, which looks the places up.
 */
#include "CatalogueItem.h"

#include <algorithm>
#include <vector>

#include "Formats.h"
#include "PlainText.h"

namespace catalogue {
namespace {

// A row: its fields are kept as they are and handed out through the roles when asked, the tooltip and the
// background made then too, so that a large catalogue holds little more than its names.
class Item : public QTreeWidgetItem {
 public:
  explicit Item(Row row) : row_(std::move(row)) {}

  QVariant data(int column, int role) const override {
    if (column != 0) return QTreeWidgetItem::data(column, role);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return row_.caption;
      case kModelTypeRole:
        return static_cast<int>(row_.type);
      case kFullPathRole:
        return row_.fullPath;
      case kDiskPathRole:
        return row_.diskPath;
      case kSizeRole:
        return row_.size;
      case kSubfolderRole:
        return row_.subfolder;
      case Qt::BackgroundRole:
        return TypeBrush(row_.type);
      case Qt::ToolTipRole:
        return PlainToolTip(InfoTip(row_));
      default:
        return QTreeWidgetItem::data(column, role);
    }
  }

  // A stored field has to announce its own change, since the base class never sees it; any other
  // role or column goes to the base, which stores and announces it itself.
  void setData(int column, int role, const QVariant& value) override {
    if (column != 0 || !SetField(role, value)) {
      QTreeWidgetItem::setData(column, role, value);
      return;
    }
    emitDataChanged();
  }

  bool operator<(const QTreeWidgetItem& other) const override {
    // The cast is unchecked: these items may only be put in a List, not in a plain QTreeWidget. An
    // item in no tree falls back to the base comparison.
    const auto* list = static_cast<const List*>(treeWidget());
    if (!list) return QTreeWidgetItem::operator<(other);
    return list->Before(*this, other);
  }

 private:
  // One brush per format code up to the table's highest, shared by its rows.
  static const QBrush& TypeBrush(quorvi::ModelType type) {
    // Built once, on the first row painted. The loop starts at 0 so that a format code is its own
    // index; codes the table skips get TypeColour's white.
    static const std::vector<QBrush> brushes = [] {
      quorvi::ModelType highest = quorvi::MT_NONE;
      for (const quorvi::FormatEntry& format : quorvi::Formats()) highest = std::max(highest, format.type);
      std::vector<QBrush> made;
      for (quorvi::ModelType code = 0; code <= highest; ++code) made.emplace_back(TypeColour(code));
      return made;
    }();
    // setData takes any integer as a type, so a code past the table's end must not index the
    // vector.
    return type < brushes.size() ? brushes[type] : brushes[quorvi::MT_NONE];
  }

  // Stores a field the row keeps; false for any other role.
  bool SetField(int role, const QVariant& value) {
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        row_.caption = value.toString();
        return true;
      case kModelTypeRole:
        row_.type = static_cast<quorvi::ModelType>(value.toInt());
        return true;
      case kFullPathRole:
        row_.fullPath = value.toString();
        return true;
      case kDiskPathRole:
        row_.diskPath = value.toByteArray();
        return true;
      case kSizeRole:
        row_.size = value.toString();
        return true;
      case kSubfolderRole:
        row_.subfolder = value.toString();
        return true;
      default:
        return false;
    }
  }

  Row row_;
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
  // 1536 bytes are 1 and a half: 1 is odd, so it becomes 2. 2560 bytes are 2 and a half: 2 is even
  // and stays. One byte more, 2561, gives 3.
  if (rest > 512 || (rest == 512 && kilobytes % 2 == 1)) ++kilobytes;
  return QString::number(kilobytes);
}

QTreeWidgetItem* MakeItem(const Row& row) {
  return new Item(row);
}

Row RowOf(const QTreeWidgetItem& item) {
  // The values are given by position and must follow the order of Row's fields.
  return Row{item.text(0),
             static_cast<quorvi::ModelType>(item.data(0, kModelTypeRole).toInt()),
             item.data(0, kFullPathRole).toString(),
             item.data(0, kDiskPathRole).toByteArray(),
             item.data(0, kSizeRole).toString(),
             item.data(0, kSubfolderRole).toString()};
}

void List::Reorder(const std::vector<QTreeWidgetItem*>& order) {
  places_.clear();
  places_.reserve(order.size());
  for (size_t place = 0; place < order.size(); ++place) places_.emplace(order[place], place);
  // Ascending is needed for place 0 to come first; the sort calls Before through each item's
  // operator<.
  sortItems(0, Qt::AscendingOrder);
  // The places hold bare item pointers, so they are not kept past the sort, when items may be
  // deleted.
  places_.clear();
}

bool List::Before(const QTreeWidgetItem& item1, const QTreeWidgetItem& item2) const {
  // A row the order does not name goes last.
  const auto placeOf = [this](const QTreeWidgetItem& item) {
    const auto place = places_.find(&item);
    // With three rows named, their places are 0 to 2 and an unnamed row gets 3.
    return place != places_.end() ? place->second : places_.size();
  };
  return placeOf(item1) < placeOf(item2);
}

}  // namespace catalogue
