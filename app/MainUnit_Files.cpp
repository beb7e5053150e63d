// Files beyond the catalogue's scan: models and folders dropped on the window, the shown model loaded
// again when its file changes, the folders scanned again on request, and pictures of the view saved or
// copied.
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "GLControl.h"
#include "KeyActions.h"
#include "MainUnit.h"
#include "PlainText.h"
#include "ProductInfo.h"
#include "ShownFileWatcher.h"

namespace {

// A file on this machine: a file URL naming no other host.
bool IsLocalFileUrl(const QUrl& url) {
  return url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
}

bool CarriesLocalFilesOnly(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), IsLocalFileUrl);
}

// The path's bytes as the URL carries them: a name need not be UTF-8, and decoding it to text would lose
// what is not.
std::string PathBytes(const QUrl& url) {
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

bool IsModelFile(const std::string& path) {
  std::error_code error;
  // Only a regular file is looked into: opening a FIFO or a device could block for good.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  quorvi::ModelState probe;
  return quorvi::DetectModelType(path, probe) != quorvi::MT_NONE;
}

}  // namespace

void TMainForm::ConnectFiles() {
  setAcceptDrops(true);
  shownFile_ = new ShownFileWatcher(this);
  connect(shownFile_, &ShownFileWatcher::changed, this, &TMainForm::ReloadShownModel);
  ChooseSavePath = [this](const QString& suggestedPath) {
    QFileDialog dialog(this, QStringLiteral("Save the picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(QFileInfo(suggestedPath).absolutePath());
    dialog.selectFile(QFileInfo(suggestedPath).fileName());
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  keys::AddKeyAction(this, "actRescan", {QKeySequence(Qt::Key_F5)},
                     QStringLiteral("Scan the model folders again"), [this] { RescanFolders(); });
  keys::AddKeyAction(this, "actSavePicture", {QKeySequence(Qt::CTRL | Qt::Key_S)},
                     QStringLiteral("Save the view as a picture"), [this] { SavePicture(); });
  keys::AddKeyAction(this, "actCopyPicture", {QKeySequence(Qt::CTRL | Qt::Key_C)},
                     QStringLiteral("Copy the view as a picture"), [this] { CopyPicture(); });
}

// ---------------------------------------------------------------------------------------------------------
// Dropped files and folders

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Only files on this machine: an address on the web is refused before it is dropped.
  if (CarriesLocalFilesOnly(event->mimeData())) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  if (!CarriesLocalFilesOnly(event->mimeData())) return;
  event->acceptProposedAction();
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) paths.push_back(PathBytes(url));
  // Opened once the drop is over: the program the drag came from waits for its answer, and a scan or a
  // warning would hold it.
  QMetaObject::invokeMethod(
      this, [this, paths] { OpenDropped(paths); }, Qt::QueuedConnection);
}

// As a file or folder given on the command line: a folder, and the folder of each model file, is scanned
// for this run; the first model file is shown. Files that hold no model are named in one warning.
void TMainForm::OpenDropped(const std::vector<std::string>& paths) {
  std::string fileToShow;
  bool anyTaken = false;
  QStringList notModels;
  for (const std::string& path : paths) {
    std::string directory, file;
    if (!FindRunPlace(path, directory, file) || (!file.empty() && !IsModelFile(file))) {
      notModels << ShownName(path);
      continue;
    }
    AddRunDirectory(directory);
    anyTaken = true;
    if (fileToShow.empty()) fileToShow = file;
  }
  if (!fileToShow.empty())
    Rescan(fileToShow);
  else if (anyTaken)
    RescanFolders();
  if (notModels.size() == 1)
    ShowWarning(product::WarningCaption(), QStringLiteral("The file  ") + notModels[0] +
                                               QStringLiteral("  is not a model that can be shown"));
  else if (!notModels.isEmpty())
    ShowWarning(product::WarningCaption(), QStringLiteral("These files are not models that can be shown:\n") +
                                               notModels.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------------------------------------
// Scanning and loading again

void TMainForm::RescanFolders() {
  const QTreeWidgetItem* item = SelectedCatalogueItem();
  Rescan(item ? catalogue::RowOf(*item).diskPath.toStdString() : std::string());
}

// Scans the folders as Apply does, then selects `fileToShow` if a row has it. The model shown before is
// loaded again if it is still there: it may have changed on disk too.
void TMainForm::Rescan(const std::string& fileToShow) {
  KeepMeshSelectionForReload();
  loadedPath_.clear();
  loadedDiskPath_.clear();
  startFile_ = fileToShow;
  tmrLoadFilesTimer();
}

void TMainForm::ReloadShownModel() {
  const QTreeWidgetItem* item = SelectedCatalogueItem();
  if (scanning_ || !item || !IsLoadedFile(catalogue::RowOf(*item))) return;
  KeepMeshSelectionForReload();
  // Forgotten, so that the selection loads again as a new one does; the turn and the zoom stay.
  loadedPath_.clear();
  loadedDiskPath_.clear();
  lstFilesChange();
}

void TMainForm::KeepMeshSelectionForReload() {
  meshReselection_ = {loadedDiskPath_, selectedMesh_};
}

// ---------------------------------------------------------------------------------------------------------
// Pictures of the view

QString TMainForm::SuggestedPicturePath() const {
  const QString folder = pictureFolder_.isEmpty() ? QDir::homePath() : pictureFolder_;
  const QString name =
      loadedPath_.isEmpty() ? QStringLiteral("view") : QFileInfo(loadedPath_).completeBaseName();
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

void TMainForm::SavePicture() {
  const QString path = ChooseSavePath(SuggestedPicturePath());
  if (path.isEmpty()) return;
  // The view's own pixels at its own size: the grab draws a frame of what the view shows.
  if (!glScene->grabFramebuffer().save(path, "PNG")) {
    ShowWarning(product::WarningCaption(), QStringLiteral("The picture could not be saved as  ") + path);
    return;
  }
  pictureFolder_ = QFileInfo(path).absolutePath();
  StorePictureFolder();
}

void TMainForm::CopyPicture() {
  QGuiApplication::clipboard()->setImage(glScene->grabFramebuffer());
}
