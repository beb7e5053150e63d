// The catalogue: the scan of the model directories behind the splash window, the rows' order, and
// the sample shown when no directory is known.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "StatusBar.h"

namespace {

constexpr const char* kSampleFile = "Sample.3ds";
constexpr const char* kSampleCaption = "Sample";
// The dot and the three letters of every known extension.
constexpr int kExtensionLength = 4;

}  // namespace

QStringList TMainForm::DefaultSampleDirectories() {
  const QString programDir = QCoreApplication::applicationDirPath();
  return {programDir, QDir::cleanPath(programDir + QStringLiteral("/../share/quorvi3d"))};
}

bool TMainForm::OpenAtStart(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    ShowWarning(QStringLiteral(" Quorvi3D warning"),
                QStringLiteral("The file or directory  ") + path + QStringLiteral("  does not exist"));
    return false;
  }
  startPath_ = info.absoluteFilePath();
  return true;
}

QString TMainForm::TakeStartPath() {
  if (startPath_.isEmpty()) return {};
  const QFileInfo info(startPath_);
  startPath_.clear();
  // In memory only, like the sample: the stored list stays as the user left it.
  const std::string directory = (info.isDir() ? info.absoluteFilePath() : info.absolutePath()).toStdString();
  if (std::find(PathList.begin(), PathList.end(), directory) == PathList.end()) PathList.push_back(directory);
  return info.isDir() ? QString() : info.absoluteFilePath();
}

void TMainForm::SelectDiskPath(const QString& diskPath) {
  for (int row = 0; row < lstFiles->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = lstFiles->topLevelItem(row);
    if (QFileInfo(catalogue::RowOf(*item).diskPath) == QFileInfo(diskPath)) {
      lstFiles->setCurrentItem(item);
      return;
    }
  }
}

void TMainForm::tmrLoadFilesTimer() {
  tmrLoadFiles->stop();
  const QString startFile = TakeStartPath();
  bool selectSample = false;
  if (PathList.empty()) {
    selectSample = AddSampleDirectory();
    if (!selectSample) {
      WarnNoDirectories();
      return;
    }
  }
  if (loadingForm_) {
    loadingForm_->show();
    loadingForm_->repaint();
    // Let the window system map the splash before the scan holds the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  lstFiles->setUpdatesEnabled(false);
  lstFiles->clear();
  Scanning = true;
  for (const std::string& directory : PathList) ScanDirectory(directory);
  Scanning = false;
  SortCatalogue();
  lstFiles->setUpdatesEnabled(true);
  if (loadingForm_) loadingForm_->hide();
  // A probe that could not read its file has turned the light orange.
  barStatus->update();

  if (selectSample) SelectSample();
  if (!startFile.isEmpty()) SelectDiskPath(startFile);
}

bool TMainForm::AddSampleDirectory() {
  for (const QString& directory : SampleDirectories) {
    if (QFileInfo(directory + QLatin1Char('/') + QLatin1String(kSampleFile)).isFile()) {
      // In memory only: the stored list stays as the user left it.
      PathList.push_back(directory.toStdString());
      return true;
    }
  }
  return false;
}

void TMainForm::WarnNoDirectories() {
  ShowWarning(QStringLiteral(" Quorvi3D warning"),
              QStringLiteral("No model directories are chosen !\rClick on the path list button to add some."));
  if (!pathListForm_) return;
  pathListForm_->DisableCancel();
  pathListForm_->show();
  pathListForm_->raise();
}

void TMainForm::ScanDirectory(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(fs::path(directory), error);
  if (error) return;  // missing or unreadable: skipped without a word
  for (const fs::directory_entry& entry : entries) {
    std::error_code statError;
    // Only regular files: opening a FIFO or a device would hang or never end.
    if (!entry.is_regular_file(statError) || statError) continue;
    const std::string name = entry.path().filename().string();
    const std::string diskPath = directory + "/" + name;
    const quorvi::ModelType type = quorvi::DetectModelType(diskPath, Model);
    if (type == quorvi::MT_NONE) continue;
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(name));
    const QString stem = fileName.left(fileName.size() - kExtensionLength);
    const QString extension = fileName.right(kExtensionLength).toLower();
    const QString shownDirectory = QFile::decodeName(QByteArray::fromStdString(directory));
    const uint64_t bytes = entry.file_size(statError);
    lstFiles->addTopLevelItem(catalogue::MakeItem({stem, type, shownDirectory + QLatin1Char('/') + stem + extension,
                                                   QFile::decodeName(QByteArray::fromStdString(diskPath)),
                                                   catalogue::SizeInKilobytes(statError ? 0 : bytes)}));
  }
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

int TMainForm::lstFilesCompare(const QTreeWidgetItem& item1, const QTreeWidgetItem& item2) const {
  const catalogue::Row row1 = catalogue::RowOf(item1);
  const catalogue::Row row2 = catalogue::RowOf(item2);
  if (butByType->isChecked() && row1.type != row2.type) return int(row1.type) - int(row2.type);
  if (butByPath->isChecked() && row1.fullPath != row2.fullPath) return collator_.compare(row1.fullPath, row2.fullPath);
  return collator_.compare(row1.caption, row2.caption);
}

void TMainForm::butAlphaClick() { SortCatalogue(); }

void TMainForm::SortCatalogue() { lstFiles->sortItems(0, Qt::AscendingOrder); }
