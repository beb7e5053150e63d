// The catalogue's rows and orders: a row hands back what it was made with, its colour and tooltip; the
// orders are those of comparing the rows' names one pair at a time through the collator, ties kept in the
// order the rows came in; putting an order in place keeps the selection and the hidden rows.
#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CatalogueItem.h"
#include "CatalogueOrder.h"
#include "Formats.h"

namespace {

using catalogue::Row;
using catalogue::SortMode;

// Names that differ by case only, by accents, by scripts and by digits, full paths shared by rows
// whose captions differ, and rows alike in every name: the cases a collation key could get wrong.
std::vector<Row> MixedRows() {
  const struct {
    const char* caption;
    quorvi::ModelType type;
    const char* fullPath;
  } names[] = {
      {"chair", quorvi::MT_OBJ, "/m/chair.obj"},
      {"Chair", quorvi::MT_OBJ, "/m/Chair.obj"},
      {"CHAIR", quorvi::MT_3DS, "/m/CHAIR.3ds"},
      {"château", quorvi::MT_DXF, "/m/château.dxf"},
      {"chateau", quorvi::MT_DXF, "/m/chateau.dxf"},
      {"Château", quorvi::MT_ASC, "/n/Château.asc"},
      {"Würfel", quorvi::MT_LWO, "/m/Würfel.lwo"},
      {"wurfel", quorvi::MT_LWO, "/m/wurfel.lwo"},
      {"Ångström", quorvi::MT_T3D, "/z/Ångström.t3d"},
      {"angstrom", quorvi::MT_T3D, "/a/angstrom.t3d"},
      {"item10", quorvi::MT_OBJ, "/m/item10.obj"},
      {"item9", quorvi::MT_OBJ, "/m/item9.obj"},
      {"item 9", quorvi::MT_OBJ, "/m/item 9.obj"},
      {"item_9", quorvi::MT_OBJ, "/m/item_9.obj"},
      {"Дом", quorvi::MT_3DS, "/m/Дом.3ds"},
      {"дом", quorvi::MT_3DS, "/m/дом.3ds"},
      {"家", quorvi::MT_OBJ, "/m/家.obj"},
      {"ship", quorvi::MT_3DS, "/m/ship.3ds"},
      {"ship", quorvi::MT_3DS, "/m/ship.3ds"},
      {"Ship", quorvi::MT_3DS, "/m/ship.3ds"},
      {"boat", quorvi::MT_3DS, "/m/ship.3ds"},
      {"", quorvi::MT_OBJ, "/m/.obj"},
      {"e\u0301clair", quorvi::MT_ASC, "/m/e\u0301clair.asc"},
      {"\u00e9clair", quorvi::MT_ASC, "/m/\u00e9clair.asc"},
  };
  std::vector<Row> rows;
  int disk = 0;
  for (const auto& name : names) {
    rows.push_back({QString::fromUtf8(name.caption), name.type, QString::fromUtf8(name.fullPath),
                    QByteArray::number(disk++), QStringLiteral("1")});
  }
  return rows;
}

// The order as the catalogue has always defined it: two rows at a time, the collator on their names.
int ComparedOneByOne(const Row& row1, const Row& row2, SortMode mode, const QCollator& collator) {
  if (mode == SortMode::ByType && row1.type != row2.type) return int(row1.type) - int(row2.type);
  if (mode == SortMode::ByPath && row1.fullPath != row2.fullPath)
    return collator.compare(row1.fullPath, row2.fullPath);
  return collator.compare(row1.caption, row2.caption);
}

// Rows are told apart by their disk paths, which are all different.
QList<QByteArray> DiskPaths(const std::vector<QTreeWidgetItem*>& items) {
  QList<QByteArray> paths;
  for (const QTreeWidgetItem* item : items) paths << catalogue::RowOf(*item).diskPath;
  return paths;
}

TEST(CatalogueOrder, EveryModeOrdersAsComparingTheNamesOneByOneInEveryLocale) {
  const std::vector<Row> rows = MixedRows();
  std::vector<std::unique_ptr<QTreeWidgetItem>> owned;
  std::vector<QTreeWidgetItem*> items;
  for (const Row& row : rows) {
    owned.emplace_back(catalogue::MakeItem(row));
    items.push_back(owned.back().get());
  }
  for (const QLocale& locale :
       {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Swedish), QLocale::c()}) {
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (const SortMode mode : {SortMode::ByName, SortMode::ByType, SortMode::ByPath}) {
      SCOPED_TRACE(locale.name().toStdString() + " mode " + std::to_string(int(mode)));
      std::vector<QTreeWidgetItem*> expected = items;
      std::stable_sort(expected.begin(), expected.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return ComparedOneByOne(catalogue::RowOf(*a), catalogue::RowOf(*b), mode, collator) < 0;
      });
      EXPECT_EQ(DiskPaths(catalogue::SortedRows(items, mode, collator)), DiskPaths(expected));
      // Reversed input: ties come out the other way round, as they went in.
      std::vector<QTreeWidgetItem*> reversed(items.rbegin(), items.rend());
      std::vector<QTreeWidgetItem*> expectedReversed = reversed;
      std::stable_sort(
          expectedReversed.begin(), expectedReversed.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            return ComparedOneByOne(catalogue::RowOf(*a), catalogue::RowOf(*b), mode, collator) < 0;
          });
      EXPECT_EQ(DiskPaths(catalogue::SortedRows(reversed, mode, collator)), DiskPaths(expectedReversed));
    }
  }
}

TEST(CatalogueRows, ARowHandsBackItsFieldsColourAndTooltip) {
  const std::vector<Row> rows = {
      {"Ship", quorvi::MT_3DS, "/m/Ship.3ds", "/m/Ship.3DS", "12"},
      {"<b>bold</b>", quorvi::MT_OBJ, "/m/<b>bold</b>.obj", QByteArray("/m/<b>bold</b>\xff.obj"), "0"},
      {"Scan", quorvi::MT_PLY, "/m/Scan.ply", "/m/Scan.ply", "3"},  // past the first six codes
      // A code past OBJ's, where the codes of the formats after the first six begin.
      {"Layers", quorvi::MT_LWO2, "/m/Layers.lwo", "/m/Layers.lwo", "3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fullPath.toStdString());
    const std::unique_ptr<QTreeWidgetItem> item(catalogue::MakeItem(row));
    const Row back = catalogue::RowOf(*item);
    EXPECT_EQ(back.caption, row.caption);
    EXPECT_EQ(back.type, row.type);
    EXPECT_EQ(back.fullPath, row.fullPath);
    EXPECT_EQ(back.diskPath, row.diskPath);
    EXPECT_EQ(back.size, row.size);
    EXPECT_EQ(item->text(0), row.caption);
    EXPECT_EQ(item->background(0).color(), catalogue::TypeColour(row.type));
    QTextDocument shown;
    shown.setHtml(item->toolTip(0));
    EXPECT_EQ(shown.toPlainText(), catalogue::InfoTip(row));
  }
}

TEST(CatalogueRows, EveryFormatsRowsHaveTheFormatTablesColour) {
  for (const quorvi::FormatEntry& format : quorvi::Formats()) {
    SCOPED_TRACE(std::string(format.name));
    const std::unique_ptr<QTreeWidgetItem> item(catalogue::MakeItem({"m", format.type, "/m/m", "/m/m", "1"}));
    const quorvi::RgbColour& colour = format.catalogueColour;
    EXPECT_EQ(item->background(0).color(), QColor(colour.red, colour.green, colour.blue));
  }
}

TEST(CatalogueRows, AFieldSetThroughItsRoleIsWhatTheRowHolds) {
  catalogue::List list;
  list.addTopLevelItem(catalogue::MakeItem({"old", quorvi::MT_OBJ, "/m/old.obj", "/m/old.obj", "1"}));
  QTreeWidgetItem* item = list.topLevelItem(0);
  int changes = 0;
  QObject::connect(list.model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
  item->setText(0, QStringLiteral("new"));
  item->setData(0, catalogue::kFullPathRole, QStringLiteral("/m/new.obj"));
  item->setData(0, catalogue::kModelTypeRole, int(quorvi::MT_DXF));
  EXPECT_EQ(changes, 3);
  const Row row = catalogue::RowOf(*item);
  EXPECT_EQ(row.caption, QStringLiteral("new"));
  EXPECT_EQ(row.fullPath, QStringLiteral("/m/new.obj"));
  EXPECT_EQ(row.type, quorvi::MT_DXF);
  EXPECT_EQ(item->background(0).color(), catalogue::TypeColour(quorvi::MT_DXF));
  EXPECT_EQ(item->toolTip(0), QStringLiteral("/m/new.obj - 1 kb"));
}

TEST(CatalogueOrder, PuttingAnOrderInPlaceKeepsTheSelectionAndTheHiddenRows) {
  catalogue::List list;
  std::vector<QTreeWidgetItem*> items;
  for (const Row& row : MixedRows()) {
    items.push_back(catalogue::MakeItem(row));
    list.addTopLevelItem(items.back());
  }
  QTreeWidgetItem* selected = items[3];
  QTreeWidgetItem* hidden = items[5];
  list.setCurrentItem(selected);
  list.setRowHidden(5, QModelIndex(), true);
  std::vector<QTreeWidgetItem*> order(items.rbegin(), items.rend());
  std::rotate(order.begin(), order.begin() + 7, order.end());
  list.Reorder(order);
  std::vector<QTreeWidgetItem*> shown;
  for (int row = 0; row < list.topLevelItemCount(); ++row) shown.push_back(list.topLevelItem(row));
  EXPECT_EQ(shown, order);
  EXPECT_EQ(list.currentItem(), selected);
  EXPECT_EQ(list.selectedItems(), QList<QTreeWidgetItem*>{selected});
  for (int row = 0; row < list.topLevelItemCount(); ++row)
    EXPECT_EQ(list.isRowHidden(row, QModelIndex()), list.topLevelItem(row) == hidden) << row;
}

}  // namespace
