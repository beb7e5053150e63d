// The main window: the catalogue pane, the mesh pane, the preview pane with its button bars, and the
// status bar; the view settings are restored when it is shown and saved when it closes.
#pragma once

#include <QCollator>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CatalogueFolders.h"
#include "CatalogueItem.h"
#include "CatalogueOrder.h"
#include "GLListSink.h"
#include "ScenePainter.h"
#include "Utils.h"

class QBoxLayout;
class QButtonGroup;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QSplitterHandle;
class QTimer;
class QTreeWidgetItem;
class QPainter;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class CatalogueFilterRows;
class TFButton;
class TGLControl;
class TLoadingForm;
class TModelFacts;
class ShownFileWatcher;
class TPathListForm;
class TStatusBar;
namespace catalogue {
class Grid;
}

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  // `registry` is the settings store. `pathList` is the list of model directories the catalogue scans, which
  // the window shares with the directory editor: filled from the settings here, replaced by the editor's
  // Apply. Both outlive the window.
  TMainForm(quorvi::RegistryKey& registry, std::vector<std::string>& pathList, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The windows the main window works with, handed over once they exist.
  void SetCompanions(TPathListForm* pathListForm, TLoadingForm* loadingForm);

  // A model file or directory given on the command line, as bytes (a name need not be UTF-8): its
  // directory is scanned beside the path list for this run (never stored) and the first scan shows the
  // file. A path that does not exist is refused with a warning.
  bool OpenAtStart(const std::string& path);
  // Shows the window where and as large as it was left, maximised or not; maximised at the first start.
  void ShowAtStart();

  // Where the sample model is looked for when no directory is known: by default beside the executable (a
  // build tree), then the installed data folder.
  static QStringList DefaultSampleDirectories();
  void SetSampleDirectories(QStringList directories);

  // Shows a warning box with no owner; tests replace it to read what would be shown.
  std::function<void(const QString& caption, const QString& text)> ShowWarning;
  // Ends the event loop, and with it the program, with `status`; tests replace it to see the end.
  std::function<void(int status)> Quit;
  // Asks where to save a picture of the view, offering `suggestedPath`; empty when the user cancels. Tests
  // replace it to answer without a dialog.
  std::function<QString(const QString& suggestedPath)> ChooseSavePath;

  // What the window shows, read-only. The controls are found by their object names (`lstFiles`, `glScene`,
  // `butRotate`, ...); the catalogue scan's start-up timer is `tmrLoadFiles`.
  const quorvi::ModelState& Model() const { return model_; }  // the model of the last load step
  bool ModelLoaded() const { return modelLoaded_; }  // the load step has run for the current selection
  const QString& LoadedPath() const { return loadedPath_; }  // shown path of the file loaded last
  scene::View View() const;                                  // what the next frame draws, and how
  int32_t PolyMode() const { return polyMode_; }  // OpenGL polygon mode of the last frame; 0 before the first
  int RenderTimerId() const { return renderTimerId_; }  // the running render timer, or 0

  // Handlers of events that come from beyond the window's controls; tests drive them directly.
  void tmrLoadFilesTimer();  // the catalogue scan: the start-up timer and the editor's Apply run it
  void AppActivate();        // this application became the active one
  void AppDeactivate();      // it no longer is, or turning has to stop
  void glSceneMouseDown();   // the view's mouse, at the screen cursor's position
  void glSceneMouseMove(Qt::MouseButtons held);
  void glSceneMouseUp();
  // While the light is orange, its tooltip says why the load failed.
  QString barStatusPanelHint(int panel) const;
  // Shows only the catalogue rows the filter box lets through, and says why when none is shown; whoever
  // adds rows calls it afterwards (app/MainUnit_Filter.cpp).
  void ApplyCatalogueFilter();

 signals:
  // The windows are painted and the catalogue scan begins enumerating the directories.
  void scanStarted();

 protected:
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Local files and folders dropped on the window are opened for this run.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Settings value names.
  static constexpr const char* kDefaultValue = "Default";
  static constexpr const char* kAutoRotate = "AUTO_ROTATE";
  static constexpr const char* kPolyMode = "POLY_MODE";
  static constexpr const char* kTransparency = "TRANSPARENCY";
  static constexpr const char* kShowSelOnly = "SHOW_SEL_ONLY";
  static constexpr const char* kSortMode = "SORT_MODE";
  static constexpr const char* kShowMeshList = "SHOW_MESH_LIST";
  static constexpr const char* kFilesListWidth = "FILES_LIST_WIDTH";
  static constexpr const char* kMeshListWidth = "MESH_LIST_WIDTH";
  static constexpr const char* kPictureFolder = "PICTURE_FOLDER";
  static constexpr const char* kBackground = "BACKGROUND";         // 0 dark, 1 light
  static constexpr const char* kCatalogueView = "CATALOGUE_VIEW";  // 0 list, 1 grid

  // The window's own event handlers.
  void FormCreate();
  void FormShow();
  void FormClose();
  void butPathsClick();
  void butShowMeshListClick();
  void butAlphaClick();
  void glSceneSetup();
  void glSceneContextFailed(const QString& text);
  void glSceneRender();
  void lstFilesChange();
  void lstMeshesChange();
  void butNoZoomClick();
  void butZoomInClick();
  void butZoomOutClick();
  void glSceneMouseWheel(QPoint angleDelta, QPoint pixelDelta);
  void RenderTimerProc();
  void barStatusDrawPanel(QPainter& painter, int panel, const QRect& rect);

  void BuildLayout();
  void BuildBrowserPane();
  void BuildMeshPane();
  void BuildScenePane();
  void BuildStatusBar();
  void BuildKeys();
  QToolButton* AddSpeedButton(QWidget* bar, const char* name, int x, int y, int size, const char* hint,
                              const char* glyph);
  QFrame* AddSeparator(QWidget* bar, const char* name, int x, int y, int height);
  // A flat 24-pixel button of the catalogue's bar with its 20-pixel glyph.
  TFButton* AddFlatButton(QWidget* bar, const char* name, int x, const char* hint, const char* glyph);
  // Pane widths as the user sees them; setting one keeps the other left pane as it is.
  void SetPaneWidth(QFrame* pane, int width);
  void RestoreViewSettings();
  void SaveViewSettings();
  // Runs `step` with the settings key open (made if `canCreate`); a failure ends the step silently where
  // it stands.
  void InSettingsKey(bool canCreate, const std::function<void()>& step);
  int32_t SortMode() const;
  void SortCatalogue();
  catalogue::SortMode CatalogueSortMode() const;
  bool AddSampleDirectory();
  void WarnNoDirectories();
  void ScanDirectory(const std::string& directory, std::set<quorvi::FolderId>& walked);
  std::vector<std::string> ScannedDirectories() const;
  void ShowScanProgress(bool now);
  void SelectSample();
  // Where the scan finds `path` given for this run (absolute, normal, as bytes): its directory and, unless
  // it is one, the path its row gets. False when there is no such path.
  static bool FindRunPlace(const std::string& path, std::string& directory, std::string& file);
  void ShareRunDirectories();
  void AddRunDirectory(const std::string& directory);
  void SelectDiskPath(const std::string& diskPath);
  void ConnectScene();
  void InstallActivationHandlers();
  scene::DrawMode DrawMode() const;
  void LoadSelectedModel();
  bool IsLoadedFile(const catalogue::Row& row) const;
  void RefillMeshList();
  void ShowLoadResult(qint64 elapsedMs);
  void PaintStatusBarNow();
  // The model facts panel and the progress of long loads (MainUnit_Facts.cpp).
  void ConnectModelFacts();
  void ShowModelFacts();
  void ToggleModelFacts();
  void RefreshModelFacts();
  QString FiguresPanelHint(int panel) const;
  void ShowLoadProgress(uint64_t done, uint64_t total);
  void EndLoadProgress();
  QTreeWidgetItem* SelectedCatalogueItem() const;
  void LoadNewestSelection();
  void SetZoomDivisor(float divisor);
  void AddViewKeys();
  void FitView();
  void LoadCentredOnFaces();
  void ResetView();
  void TurnModel(float degreesX, float degreesY);
  void ToggleEdges();
  void SetLightBackground(bool light);
  void RestoreBackground();
  bool AutoRotating() const;
  void ResumeRenderTimer();

  // The catalogue's filter box and its notice when no row is shown (app/MainUnit_Filter.cpp).
  void BuildCatalogueFilter(QVBoxLayout* paneLayout);
  void KeepCurrentRowShown();
  void LeaveCatalogueFilter(bool pickRow);
  void ShowCatalogueNotice(int rows, int shown);
  QString NoMatchNotice() const;
  QString EmptyScanNotice() const;
  // The catalogue's grid of pictures, shown in the list's place (app/MainUnit_Grid.cpp).
  void BuildCatalogueGrid(QBoxLayout* layout);
  void butGridClick();
  void PlaceCatalogueNotice();
  void RestoreCatalogueView();
  void StoreCatalogueView();
  // Live folders and subfolders (app/MainUnit_Folders.cpp).
  void ConnectFolders();
  void TakeAppliedSubfolders();
  bool ScansSubfolders(const std::string& directory) const;
  static catalogue::Row ScannedRow(const std::string& listed, const std::string& subfolder,
                                   const quorvi::ScannedFile& file, quorvi::ModelType type);
  void RememberFolder(const std::string& folder, const std::string& listed, bool withSubfolders,
                      bool watchNow);
  void ScanFolders();
  void RefreshFolders(const std::vector<std::string>& folders);
  void RefreshFolder(const std::string& folder);
  // What a watched folder holds now: rows for the models found (by their disk paths), the files still being
  // written, and the folders to look at again in a moment.
  struct FolderContents {
    std::map<QByteArray, catalogue::Row> found;
    std::set<QByteArray> unsettled;
    std::set<std::string> checkAgain;
  };
  FolderContents ReadFolder(const std::string& folder, const CatalogueFolders::Place& place,
                            const std::map<QByteArray, QTreeWidgetItem*>& rows);
  void InsertSorted(QTreeWidgetItem* item);

  // Files beyond the catalogue's scan (app/MainUnit_Files.cpp).
  void ConnectFiles();
  void OpenDropped(const std::vector<std::string>& paths);
  void RescanFolders();
  void Rescan(const std::string& fileToShow);
  void ReloadShownModel();
  void KeepMeshSelectionForReload();
  void SavePicture();
  void CopyPicture();
  QString SuggestedPicturePath() const;
  void RestorePictureFolder();
  void StorePictureFolder();

  quorvi::RegistryKey& registry_;
  std::vector<std::string>& pathList_;
  TPathListForm* pathListForm_ = nullptr;
  TLoadingForm* loadingForm_ = nullptr;
  QStringList sampleDirectories_ = DefaultSampleDirectories();
  bool shown_ = false;
  GLListSink listSink_;
  QCollator collator_;
  QPixmap redLight_, greenLight_, orangeLight_;

  // The model and the preview.
  quorvi::ModelState model_;
  int32_t polyMode_ = 0;
  bool modelLoaded_ = false;             // the load step has run for the current selection
  bool loading_ = false;                 // a reader is running: the red light
  bool dragging_ = false;                // a mouse button went down on the view and is not up yet
  bool scanning_ = false;                // the catalogue is being filled: its changes are not selections
  int32_t selectedMesh_ = 0;             // selected row of the mesh list, -1 for none
  QString loadedPath_;                   // full path of the file whose load step ran last
  QByteArray loadedDiskPath_;            // the bytes on disk of that file
  float rotationX_ = 0, rotationY_ = 0;  // degrees, not wrapped
  float rotationStepX_ = 0, rotationStepY_ = 0;  // auto-rotation per frame
  float zoomDivisor_ = 0;                        // the model is drawn at 1 / zoomDivisor_
  std::array<float, 3> centre_ = {};             // the model's point in the middle of the view
  QByteArray centredOnFacesFile_;                // the file loaded centred on its faces, not on every vertex
  bool fitAfterLoad_ = false;                    // the next load ends with fit to view
  bool edges_ = false;                           // polygons outlined over their fill
  bool lightBackground_ = false;                 // the view clears to the light background
  int32_t pressX_ = 0, pressY_ = 0;              // screen position of the last press on the view
  int renderTimerId_ = 0;                        // the running render timer, or 0
  bool loadPending_ = false;                     // a selection change waits for its load

  // What the user learns of the load.
  quorvi::ModelType loadedType_ = quorvi::MT_NONE;  // format of the file whose load step ran last
  qint64 loadedMs_ = 0;                             // how long that load step took
  QElapsedTimer loadClock_;                         // since the running load step began
  QElapsedTimer sinceLoadProgressShown_;            // invalid until a long load shows how far it has got
  TModelFacts* modelFacts_ = nullptr;               // made when first asked for

  // The catalogue scan.
  std::string startFile_;                      // the model file to select when the next scan ends
  int filesSeen_ = 0;                          // entries the running scan has looked at
  std::vector<QTreeWidgetItem*> scannedRows_;  // the running scan's rows, listed once it ends, in order
  // Directories given on the command line or dropped on the window, or those of files given so: scanned
  // beside the path list for this run only.
  std::vector<std::string> runDirectories_;
  QElapsedTimer sinceProgressShown_;

  // The listed folders walked with their subfolders, and every folder the last scan walked, watched.
  std::vector<std::string> subfolderList_;
  CatalogueFolders* folders_ = nullptr;

  // Files beyond the scan. The loaded file, loaded again when it changes on disk.
  ShownFileWatcher* shownFile_ = nullptr;
  // A mesh row to select again when this file has loaded again.
  struct MeshReselection {
    QByteArray diskPath;
    int32_t mesh = -1;
  } meshReselection_;
  // Where the last picture of the view was saved.
  QString pictureFolder_;

  // Controls, named as the window names them (their object names).
  QSplitter* splPanes = nullptr;      // the catalogue pane | splViewPanes
  QSplitter* splViewPanes = nullptr;  // the mesh pane | the preview pane
  QFrame* pnlBrowser = nullptr;
  QLabel* lblModels = nullptr;
  QLineEdit* edtFilter = nullptr;
  catalogue::List* lstFiles = nullptr;
  QLabel* lblCatalogueEmpty = nullptr;         // over the list while it shows no row
  CatalogueFilterRows* filterRows_ = nullptr;  // what the filter reads of the rows, owned by lstFiles
  QFrame* pnlBrowserButtons = nullptr;
  QToolButton* butAlpha = nullptr;
  QToolButton* butByType = nullptr;
  QToolButton* butByPath = nullptr;
  QFrame* bevSep3 = nullptr;
  TFButton* butPaths = nullptr;
  TFButton* butShowMeshList = nullptr;
  catalogue::Grid* lstGrid = nullptr;  // on lstFiles' rows and selection, shown instead of it
  TFButton* butGrid = nullptr;
  QSplitterHandle* splLeft = nullptr;
  QFrame* pnlMeshes = nullptr;
  QLabel* lblMeshes = nullptr;
  QListWidget* lstMeshes = nullptr;
  QSplitterHandle* splMiddle = nullptr;
  QFrame* pnlScene = nullptr;
  QFrame* pnlSceneButtons = nullptr;
  QToolButton* butRotate = nullptr;
  QFrame* bevSep1 = nullptr;
  QToolButton* butPoints = nullptr;
  QToolButton* butLines = nullptr;
  QToolButton* butTransparent = nullptr;
  QToolButton* butFilled = nullptr;
  QFrame* bevSep2 = nullptr;
  QToolButton* butShowAll = nullptr;
  QToolButton* butShowSel = nullptr;
  QFrame* bevSep4 = nullptr;
  QToolButton* butNoZoom = nullptr;
  QToolButton* butZoomIn = nullptr;
  QToolButton* butZoomOut = nullptr;
  TGLControl* glScene = nullptr;
  TStatusBar* barStatus = nullptr;
  QTimer* tmrLoadFiles = nullptr;
};
