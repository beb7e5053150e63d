// The catalogue: the scan of the model directories behind the splash window, the rows' order, and
// the sample shown when no directory is known.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "CatalogueOrder.h"
#include "DirectoryScan.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "PlainText.h"
#include "ProductInfo.h"
#include "StatusBar.h"

namespace {

constexpr const char* kSampleFile = "Sample.3ds";
constexpr const char* kSampleCaption = "Sample";
// How long a scan waits for the window system to show its windows: ample for a window manager to map
// them, short enough that a window that is never shown (a minimised start) holds nothing up for long.
constexpr int kExposeWaitMs = 2000;
constexpr int kExposePollMs = 5;
// How often the splash's count of the files seen is brought up to date.
constexpr qint64 kProgressIntervalMs = 100;

// The order the sort buttons choose.
bool IsPaintable(const QWidget* window) {
  return !window || !window->isVisible() || (window->windowHandle() && window->windowHandle()->isExposed());
}

bool IsOnScreen(const QWidget* window) {
  return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

// The scan holds the event loop, so whatever is not on the screen when it starts stays black until it
// ends. On X11 a window paints only once the server has exposed it, some time after it was shown: the
// windows just shown are given that time, then painted. A window already on the screen only has its
// pending updates painted, which the loop's events do: painting it whole again would cost a composition
// of the window with the view for nothing.
void PaintBeforeTheScan(std::initializer_list<QWidget*> windows) {
  std::vector<QWidget*> justShown;
  for (QWidget* window : windows) {
    if (window && window->isVisible() && !IsOnScreen(window)) justShown.push_back(window);
  }
  QDeadlineTimer deadline(kExposeWaitMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (std::all_of(windows.begin(), windows.end(), IsPaintable) || deadline.hasExpired()) break;
    QThread::msleep(kExposePollMs);
  }
  for (QWidget* window : justShown) window->repaint();
  // Hands what was painted to the window system before the loop is held.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

QStringList TMainForm::DefaultSampleDirectories() {
  const QString programDir = QCoreApplication::applicationDirPath();
  return {programDir, QDir::cleanPath(programDir + QStringLiteral("/../share/quorvi3d"))};
}

void TMainForm::SetSampleDirectories(QStringList directories) {
  sampleDirectories_ = std::move(directories);
}

bool TMainForm::FindRunPlace(const std::string& path, std::string& directory, std::string& file) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  if (path.empty() || !fs::exists(status) || error) return false;
  if (!absolute.has_filename()) absolute = absolute.parent_path();  // a directory given with its "/"
  if (fs::is_directory(status)) {
    directory = absolute.native();
    file.clear();
  } else {
    directory = absolute.parent_path().native();
    // Built as the scan builds its rows' paths, so the row is found by its bytes.
    file = directory + "/" + absolute.filename().native();
  }
  return true;
}

bool TMainForm::OpenAtStart(const std::string& path) {
  std::string directory;
  if (!FindRunPlace(path, directory, startFile_)) {
    ShowWarning(product::WarningCaption(), QStringLiteral("The file or directory  ") + ShownName(path) +
                                               QStringLiteral("  does not exist"));
    return false;
  }
  AddRunDirectory(directory);
  return true;
}

void TMainForm::AddRunDirectory(const std::string& directory) {
  // For this run only: the stored list, and so Apply, never holds it.
  if (std::find(runDirectories_.begin(), runDirectories_.end(), directory) != runDirectories_.end()) return;
  runDirectories_.push_back(directory);
  ShareRunDirectories();
}

void TMainForm::ShareRunDirectories() {
  if (pathListForm_) pathListForm_->SetRunOnlyDirectories(runDirectories_);
}

std::vector<std::string> TMainForm::ScannedDirectories() const {
  std::vector<std::string> directories = pathList_;
  for (const std::string& directory : runDirectories_) {
    if (std::find(pathList_.begin(), pathList_.end(), directory) == pathList_.end())
      directories.push_back(directory);
  }
  return directories;
}

void TMainForm::SelectDiskPath(const std::string& diskPath) {
  const QByteArray wanted = QByteArray::fromStdString(diskPath);
  for (int row = 0; row < lstFiles->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = lstFiles->topLevelItem(row);
    if (catalogue::RowOf(*item).diskPath == wanted) {
      lstFiles->setCurrentItem(item);
      return;
    }
  }
}

void TMainForm::tmrLoadFilesTimer() {
  tmrLoadFiles->stop();
  const std::string startFile = std::exchange(startFile_, {});
  bool selectSample = false;
  if (ScannedDirectories().empty()) {
    selectSample = AddSampleDirectory();
    if (!selectSample) {
      ApplyCatalogueFilter();
      WarnNoDirectories();
      return;
    }
  }
  filesSeen_ = 0;
  if (loadingForm_) {
    loadingForm_->SetFileCount(filesSeen_);
    loadingForm_->show();
  }
  PaintBeforeTheScan({this, loadingForm_});
  emit scanStarted();
  sinceProgressShown_.start();

  lstFiles->setUpdatesEnabled(false);
  lstFiles->clear();
  scanning_ = true;
  ScanFolders();
  // Sorted before they are listed: one insertion of rows already in place.
  const std::vector<QTreeWidgetItem*> rows =
      catalogue::SortedRows(std::exchange(scannedRows_, {}), CatalogueSortMode(), collator_);
  lstFiles->addTopLevelItems(QList<QTreeWidgetItem*>(rows.begin(), rows.end()));
  scanning_ = false;
  ShowScanProgress(true);
  lstFiles->setUpdatesEnabled(true);
  if (loadingForm_) loadingForm_->hide();
  // A probe that could not read its file has turned the light orange.
  barStatus->update();

  if (selectSample) SelectSample();
  if (!startFile.empty()) SelectDiskPath(startFile);
  ApplyCatalogueFilter();
}

void TMainForm::ShowScanProgress(bool now) {
  if (!loadingForm_ || (!now && sinceProgressShown_.elapsed() < kProgressIntervalMs)) return;
  loadingForm_->SetFileCount(filesSeen_);
  sinceProgressShown_.restart();
}

bool TMainForm::AddSampleDirectory() {
  for (const QString& directory : sampleDirectories_) {
    if (QFileInfo(directory + QLatin1Char('/') + QLatin1String(kSampleFile)).isFile()) {
      // In memory only: the stored list stays as the user left it.
      pathList_.push_back(directory.toStdString());
      return true;
    }
  }
  return false;
}

void TMainForm::WarnNoDirectories() {
  ShowWarning(
      product::WarningCaption(),
      QStringLiteral("No model directories are chosen !\rClick on the path list button to add some."));
  if (!pathListForm_) return;
  pathListForm_->DisableCancel();
  pathListForm_->show();
  pathListForm_->raise();
}

void TMainForm::ScanDirectory(const std::string& directory, std::set<quorvi::FolderId>& walked) {
  const bool withSubfolders = ScansSubfolders(directory);
  quorvi::DirectoryScan scan;
  scan.entrySeen = [this] {
    ++filesSeen_;
    ShowScanProgress(false);
  };
  scan.detectInto = &model_;
  scan.withSubfolders = withSubfolders;
  scan.walked = &walked;
  scan.folderEntered = [&](const std::string& folder) {
    RememberFolder(folder, directory, withSubfolders, false);
  };
  scan.modelFound = [&](const quorvi::ScannedFile& file, quorvi::ModelType type) {
    scannedRows_.push_back(catalogue::MakeItem(ScannedRow(directory, file.subfolder, file, type)));
  };
  quorvi::ScanDirectory(directory, scan);
}

void TMainForm::SelectSample() {
  for (int row = 0; row < lstFiles->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = lstFiles->topLevelItem(row);
    if (item->text(0).compare(QLatin1String(kSampleCaption), Qt::CaseInsensitive) == 0) {
      lstFiles->setCurrentItem(item);
      return;
    }
  }
}

void TMainForm::butAlphaClick() {
  SortCatalogue();
}

catalogue::SortMode TMainForm::CatalogueSortMode() const {
  if (butByType->isChecked()) return catalogue::SortMode::ByType;
  return butByPath->isChecked() ? catalogue::SortMode::ByPath : catalogue::SortMode::ByName;
}

void TMainForm::SortCatalogue() {
  std::vector<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<size_t>(lstFiles->topLevelItemCount()));
  for (int row = 0; row < lstFiles->topLevelItemCount(); ++row) rows.push_back(lstFiles->topLevelItem(row));
  lstFiles->Reorder(catalogue::SortedRows(rows, CatalogueSortMode(), collator_));
}
