// Live folders: the folders of the last whole scan are watched, and a change in one is brought into the
// catalogue without a new scan: rows for new models, none for files gone, the selection and the order kept.
// Listed folders marked in the editor are walked with their subfolders.
#include <sys/stat.h>
#include <time.h>

#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "CatalogueFolders.h"
#include "CatalogueRowDelegate.h"
#include "DirectoryScan.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "PlainText.h"

namespace {

std::string JoinedFolders(const std::string& above, const std::string& below) {
  if (above.empty()) return below;
  return below.empty() ? above : above + "/" + below;
}

std::string FolderOf(const QByteArray& diskPath) {
  const qsizetype slash = diskPath.lastIndexOf('/');
  return slash < 0 ? std::string() : diskPath.left(slash).toStdString();
}

// What one look at a file tells: how long ago it was last written (none when that cannot be told or lies
// ahead) and its size.
struct FileLook {
  std::optional<int64_t> msSinceWritten;
  std::optional<uint64_t> size;
};

FileLook LookAt(const std::string& path) {
  struct stat status {};
  timespec now{};
  if (::stat(path.c_str(), &status) != 0) return {};
  FileLook look{std::nullopt, static_cast<uint64_t>(status.st_size)};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return look;
  const int64_t ms = (int64_t(now.tv_sec) - status.st_mtim.tv_sec) * 1000 +
                     (int64_t(now.tv_nsec) - status.st_mtim.tv_nsec) / 1000000;
  if (ms >= 0) look.msSinceWritten = ms;
  return look;
}

// A file written within the settling time may still be growing (a copy in pieces): its row waits. One
// written within this time is looked at again, in case its writer only paused: its row then gets the final
// size, and a file whose half could not be probed its row.
constexpr int64_t kYoungFileMs = 5 * CatalogueFolders::kSettleMs;

}  // namespace

void TMainForm::ConnectFolders() {
  lstFiles->setItemDelegate(new catalogue::RowDelegate(lstFiles));
  folders_ = new CatalogueFolders(this);
  folders_->changed = [this](const std::vector<std::string>& folders) { RefreshFolders(folders); };
  subfolderList_ = quorvi::LoadSubfolderList(registry_);
}

void TMainForm::TakeAppliedSubfolders() {
  if (pathListForm_) subfolderList_ = pathListForm_->SubfolderList();
}

bool TMainForm::ScansSubfolders(const std::string& directory) const {
  return std::find(subfolderList_.begin(), subfolderList_.end(), directory) != subfolderList_.end();
}

catalogue::Row TMainForm::ScannedRow(const std::string& listed, const std::string& subfolder,
                                     const quorvi::ScannedFile& file, quorvi::ModelType type) {
  const QString fileName = ShownName(file.name);
  // A listed file has an extension that picked its format: the caption is the name before it.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = fileName.left(dot);
  const QString extension = fileName.mid(dot).toLower();
  const QString folder = ShownName(subfolder.empty() ? listed : listed + "/" + subfolder);
  return {stem,
          type,
          folder + QLatin1Char('/') + stem + extension,
          QByteArray::fromStdString(file.path),
          catalogue::SizeInKilobytes(file.size.value_or(0)),
          ShownName(subfolder)};
}

void TMainForm::RememberFolder(const std::string& folder, const std::string& listed, bool withSubfolders,
                               bool watchNow) {
  if (const std::optional<quorvi::FolderId> id = quorvi::FolderIdOf(folder))
    folders_->Add(folder, {listed, withSubfolders, *id}, watchNow);
}

// ---------------------------------------------------------------------------------------------------------
// The whole scan

void TMainForm::ScanFolders() {
  folders_->Clear();
  std::vector<std::string> directories = ScannedDirectories();
  // Those walked with their subfolders first: a listed folder inside one of them is then listed once.
  std::stable_partition(directories.begin(), directories.end(),
                        [this](const std::string& directory) { return ScansSubfolders(directory); });
  std::set<quorvi::FolderId> walked;
  for (const std::string& directory : directories) ScanDirectory(directory, walked);
  folders_->WatchAll();
}

// ---------------------------------------------------------------------------------------------------------
// A change in a watched folder

void TMainForm::RefreshFolders(const std::vector<std::string>& folders) {
  QScrollBar* scroll = lstFiles->verticalScrollBar();
  // The rows in sight stay in sight, unless the list shows its top, where a new first row shows too.
  QTreeWidgetItem* topRow = scroll->value() > 0 ? lstFiles->itemAt(0, 0) : nullptr;
  const QByteArray topPath = topRow ? catalogue::RowOf(*topRow).diskPath : QByteArray();
  // Rows come and go around the selected one, which the list tells as changes of the selection: they are
  // none.
  scanning_ = true;
  for (const std::string& folder : folders) RefreshFolder(folder);
  scanning_ = false;
  if (!topPath.isEmpty()) {
    for (int row = 0; row < lstFiles->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = lstFiles->topLevelItem(row);
      if (catalogue::RowOf(*item).diskPath != topPath) continue;
      lstFiles->scrollToItem(item, QAbstractItemView::PositionAtTop);
      break;
    }
  }
  // New rows meet the filter; and a folder emptied may leave nothing to show.
  ApplyCatalogueFilter();
}

void TMainForm::RefreshFolder(const std::string& folder) {
  const auto known = folders_->Known().find(folder);
  if (known == folders_->Known().end()) return;
  const CatalogueFolders::Place place = known->second;

  // Folders gone from here down, or made anew under their old names.
  std::set<std::string> gone;
  for (const auto& [path, walked] : folders_->Known()) {
    if ((path == folder || path.starts_with(folder + "/")) && quorvi::FolderIdOf(path) != walked.id)
      gone.insert(path);
  }
  for (const std::string& path : gone) folders_->Remove(path);

  std::map<QByteArray, QTreeWidgetItem*> rows;
  for (int row = 0; row < lstFiles->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = lstFiles->topLevelItem(row);
    rows.emplace(item->data(0, catalogue::kDiskPathRole).toByteArray(), item);
  }
  FolderContents now;
  if (!gone.count(folder)) now = ReadFolder(folder, place, rows);
  for (const std::string& young : now.checkAgain) folders_->CheckAgainLater(young);

  // The rows of the folder's files: kept while their file is there (its size brought up to date), gone
  // with it. A file still being written keeps what it had. The selected row stays while it is shown: its
  // load fails with the orange light, and the file made again loads anew; it goes at a later change.
  std::vector<QTreeWidgetItem*> goneRows;
  for (const auto& [diskPath, item] : rows) {
    const std::string parent = FolderOf(diskPath);
    const auto found = now.found.find(diskPath);
    if (found != now.found.end()) {
      // Only a row that changed tells so: its picture in the grid is then made anew.
      if (item->data(0, catalogue::kSizeRole).toString() != found->second.size)
        item->setData(0, catalogue::kSizeRole, found->second.size);
      now.found.erase(found);
    } else if (!item->isSelected() &&
               (gone.count(parent) || (parent == folder && !now.unsettled.count(diskPath)))) {
      goneRows.push_back(item);
    }
  }
  for (QTreeWidgetItem* item : goneRows) delete item;
  for (const auto& [diskPath, row] : now.found) InsertSorted(catalogue::MakeItem(row));
}

// Walks `folder` alone, and its new subfolders when its listed folder is walked with them (those are
// watched from now on). A file that has a row of its size is not probed again.
TMainForm::FolderContents TMainForm::ReadFolder(const std::string& folder,
                                                const CatalogueFolders::Place& place,
                                                const std::map<QByteArray, QTreeWidgetItem*>& rows) {
  const std::string below = folder.size() > place.listed.size() ? folder.substr(place.listed.size() + 1) : "";
  FolderContents now;
  std::set<quorvi::FolderId> walked = folders_->WalkedBesides(folder);
  quorvi::ModelState probe;  // the shown model's state tells of its load, not of these probes
  quorvi::DirectoryScan scan;
  scan.withSubfolders = place.withSubfolders;
  scan.walked = &walked;
  scan.folderEntered = [&](const std::string& entered) {
    if (entered != folder) RememberFolder(entered, place.listed, true, true);
  };
  scan.check = [&](quorvi::ScannedFile& file) {
    const QByteArray diskPath = QByteArray::fromStdString(file.path);
    const FileLook look = LookAt(file.path);
    const std::optional<int64_t> age = look.msSinceWritten;
    file.size = look.size;
    // Looked at again in its own folder: a new subfolder is walked only once.
    if (age && *age < kYoungFileMs) now.checkAgain.insert(FolderOf(diskPath));
    if (age && *age < CatalogueFolders::kSettleMs) {
      now.unsettled.insert(diskPath);
      return quorvi::MT_NONE;
    }
    const auto row = rows.find(diskPath);
    if (row != rows.end() &&
        catalogue::RowOf(*row->second).size == catalogue::SizeInKilobytes(file.size.value_or(0)))
      return catalogue::RowOf(*row->second).type;
    return quorvi::DetectModelType(file.path, probe, &file.size);
  };
  scan.modelFound = [&](const quorvi::ScannedFile& file, quorvi::ModelType type) {
    now.found[QByteArray::fromStdString(file.path)] =
        ScannedRow(place.listed, JoinedFolders(below, file.subfolder), file, type);
  };
  quorvi::ScanDirectory(folder, scan);
  return now;
}

void TMainForm::InsertSorted(QTreeWidgetItem* item) {
  int low = 0, high = lstFiles->topLevelItemCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (catalogue::CompareRows(catalogue::RowOf(*item), catalogue::RowOf(*lstFiles->topLevelItem(middle)),
                               CatalogueSortMode(), collator_) < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  lstFiles->insertTopLevelItem(low, item);
}
