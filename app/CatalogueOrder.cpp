#include "CatalogueOrder.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "CatalogueItem.h"

namespace catalogue {
namespace {

// Below this many rows, the collation keys are made on the calling thread alone.
constexpr size_t kRowsWorthAThread = 2000;
// The most threads that make collation keys.
constexpr unsigned kMaxKeyThreads = 8;

// What a row is sorted by, its names as collation keys.
struct SortEntry {
  QTreeWidgetItem* item = nullptr;
  quorvi::ModelType type = quorvi::MT_NONE;
  QString caption;
  QString fullPath;
  std::optional<QCollatorSortKey> fullPathKey;  // only when sorting by path
  std::optional<QCollatorSortKey> captionKey;
};

// Makes the collation keys of entries [begin, end).
void MakeKeys(std::vector<SortEntry>& entries, size_t begin, size_t end, SortMode mode,
              const QCollator& collator) {
  for (size_t i = begin; i < end; ++i) {
    SortEntry& entry = entries[i];
    entry.captionKey = collator.sortKey(entry.caption);
    if (mode == SortMode::ByPath) entry.fullPathKey = collator.sortKey(entry.fullPath);
  }
}

// Making a collation key is most of a sort's work: a large catalogue's keys are made on all cores. A
// collator may be shared by threads once it is set up, which its first key does.
void MakeKeysOnAllCores(std::vector<SortEntry>& entries, SortMode mode, const QCollator& collator) {
  const size_t count = entries.size();
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxKeyThreads);
  if (count < kRowsWorthAThread || threads == 1) {
    MakeKeys(entries, 0, count, mode, collator);
    return;
  }
  collator.sortKey(QString());
  const size_t share = (count + threads - 1) / threads;
  std::vector<std::thread> helpers;
  for (size_t begin = share; begin < count; begin += share)
    helpers.emplace_back(MakeKeys, std::ref(entries), begin, std::min(count, begin + share), mode,
                         std::cref(collator));
  MakeKeys(entries, 0, share, mode, collator);
  for (std::thread& helper : helpers) helper.join();
}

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
    entries.push_back({item, row.type, std::move(row.caption), std::move(row.fullPath), {}, {}});
  }
  MakeKeysOnAllCores(entries, mode, collator);
  std::stable_sort(entries.begin(), entries.end(),
                   [mode](const SortEntry& a, const SortEntry& b) { return Compare(a, b, mode) < 0; });
  std::vector<QTreeWidgetItem*> sorted;
  sorted.reserve(entries.size());
  for (const SortEntry& entry : entries) sorted.push_back(entry.item);
  return sorted;
}

}  // namespace catalogue
