#include "CatalogueOrder.h"

#include <algorithm>
#include <optional>

#include "CatalogueItem.h"

namespace catalogue {
namespace {

// What a row is sorted by, its names as collation keys.
struct SortEntry {
  QTreeWidgetItem* item = nullptr;
  quorvi::ModelType type = quorvi::MT_NONE;
  QString fullPath;
  std::optional<QCollatorSortKey> fullPathKey;  // only when sorting by path
  std::optional<QCollatorSortKey> captionKey;
};

// Negative, zero or positive as `a` goes before, with or after `b`.
int Compare(const SortEntry& a, const SortEntry& b, SortMode mode) {
  if (mode == SortMode::ByType && a.type != b.type) return int(a.type) - int(b.type);
  if (mode == SortMode::ByPath && a.fullPath != b.fullPath) return a.fullPathKey->compare(*b.fullPathKey);
  return a.captionKey->compare(*b.captionKey);
}

}  // namespace

int CompareRows(const Row& row1, const Row& row2, SortMode mode, const QCollator& collator) {
  if (mode == SortMode::ByType && row1.type != row2.type) return int(row1.type) - int(row2.type);
  if (mode == SortMode::ByPath && row1.fullPath != row2.fullPath)
    return collator.compare(row1.fullPath, row2.fullPath);
  return collator.compare(row1.caption, row2.caption);
}

std::vector<QTreeWidgetItem*> SortedRows(const std::vector<QTreeWidgetItem*>& rows, SortMode mode,
                                         const QCollator& collator) {
  std::vector<SortEntry> entries;
  entries.reserve(rows.size());
  for (QTreeWidgetItem* item : rows) {
    Row row = RowOf(*item);
    SortEntry& entry = entries.emplace_back();
    entry.item = item;
    entry.type = row.type;
    entry.captionKey = collator.sortKey(row.caption);
    if (mode == SortMode::ByPath) entry.fullPathKey = collator.sortKey(row.fullPath);
    entry.fullPath = std::move(row.fullPath);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [mode](const SortEntry& a, const SortEntry& b) { return Compare(a, b, mode) < 0; });
  std::vector<QTreeWidgetItem*> sorted;
  sorted.reserve(entries.size());
  for (const SortEntry& entry : entries) sorted.push_back(entry.item);
  return sorted;
}

}  // namespace catalogue
