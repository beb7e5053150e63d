// The model-directory editor: a window of its own, shown modeless above the others, in which the user
// adds, replaces, reorders and deletes the directories the catalogue scans. The edits stay in the
// window's list until Apply stores them.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Utils.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class TFButton;

class TPathListForm : public QWidget {
  Q_OBJECT
 public:
  // The item data role holding an item's invalid mark: 1 when its directory did not exist as the list
  // was loaded, 0 otherwise.
  static constexpr int kInvalidMarkRole = Qt::UserRole;
  // The item data role holding a folder's name as bytes on disk (its text shows them decoded).
  static constexpr int kPathBytesRole = Qt::UserRole + 1;

  // `pathList` is the main window's directory list: read from the settings at every showing and
  // replaced by Apply.
  TPathListForm(quorvi::RegistryKey& registry, std::vector<std::string>& pathList, QWidget* parent = nullptr);
  ~TPathListForm() override;

  // Called by the catalogue when there is no directory to scan: the user has to give one.
  void DisableCancel();
  // The folders the catalogue shows for this run only (given on the command line or dropped on the main
  // window), or none: named under the list, since Apply does not store them.
  void SetRunOnlyDirectories(const std::vector<std::string>& directories);

  // The listed folders that are scanned with their subfolders (ticked in the list): read from the settings
  // at every showing as the list is, and replaced by Apply.
  const std::vector<std::string>& SubfolderList() const { return subfolderList_; }

  // The window's ways out to the user and the desktop, held as replaceable functions so that tests
  // can watch them instead of blocking on a modal box or starting a browser.
  std::function<void(const QString& caption, const QString& text)> ShowWarning;
  // Returns the chosen directory, or an empty text when the user cancels.
  std::function<QString(const QString& startDirectory)> ChooseDirectory;
  std::function<void(const QUrl& address)> OpenWebAddress;

 signals:
  // The edited list has been stored; the catalogue is to be scanned again.
  void pathListApplied();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUpWindow();
  void BuildEditingArea();
  void BuildFooter();
  void ConnectEvents();
  void ConnectListChanges();

  void FormShow();
  void lstPathsChange();
  void edtNewPathChange();
  void butReplaceClick();
  void butAddClick();
  void butDeleteClick();
  void butDelPathsClick();
  void butBrowseClick();
  void butApplyClick();
  void lblLinkClick();

  bool ValidateNewPath(const QString& path);
  void MoveSelectedPath(int step);
  QListWidgetItem* SelectedItem() const;
  void RemoveItem(QListWidgetItem* item);
  void AppendPath(const std::string& path, bool invalid, bool withSubfolders);
  // The listed folders as Apply stores them; only the ticked ones when `ticked`.
  std::vector<std::string> PathsToStore(bool ticked = false) const;
  // Writes PathList and the subfolder list to the settings, each in a step of its own; what to tell the
  // user when either fails.
  std::optional<QString> StorePathList();
  void ShowWebAddress();
  QString ReadWebAddress();

  quorvi::RegistryKey& registry_;
  std::vector<std::string>& PathList;
  std::vector<std::string> subfolderList_;
  QUrl webAddress_;
  // Apply could not store the list in use: the settings hold an older one.
  bool pathListUnstored_ = false;

  QFrame* bevMain = nullptr;
  QListWidget* lstPaths = nullptr;
  TFButton* butUp = nullptr;
  TFButton* butDown = nullptr;
  QLabel* lblInvalid = nullptr;
  QLabel* lblRunOnly = nullptr;
  TFButton* butBrowse = nullptr;
  QLineEdit* edtNewPath = nullptr;
  TFButton* butReplace = nullptr;
  TFButton* butAdd = nullptr;
  TFButton* butDelete = nullptr;
  TFButton* butDelPaths = nullptr;
  QLabel* imgLogo = nullptr;
  QLabel* lblHalvenor = nullptr;
  QLabel* lblLink = nullptr;
  TFButton* butCancel = nullptr;
  TFButton* butApply = nullptr;
};
