// What a catalogue row carries besides its caption.
#pragma once

#include <QString>
#include <QTreeWidgetItem>

#include "Utils.h"

namespace catalogue {

inline constexpr int kModelTypeRole = Qt::UserRole;      // the format code, 1 to 6
inline constexpr int kFullPathRole = Qt::UserRole + 1;   // shown: directory, "/", stem, lower-case extension
inline constexpr int kDiskPathRole = Qt::UserRole + 2;   // the file's name on disk, which is what is opened
inline constexpr int kSizeRole = Qt::UserRole + 3;       // kilobytes, as text

struct Row {
  QString caption;
  quorvi::ModelType type = quorvi::MT_NONE;
  QString fullPath;
  QString diskPath;
  QString size;
};

QTreeWidgetItem* MakeItem(const Row& row);
Row RowOf(const QTreeWidgetItem& item);

}  // namespace catalogue
