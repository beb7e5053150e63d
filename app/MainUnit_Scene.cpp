// The live preview: what each frame draws, when the selected model is loaded, the mouse, zoom and view
// keys, the render timer and the status light.
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>

#include "CatalogueItem.h"
#include "GLControl.h"
#include "KeyActions.h"
#include "MainUnit.h"
#include "PlainText.h"
#include "ProductInfo.h"
#include "Readers.h"
#include "ScenePainter.h"
#include "ShownFileWatcher.h"
#include "StatusBar.h"

namespace {

constexpr float kRotationStep = 0.2f;
constexpr float kZoomStep = 30.0f;
constexpr float kPixelsPerDegree = 1.7f;
constexpr float kPixelsPerZoomUnit = 20.0f;
// A wheel's notch is one zoom step; finer wheels and touchpads zoom by the share of a notch they turn.
constexpr float kWheelNotch = 120.0f;          // eighths of a degree
constexpr float kWheelPixelsPerNotch = 60.0f;  // as far as a list scrolls for a notch
constexpr float kArrowTurnDegrees = 5.0f;
// The view's clear colours, 00BBGGRR: red, green and blue 58 each, or 200 each.
constexpr int32_t kDarkBackground = 0x3A3A3A;
constexpr int32_t kLightBackground = 0xC8C8C8;
constexpr int kRenderInterval = 1;
const QPoint kLightPosition(6, 5);

enum StatusPanelIndex { kLightPanel = 0, kLoadTimePanel = 2, kPolygonsPanel = 4, kVerticesPanel = 6 };

QString CountText(int32_t count) {
  return QString::number(static_cast<uint32_t>(count)) + QLatin1Char(' ');
}

}  // namespace

void TMainForm::ConnectScene() {
  glScene->OnSetup = [this](TGLControl&) { glSceneSetup(); };
  glScene->OnRender = [this](TGLControl&) { glSceneRender(); };
  glScene->OnMouseDown = [this](TGLControl&, Qt::MouseButton, Qt::MouseButtons) { glSceneMouseDown(); };
  glScene->OnMouseMove = [this](TGLControl&, Qt::MouseButton, Qt::MouseButtons held) {
    glSceneMouseMove(held);
  };
  glScene->OnMouseUp = [this](TGLControl&, Qt::MouseButton, Qt::MouseButtons) { glSceneMouseUp(); };
  glScene->OnMouseWheel = [this](TGLControl&, QPoint angleDelta, QPoint pixelDelta) {
    glSceneMouseWheel(angleDelta, pixelDelta);
  };
  SetLightBackground(false);
  // The model's lists belong to the view's context: they go with it, and the selected row loads again, as
  // a new selection does, with the first frame of the next context.
  connect(glScene, &TGLControl::contextLost, this, [this] {
    listSink_.DeleteLists();
    loadedPath_.clear();
    loadedDiskPath_.clear();
    lstFilesChange();
  });
  connect(lstFiles, &QTreeWidget::itemSelectionChanged, this, &TMainForm::lstFilesChange);
  connect(lstMeshes, &QListWidget::itemSelectionChanged, this, &TMainForm::lstMeshesChange);
  // The picture changes with the draw mode and with what is shown: each change asks for a frame.
  for (QToolButton* button : {butPoints, butLines, butTransparent, butFilled, butShowAll, butShowSel})
    connect(button, &QToolButton::toggled, glScene, &TGLControl::RequestFrame);
  connect(butRotate, &QToolButton::toggled, this, [this](bool on) {
    if (on)
      ResumeRenderTimer();
    else
      AppDeactivate();
  });
  connect(butNoZoom, &QToolButton::clicked, this, &TMainForm::butNoZoomClick);
  connect(butZoomIn, &QToolButton::clicked, this, &TMainForm::butZoomInClick);
  connect(butZoomOut, &QToolButton::clicked, this, &TMainForm::butZoomOutClick);
  barStatus->SetDrawPanelHandler(
      [this](QPainter& painter, int panel, const QRect& rect) { barStatusDrawPanel(painter, panel, rect); });
  barStatus->SetPanelHintHandler([this](int panel) { return barStatusPanelHint(panel); });
  AddViewKeys();
}

void TMainForm::AddViewKeys() {
  keys::AddKeyAction(this, "actFitView", {Qt::Key_F}, QStringLiteral("Fit to view"), [this] { FitView(); });
  keys::AddKeyAction(this, "actResetView", {Qt::Key_Home}, QStringLiteral("Reset turn and zoom"),
                     [this] { ResetView(); });
  struct Turn {
    const char* name;
    Qt::Key key;
    const char* text;
    float degreesX, degreesY;
  };
  // As a left drag the same way turns it.
  for (const Turn& turn : {Turn{"actTurnLeft", Qt::Key_Left, "Turn left", 0, -kArrowTurnDegrees},
                           Turn{"actTurnRight", Qt::Key_Right, "Turn right", 0, kArrowTurnDegrees},
                           Turn{"actTurnUp", Qt::Key_Up, "Turn up", -kArrowTurnDegrees, 0},
                           Turn{"actTurnDown", Qt::Key_Down, "Turn down", kArrowTurnDegrees, 0}}) {
    keys::AddKeyAction(this, turn.name, {turn.key}, QLatin1String(turn.text),
                       [this, turn] { TurnModel(turn.degreesX, turn.degreesY); });
  }
  keys::AddKeyAction(this, "actEdges", {Qt::Key_E}, QStringLiteral("Edges over shading"),
                     [this] { ToggleEdges(); });
  keys::AddKeyAction(this, "actBackground", {Qt::Key_B}, QStringLiteral("Background dark/light"),
                     [this] { SetLightBackground(!lightBackground_); });
}

// ---------------------------------------------------------------------------------------------------------
// Frames

void TMainForm::glSceneSetup() {
  scene::SetupState();
  rotationStepX_ = kRotationStep;
  rotationStepY_ = kRotationStep;
  zoomDivisor_ = scene::kDefaultZoomDivisor;
}

void TMainForm::glSceneContextFailed(const QString& text) {
  // A browser that cannot draw has nothing to show: as when its window cannot be made, the program says
  // why and ends.
  tmrLoadFiles->stop();
  ShowWarning(product::ApplicationCaption(), text);
  Quit(EXIT_FAILURE);
}

scene::DrawMode TMainForm::DrawMode() const {
  if (butPoints->isChecked()) return scene::DrawMode::Points;
  if (butLines->isChecked()) return scene::DrawMode::Lines;
  if (butTransparent->isChecked()) return scene::DrawMode::Transparent;
  if (butFilled->isChecked()) return scene::DrawMode::Filled;
  return scene::DrawMode::Unlit;
}

scene::View TMainForm::View() const {
  return {.mode = DrawMode(),
          .zoomDivisor = zoomDivisor_,
          .rotationX = rotationX_,
          .rotationY = rotationY_,
          .meshCount = model_.MeshCount,
          .selectedMesh = selectedMesh_,
          .selectedOnly = butShowSel->isChecked(),
          .centre = centre_,
          .edges = edges_,
          .lightBackground = lightBackground_};
}

void TMainForm::glSceneRender() {
  polyMode_ = scene::Draw(View(), listSink_);
  if ((!dragging_ && butRotate->isChecked()) || !modelLoaded_) {
    rotationX_ += rotationStepX_;
    rotationY_ += rotationStepY_;
    // The load runs inside a frame because the readers compile straight into the view's lists, which needs
    // the view's OpenGL context current; a frame is where it is.
    const QTreeWidgetItem* item = SelectedCatalogueItem();
    if (item && !modelLoaded_ && !IsLoadedFile(catalogue::RowOf(*item))) LoadSelectedModel();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Loading

QTreeWidgetItem* TMainForm::SelectedCatalogueItem() const {
  // From the selection model: the list's selectedItems() leaves out a selected row the filter hides.
  const QModelIndexList selected = lstFiles->selectionModel()->selectedRows();
  return selected.isEmpty() ? nullptr : lstFiles->itemFromIndex(selected.first());
}

void TMainForm::LoadSelectedModel() {
  loadClock_.start();
  loading_ = true;
  AppDeactivate();
  PaintStatusBarNow();

  const catalogue::Row row = catalogue::RowOf(*SelectedCatalogueItem());
  model_.MeshNames.clear();
  // The middle that fit to view chose belongs to the model it framed.
  centre_ = {};
  // A file that is not parsed (it cannot be read, or is no longer of its format) has no bounds.
  quorvi::ResetModelBounds(model_);
  model_.CentreOnFaces = !centredOnFacesFile_.isEmpty() && row.diskPath == centredOnFacesFile_;
  try {
    quorvi::LoadModel(row.type, row.diskPath.toStdString(), model_, listSink_);
  } catch (const std::exception& error) {
    // The file could not be opened or read: the light says so, and its tooltip says why.
    quorvi::RecordLoadFailure(model_, error);
  }
  listSink_.FinishOpenList();
  loadedPath_ = row.fullPath;
  loadedDiskPath_ = row.diskPath;
  loadedType_ = row.type;
  shownFile_->Watch(loadedDiskPath_);
  RefillMeshList();
  modelLoaded_ = true;
  loading_ = false;
  ShowLoadResult(loadClock_.elapsed());
  if (fitAfterLoad_) {
    fitAfterLoad_ = false;
    FitView();
  }
  // The frame that loaded was drawn before the model was there.
  glScene->RequestFrame();
}

bool TMainForm::IsLoadedFile(const catalogue::Row& row) const {
  // Two files may show the same path: names whose bytes are not UTF-8 show alike, and a.OBJ beside a.obj
  // both show as a.obj. The bytes on disk tell them apart.
  return row.fullPath == loadedPath_ && row.diskPath == loadedDiskPath_;
}

void TMainForm::RefillMeshList() {
  lstMeshes->setUpdatesEnabled(false);
  {
    const QSignalBlocker quiet(lstMeshes);
    lstMeshes->clear();
    for (const std::string& name : model_.MeshNames) lstMeshes->addItem(QString::fromStdString(name));
    // A file loaded again keeps its selected mesh, if it still has it.
    if (meshReselection_.diskPath == loadedDiskPath_ && meshReselection_.mesh < lstMeshes->count())
      lstMeshes->setCurrentRow(meshReselection_.mesh);
    meshReselection_ = {};
  }
  lstMeshes->setUpdatesEnabled(true);
  lstMeshesChange();
}

// Paints the status bar at once, in the middle of a load step (inside a frame of the view). Painting it
// can make another context current (the one its window composes with): the readers compile into the
// view's, which shares objects with that one only while the view is in the same window.
void TMainForm::PaintStatusBarNow() {
  barStatus->repaint();
  glScene->makeCurrent();
}

void TMainForm::ShowLoadResult(qint64 elapsedMs) {
  loadedMs_ = elapsedMs;
  EndLoadProgress();
  barStatus->SetPanelText(kLoadTimePanel, QString::asprintf("%d ms ", static_cast<int>(elapsedMs)));
  barStatus->SetPanelText(kPolygonsPanel, CountText(model_.PolygonCount));
  barStatus->SetPanelText(kVerticesPanel, CountText(model_.VertexCount));
  RefreshModelFacts();
  const QString caption = product::ModelCaption(loadedPath_);
  setWindowTitle(caption);
  product::SetApplicationTitle(caption);
  ResumeRenderTimer();
  // Painted with the next frame: a repaint here, inside the view's frame, would make the window compose
  // (and wait for) the view in the middle of drawing it.
  barStatus->update();
}

void TMainForm::lstFilesChange() {
  if (scanning_) return;
  if (!SelectedCatalogueItem()) {
    loadedPath_.clear();
    loadedDiskPath_.clear();
    return;
  }
  model_.MeshCount = 0;
  model_.VertexCount = 0;
  model_.PolygonCount = 0;
  model_.LoadFailed = false;
  model_.LoadError.clear();
  modelLoaded_ = false;
  AppDeactivate();
  // The load waits until the input events already queued have been handled: a held arrow key moves the
  // selection many rows while one model loads, and only the row it stops on is worth loading. A single
  // change loads at the next turn of the event loop.
  if (loadPending_) return;
  loadPending_ = true;
  QMetaObject::invokeMethod(this, &TMainForm::LoadNewestSelection, Qt::QueuedConnection);
}

void TMainForm::LoadNewestSelection() {
  loadPending_ = false;
  // The frame finds the selection unloaded and loads it (a paint in between may have done so already).
  glScene->Render();
}

void TMainForm::lstMeshesChange() {
  const QList<QListWidgetItem*> selected = lstMeshes->selectedItems();
  selectedMesh_ = selected.isEmpty() ? -1 : lstMeshes->row(selected.first());
  glScene->RequestFrame();
}

// ---------------------------------------------------------------------------------------------------------
// Mouse and zoom

void TMainForm::glSceneMouseDown() {
  const QPoint cursor = QCursor::pos();
  pressX_ = cursor.x();
  pressY_ = cursor.y();
  dragging_ = true;
  // Turning pauses while the mouse holds the model; the moves draw the frames.
  AppDeactivate();
}

void TMainForm::glSceneMouseUp() {
  dragging_ = false;
  ResumeRenderTimer();
}

void TMainForm::glSceneMouseMove(Qt::MouseButtons held) {
  if (!dragging_) return;
  const QPoint cursor = QCursor::pos();
  const bool left = held.testFlag(Qt::LeftButton);
  const bool right = held.testFlag(Qt::RightButton);
  if (left && !right) {
    // Set, not accumulated: the orientation depends only on the offset from the press point.
    rotationX_ = static_cast<float>(cursor.y() - pressY_) / kPixelsPerDegree;
    rotationY_ = static_cast<float>(cursor.x() - pressX_) / kPixelsPerDegree;
  } else if (right && !left) {
    // The whole offset since the press, at every move: the farther away, the faster the zoom.
    zoomDivisor_ = zoomDivisor_ + static_cast<float>(cursor.y() - pressY_) / kPixelsPerZoomUnit;
  } else {
    return;
  }
  glScene->RequestFrame();
}

void TMainForm::butNoZoomClick() {
  SetZoomDivisor(scene::kDefaultZoomDivisor);
}
void TMainForm::butZoomInClick() {
  SetZoomDivisor(zoomDivisor_ - kZoomStep);
}
void TMainForm::butZoomOutClick() {
  SetZoomDivisor(zoomDivisor_ + kZoomStep);
}

void TMainForm::SetZoomDivisor(float divisor) {
  zoomDivisor_ = divisor;
  glScene->RequestFrame();
}

void TMainForm::glSceneMouseWheel(QPoint angleDelta, QPoint pixelDelta) {
  // Up, away from the user, zooms in.
  const float notches = angleDelta.y() != 0 ? static_cast<float>(angleDelta.y()) / kWheelNotch
                                            : static_cast<float>(pixelDelta.y()) / kWheelPixelsPerNotch;
  if (notches != 0.0f) SetZoomDivisor(zoomDivisor_ - notches * kZoomStep);
}

// ---------------------------------------------------------------------------------------------------------
// View keys

// Frames the faces drawn, not the file's bounds: vertices no face uses, points and lines are left out.
// With no face to frame the view stays as it is.
void TMainForm::FitView() {
  if (!model_.CentreOnFaces && scene::FacesTooSmallForTheLists(listSink_.FaceBounds())) {
    LoadCentredOnFaces();
    return;
  }
  const double aspect =
      static_cast<double>(glScene->ViewWidth()) / static_cast<double>(glScene->ViewHeight());
  const std::optional<scene::Framing> framing = scene::FrameBox(listSink_.FaceBounds(), aspect);
  if (!framing) return;
  centre_ = framing->centre;
  SetZoomDivisor(framing->zoomDivisor);
}

// Loads the shown file again centred and scaled on its faces, and frames it once it is there. The file
// keeps that centring for the run, through reloads, until another file asks for it.
void TMainForm::LoadCentredOnFaces() {
  centredOnFacesFile_ = loadedDiskPath_;
  fitAfterLoad_ = true;
  ReloadShownModel();
}

// The turn, zoom and middle of a start.
void TMainForm::ResetView() {
  rotationX_ = 0;
  rotationY_ = 0;
  centre_ = {};
  SetZoomDivisor(scene::kDefaultZoomDivisor);
}

void TMainForm::TurnModel(float degreesX, float degreesY) {
  rotationX_ += degreesX;
  rotationY_ += degreesY;
  glScene->RequestFrame();
}

void TMainForm::ToggleEdges() {
  edges_ = !edges_;
  glScene->RequestFrame();
}

// The view paints itself again in the new colour, with the meshes drawn to show on it.
void TMainForm::SetLightBackground(bool light) {
  lightBackground_ = light;
  glScene->SetBackground(light ? kLightBackground : kDarkBackground);
}

// ---------------------------------------------------------------------------------------------------------
// Render timer and status light

// The timer only turns the model: every other change asks for its own frame, so a picture that stands
// still costs nothing.
bool TMainForm::AutoRotating() const {
  return modelLoaded_ && !dragging_ && butRotate->isChecked();
}

void TMainForm::AppActivate() {
  if (!AutoRotating() || renderTimerId_ != 0) return;
  renderTimerId_ = startTimer(kRenderInterval, Qt::PreciseTimer);
}

void TMainForm::ResumeRenderTimer() {
  // While another application is active the activation starts the timer when it comes back.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) AppActivate();
}

void TMainForm::AppDeactivate() {
  if (renderTimerId_ == 0) return;
  killTimer(renderTimerId_);
  renderTimerId_ = 0;
}

void TMainForm::timerEvent(QTimerEvent* event) {
  if (event->timerId() == renderTimerId_)
    RenderTimerProc();
  else
    QWidget::timerEvent(event);
}

void TMainForm::RenderTimerProc() {
  glScene->Render();
}

void TMainForm::barStatusDrawPanel(QPainter& painter, int, const QRect&) {
  const QPixmap& light = loading_ ? redLight_ : model_.LoadFailed ? orangeLight_ : greenLight_;
  painter.drawPixmap(kLightPosition, light);
}

QString TMainForm::barStatusPanelHint(int panel) const {
  if (panel != kLightPanel) return FiguresPanelHint(panel);
  if (loading_ || !model_.LoadFailed) return {};
  // The reason often names the file, whose name may look like markup.
  return PlainToolTip(QString::fromStdString(model_.LoadError));
}
