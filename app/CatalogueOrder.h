// The catalogue's orders: by name, by format, by full path.
#pragma once

#include <QCollator>
#include <QTreeWidgetItem>
#include <vector>

namespace catalogue {

enum class SortMode {
  ByName,  // captions
  ByType,  // format codes, then captions
  ByPath,  // full paths; rows of one full path by their captions
};

struct Row;

// Negative, zero or positive as `row1` goes before, with or after `row2` in the order of `mode`.
int CompareRows(const Row& row1, const Row& row2, SortMode mode, const QCollator& collator);

// `rows` (made by MakeItem) in the order of `mode`, names compared through `collator`; rows that compare
// equal keep the order they came in. Each name is turned into its collation key once, so a large
// catalogue sorts in a few comparisons of bytes per row.
std::vector<QTreeWidgetItem*> SortedRows(const std::vector<QTreeWidgetItem*>& rows, SortMode mode,
                                         const QCollator& collator);

}  // namespace catalogue
