/*
 * Builds the main window's controls and handles its start, showing, closing and path editor. The
 * constructor registers the pictures, lays out the panes, connects them and loads the path list; a
 * timer started on the way begins the catalogue scan once the event loop runs. The first show
 * event runs FormShow and closing runs FormClose. Two nested splitters hold the three panes, and
 * their child order decides which pane is where.
 */
#include "MainUnit.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <clocale>

#include "FButton.h"
#include "GLControl.h"
#include "LoadingUnit.h"
#include "PathListUnit.h"
#include "ProductInfo.h"
#include "StatusBar.h"
#include "Teardown.h"

namespace {

const QColor kFaceColour(224, 224, 224);
constexpr int kDefaultPaneWidth = 200;
constexpr int kMinimumPaneWidth = 50;
constexpr int kSplitterWidth = 5;

// The palette alone is not enough: a child widget leaves its background to its parent unless it
// fills it itself.
void SetBackgroundColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(1);
  // Together with the splitters' setChildrenCollapsible(false) this stops a drag at 50 pixels
  // instead of folding the pane away.
  panel->setMinimumWidth(kMinimumPaneWidth);
  return panel;
}

QLabel* MakeTitleLabel(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* label = new QLabel(QLatin1String(caption), parent);
  label->setObjectName(QLatin1String(name));
  label->setFixedHeight(17);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(true);
  label->setFont(font);
  label->setToolTip(QLatin1String(hint));
  return label;
}

QSplitter* MakeSplitter(QWidget* parent, const char* name) {
  auto* splitter = new QSplitter(Qt::Horizontal, parent);
  splitter->setObjectName(QLatin1String(name));
  splitter->setHandleWidth(kSplitterWidth);
  splitter->setChildrenCollapsible(false);
  // A line follows the drag; the panes take their new widths when the drag ends.
  splitter->setOpaqueResize(false);
  return splitter;
}

QVBoxLayout* StackedLayout(QWidget* widget, int margin) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(0);
  return layout;
}

// The group belongs to `owner` and does not own the buttons. Once one of them is checked, a click
// can only move the check to another, not clear it.
QButtonGroup* ExclusiveGroup(QObject* owner, std::initializer_list<QToolButton*> buttons) {
  auto* group = new QButtonGroup(owner);
  group->setExclusive(true);
  for (QToolButton* button : buttons) group->addButton(button);
  return group;
}

}  // namespace

// The pictures are compiled into this library; a static library has to register them itself.
static void RegisterPictures() {
  // The macro declares a function of its own and has to be used outside any namespace, which is
  // why this function stands apart from the helpers above.
  Q_INIT_RESOURCE(resources);
}

// The order matters. The pictures are registered before any ":/" path is read, and the controls
// are built before the steps that connect them. BuildLayout already starts the scan timer, but its
// timeout needs the event loop, so FormCreate has filled the path list by then. Both references
// are kept, not copied.
TMainForm::TMainForm(quorvi::RegistryKey& registry, std::vector<std::string>& pathList, QWidget* parent)
    : QWidget(parent), registry_(registry), pathList_(pathList) {
  RegisterPictures();
  ShowWarning = [](const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
    // The texts name files and folders, whose names may look like markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  // Has no effect before the event loop runs, so whoever wants to end the program early has to
  // queue the call.
  Quit = [](int status) { QCoreApplication::exit(status); };
  collator_.setCaseSensitivity(Qt::CaseSensitive);
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(product::MainCaption());
  setWindowIcon(QIcon(QStringLiteral(":/icons/quorvi3d-256")));
  setGeometry(163, 119, 913, 570);
  SetBackgroundColour(this, kFaceColour);
  // Set on the window before the controls are made; they inherit it, and the title labels derive
  // their bold font from it.
  QFont windowFont = font();
  windowFont.setPixelSize(11);
  setFont(windowFont);
  BuildLayout();
  BuildKeys();
  ConnectScene();
  ConnectModelFacts();
  ConnectFiles();
  // The application object exists by now, as a widget needs one. On Unix its constructor adopts
  // the user's locale, so the number format FormCreate sets has to come later than that.
  FormCreate();
  ConnectFolders();
}

TMainForm::~TMainForm() {
  // The model's geometry may lend the driver memory the list sink owns: it is given back while the view's
  // context is still there.
  if (glScene->context()) {
    const GLActivation active(*glScene);
    listSink_.DeleteLists();
  }
  // The children are deleted by QWidget's destructor, after this class's members are gone. A
  // signal sent during that time must not reach a handler here.
  DisconnectChildren(this);
}

// Either pointer may be null. Each call with an editor adds another connection, so a second call
// with the same one would make its Apply scan twice.
void TMainForm::SetCompanions(TPathListForm* pathListForm, TLoadingForm* loadingForm) {
  pathListForm_ = pathListForm;
  loadingForm_ = loadingForm;
  if (pathListForm_)
    connect(pathListForm_, &TPathListForm::pathListApplied, this, [this] {
      // Comes first so that the scan started next sees the subfolder choices just applied.
      TakeAppliedSubfolders();
      tmrLoadFilesTimer();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Layout

void TMainForm::BuildLayout() {
  QVBoxLayout* layout = StackedLayout(this, 0);
  // Two splitters, so that hiding the mesh pane hides the splitter on its right and keeps the one
  // between the catalogue and the preview.
  splPanes = MakeSplitter(this, "splPanes");
  layout->addWidget(splPanes, 1);
  // A splitter takes in a child as it is created, at the end. So the catalogue pane becomes index
  // 0 here and splViewPanes index 1; likewise the mesh pane comes before the preview inside
  // splViewPanes.
  BuildBrowserPane();
  splViewPanes = MakeSplitter(splPanes, "splViewPanes");
  BuildMeshPane();
  BuildScenePane();
  for (QSplitter* splitter : {splPanes, splViewPanes}) {
    // Only the right-hand side stretches: when the window grows or shrinks, the left pane keeps
    // its width as long as there is room.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // With the window 913 wide this asks for 200 and 713. The inner splitter is narrower than the
    // window, and Qt fits the pair to the width it really has.
    splitter->setSizes({kDefaultPaneWidth, width() - kDefaultPaneWidth});
  }
  // Handle i lies to the left of pane i, and handle 0 is always hidden; the visible one between
  // two panes is 1.
  splLeft = splPanes->handle(1);
  splLeft->setObjectName(QStringLiteral("splLeft"));
  splMiddle = splViewPanes->handle(1);
  splMiddle->setObjectName(QStringLiteral("splMiddle"));
  for (QSplitterHandle* handle : {splLeft, splMiddle}) {
    SetBackgroundColour(handle, palette().color(QPalette::Button));
    handle->setCursor(Qt::SizeHorCursor);
  }

  BuildStatusBar();
  layout->addWidget(barStatus);

  tmrLoadFiles = new QTimer(this);
  tmrLoadFiles->setObjectName(QStringLiteral("tmrLoadFiles"));
  // A repeating timer, not a single shot: it fires again until it is stopped. The same slot is
  // also called directly after the editor's Apply.
  tmrLoadFiles->setInterval(1);
  connect(tmrLoadFiles, &QTimer::timeout, this, &TMainForm::tmrLoadFilesTimer);
  tmrLoadFiles->start();
}

// The bars have no layout, so x and y are fixed places inside `bar`. The glyph is 6 pixels smaller
// than the button: 18 in a button of 24, 32 in one of 38.
QToolButton* TMainForm::AddSpeedButton(QWidget* bar, const char* name, int x, int y, int size,
                                       const char* hint, const char* glyph) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  button->setGeometry(x, y, size, size);
  button->setToolTip(QLatin1String(hint));
  button->setIcon(QIcon(QStringLiteral(":/glyphs/") + QLatin1String(glyph)));
  button->setIconSize(QSize(size - 6, size - 6));
  return button;
}

TFButton* TMainForm::AddFlatButton(QWidget* bar, const char* name, int x, const char* hint,
                                   const char* glyph) {
  auto* button = new TFButton(bar);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(x, 5, 24, 24);
  button->setToolTip(QLatin1String(hint));
  button->setIcon(QIcon(QStringLiteral(":/glyphs/") + QLatin1String(glyph)));
  // Leaves 2 pixels around the glyph in the button of 24.
  button->setIconSize(QSize(20, 20));
  return button;
}

QFrame* TMainForm::AddSeparator(QWidget* bar, const char* name, int x, int y, int height) {
  auto* line = new QFrame(bar);
  line->setObjectName(QLatin1String(name));
  line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  line->setGeometry(x, y, 2, height);
  return line;
}

// The layout stacks from top to bottom in the order of the calls: title, list, whatever the filter
// step adds, then the button bar. Moving a call moves its row.
void TMainForm::BuildBrowserPane() {
  pnlBrowser = MakePanel(splPanes, "pnlBrowser");
  SetBackgroundColour(pnlBrowser, kFaceColour);
  QVBoxLayout* layout = StackedLayout(pnlBrowser, 1);
  lblModels =
      MakeTitleLabel(pnlBrowser, "lblModels", "Models",
                     "Models list - All valid 3D model files found in folders listed in the model path "
                     "list.");
  layout->addWidget(lblModels);

  lstFiles = new catalogue::List(pnlBrowser);
  lstFiles->setObjectName(QStringLiteral("lstFiles"));
  lstFiles->setColumnCount(1);
  lstFiles->setHeaderLabels({QStringLiteral("Name")});
  lstFiles->setHeaderHidden(true);
  // Without decoration and indentation the tree looks like a plain list.
  lstFiles->setRootIsDecorated(false);
  lstFiles->setIndentation(0);
  lstFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  lstFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Qt's own sorting stays off, so rows keep the places they are given by the catalogue's sort
  // modes.
  lstFiles->setSortingEnabled(false);
  lstFiles->header()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(lstFiles, 1);
  BuildCatalogueFilter(layout);

  pnlBrowserButtons = new QFrame(pnlBrowser);
  pnlBrowserButtons->setObjectName(QStringLiteral("pnlBrowserButtons"));
  pnlBrowserButtons->setFixedHeight(34);
  SetBackgroundColour(pnlBrowserButtons, kFaceColour);
  layout->addWidget(pnlBrowserButtons);

  butAlpha = AddSpeedButton(pnlBrowserButtons, "butAlpha", 6, 5, 24, "Sort models by name", "sortname");
  butByType = AddSpeedButton(pnlBrowserButtons, "butByType", 32, 5, 24, "Sort models by type", "sorttype");
  butByPath = AddSpeedButton(pnlBrowserButtons, "butByPath", 58, 5, 24, "Sort models by path", "sortpath");
  for (QToolButton* button : {butAlpha, butByType, butByPath}) {
    button->setCheckable(true);
    // All three share one handler. `clicked` comes from a click, also on the button already
    // checked, but not from setChecked, so the default set below starts no sort.
    connect(button, &QToolButton::clicked, this, &TMainForm::butAlphaClick);
  }
  butByType->setChecked(true);
  ExclusiveGroup(this, {butAlpha, butByType, butByPath});
  bevSep3 = AddSeparator(pnlBrowserButtons, "bevSep3", 87, 5, 24);

  butPaths = AddFlatButton(pnlBrowserButtons, "butPaths", 94, "Edit model path list", "paths");
  connect(butPaths, &TFButton::clicked, this, &TMainForm::butPathsClick);

  butShowMeshList =
      AddFlatButton(pnlBrowserButtons, "butShowMeshList", 120, "Toggle meshes list visibility", "meshlist");
  butShowMeshList->setCheckable(true);
  // Matches the mesh pane, which starts visible; setChecked does not run the click handler.
  butShowMeshList->setChecked(true);
  connect(butShowMeshList, &TFButton::clicked, this, &TMainForm::butShowMeshListClick);
  // Last, since the grid works on the rows of lstFiles and both the list and the button bar exist
  // by now.
  BuildCatalogueGrid(layout);
}

void TMainForm::BuildMeshPane() {
  pnlMeshes = MakePanel(splViewPanes, "pnlMeshes");
  QVBoxLayout* layout = StackedLayout(pnlMeshes, 1);
  const char* hint = "Meshes list - Shows different objects the model contains";
  lblMeshes = MakeTitleLabel(pnlMeshes, "lblMeshes", "Meshes", hint);
  layout->addWidget(lblMeshes);
  lstMeshes = new QListWidget(pnlMeshes);
  lstMeshes->setObjectName(QStringLiteral("lstMeshes"));
  lstMeshes->setSelectionMode(QAbstractItemView::SingleSelection);
  lstMeshes->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstMeshes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // selectedMesh_ holds a row number, so reordering the rows would make it mean another mesh.
  lstMeshes->setSortingEnabled(false);
  lstMeshes->setToolTip(QLatin1String(hint));
  layout->addWidget(lstMeshes, 1);
}

void TMainForm::BuildScenePane() {
  pnlScene = MakePanel(splViewPanes, "pnlScene");
  QVBoxLayout* layout = StackedLayout(pnlScene, 1);
  pnlSceneButtons = new QFrame(pnlScene);
  pnlSceneButtons->setObjectName(QStringLiteral("pnlSceneButtons"));
  pnlSceneButtons->setFixedHeight(48);
  pnlSceneButtons->setMinimumWidth(318);
  SetBackgroundColour(pnlSceneButtons, kFaceColour);
  layout->addWidget(pnlSceneButtons);

  QWidget* bar = pnlSceneButtons;
  // Buttons within a set are 40 pixels apart, 38 for the button and 2 between; a separator stands
  // 7 to 9 pixels from its neighbours. A new button means shifting all that lie to its right.
  butRotate = AddSpeedButton(bar, "butRotate", 4, 4, 38, "Toggle auto-rotate model", "rotate");
  butRotate->setCheckable(true);
  butRotate->setChecked(true);
  bevSep1 = AddSeparator(bar, "bevSep1", 51, 4, 38);
  butPoints = AddSpeedButton(bar, "butPoints", 60, 4, 38, "Vertices only", "points");
  butLines = AddSpeedButton(bar, "butLines", 100, 4, 38, "Wireframe", "lines");
  butTransparent = AddSpeedButton(bar, "butTransparent", 140, 4, 38, "Transparent polygons", "transparent");
  butFilled = AddSpeedButton(bar, "butFilled", 180, 4, 38, "Opaque polygons", "filled");
  bevSep2 = AddSeparator(bar, "bevSep2", 225, 4, 38);
  butShowAll = AddSpeedButton(bar, "butShowAll", 234, 4, 38, "Show all meshes", "showall");
  butShowSel = AddSpeedButton(bar, "butShowSel", 274, 4, 38, "Show selected mesh only", "showsel");
  bevSep4 = AddSeparator(bar, "bevSep4", 319, 4, 38);
  butNoZoom = AddSpeedButton(bar, "butNoZoom", 326, 4, 38, "No zoom", "nozoom");
  butZoomIn = AddSpeedButton(bar, "butZoomIn", 366, 4, 38, "Zoom in", "zoomin");
  butZoomOut = AddSpeedButton(bar, "butZoomOut", 406, 4, 38, "Zoom out", "zoomout");
  for (QToolButton* button : {butPoints, butLines, butTransparent, butFilled, butShowAll, butShowSel})
    button->setCheckable(true);
  butShowAll->setChecked(true);
  // None of the four draw modes is checked yet; an exclusive group allows that until the first one
  // is.
  ExclusiveGroup(this, {butPoints, butLines, butTransparent, butFilled});
  ExclusiveGroup(this, {butShowAll, butShowSel});

  glScene = new TGLControl(pnlScene);
  glScene->setObjectName(QStringLiteral("glScene"));
  // Queued: the context is made while the window is shown, before the event loop that can end runs.
  connect(glScene, &TGLControl::contextFailed, this, &TMainForm::glSceneContextFailed, Qt::QueuedConnection);
  layout->addWidget(glScene, 1);
}

void TMainForm::BuildStatusBar() {
  barStatus = new TStatusBar(this);
  barStatus->setObjectName(QStringLiteral("barStatus"));
  barStatus->setFixedHeight(20);
  SetBackgroundColour(barStatus, kFaceColour);
  // The order is the panels' numbering, counted from 0: the load time's value is 2, the polygons'
  // 4, the vertices' 6. Code that goes by panel number has to follow when a panel is put in or
  // taken out.
  barStatus->SetPanels({
      {QString(), 20, Qt::AlignLeft, false, true},
      {QStringLiteral(" Load time :"), 63, Qt::AlignLeft, false, false},
      {QStringLiteral("0 ms "), 59, Qt::AlignRight, true, false},
      {QStringLiteral(" Polygons :"), 60, Qt::AlignLeft, false, false},
      {QStringLiteral("0 "), 49, Qt::AlignRight, true, false},
      {QStringLiteral(" Vertices :"), 56, Qt::AlignLeft, false, false},
      {QStringLiteral("0 "), 49, Qt::AlignRight, true, false},
      {QString(), 35, Qt::AlignLeft, false, true},
      {QString(), 30, Qt::AlignRight, false, true},
      {QString(), 9999, Qt::AlignLeft, false, false},
  });
}

// Serves only the first pane of a two-pane splitter; anything else is ignored. The second pane
// gets the rest, so the total stays: from 200 and 713, a width of 300 gives 300 and 613. A
// negative width counts as 0, and Qt raises that to the pane's minimum of 50.
void TMainForm::SetPaneWidth(QFrame* pane, int width) {
  auto* splitter = qobject_cast<QSplitter*>(pane->parentWidget());
  if (!splitter || splitter->indexOf(pane) != 0) return;
  const QList<int> sizes = splitter->sizes();
  const int total = sizes[0] + sizes[1];
  const int paneWidth = std::max(width, 0);
  splitter->setSizes({paneWidth, std::max(total - paneWidth, 0)});
}

// ---------------------------------------------------------------------------------------------------------
// Window events

void TMainForm::FormCreate() {
  // Numbers in model files and settings use the full stop, whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  model_.MeshNames.clear();
  // Emptied in place rather than replaced, as the directory editor works on this same vector.
  pathList_.clear();
  quorvi::LoadPathList(registry_, pathList_);
  InstallActivationHandlers();
  redLight_ = QPixmap(QStringLiteral(":/lights/RED"));
  greenLight_ = QPixmap(QStringLiteral(":/lights/GREEN"));
  orangeLight_ = QPixmap(QStringLiteral(":/lights/ORANGE"));
}

void TMainForm::InstallActivationHandlers() {
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Every state but active counts as leaving, including hidden and suspended. Going from one of
    // these to another calls AppDeactivate again, so it has to bear repeated calls.
    if (state == Qt::ApplicationActive)
      AppActivate();
    else
      AppDeactivate();
  });
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event again whenever the window is hidden and shown. The flag is set before
  // FormShow runs, so a further show event during it does not start it twice.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Runs while the controls still exist, so their state can be read. Ending the program through
  // Quit does not close the window and so does not come past here.
  FormClose();
  event->accept();
}

void TMainForm::butPathsClick() {
  // Modeless: the editor stays above the other windows while the browser goes on.
  if (!pathListForm_) return;
  // show() does nothing for an editor that is already open, perhaps behind another window; the
  // next two calls bring it to the front and give it the keyboard.
  pathListForm_->show();
  pathListForm_->raise();
  pathListForm_->activateWindow();
}

// The button has changed its state before `clicked` arrives, so isChecked() is already the new
// wish.
void TMainForm::butShowMeshListClick() {
  // Hiding a splitter's pane hides its handle too; the preview takes the freed width.
  pnlMeshes->setVisible(butShowMeshList->isChecked());
}
