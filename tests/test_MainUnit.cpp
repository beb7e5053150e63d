// The main window: its layout, and the view settings restored at show and saved at close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>

#include "FButton.h"
#include "GuiTestSupport.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "ProductInfo.h"
#include "Registry.h"
#include "SlowWindowManager.h"
#include "StatusBar.h"

namespace {

// Runs the main window against a settings file on disk: a test writes the file, opens the window,
// reads the controls to learn what was restored, and after a close reads the file again to learn
// what was saved. Open() builds a new registry and window from the file as it then stands, so a
// test can go round that loop several times. The restore reads its values in a fixed order and
// stops at the first one of the wrong type, which several tests build on. The start tests further
// down make the window with its companion forms instead and let the scan timer run.
class MainFormTest : public ::testing::Test {
 protected:
  // Creates and shows the window with the settings file as it stands.
  TMainForm& Open() {
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    form = std::make_unique<TMainForm>(*registry, pathList);
    // Stopped before the window is shown and events are handled: a running QTimer fires only from
    // the event loop, so no scan can slip in between.
    Child<QTimer>(*form, "tmrLoadFiles")->stop();  // no catalogue scan here
    form->show();
    SettleWindows();
    return *form;
  }

  // The window's controls.
  QToolButton* Button(const char* name) const { return Child<QToolButton>(*form, name); }
  QFrame* Panel(const char* name) const { return Child<QFrame>(*form, name); }

  SettingsFile settings;
  // Declared before the form, as pathList is, and so destroyed after it: the window is built on
  // both and must not outlive them.
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;  // the model directories the window scans
  std::unique_ptr<TMainForm> form;
};

// Place and hint of one tool button. The position counts from the button's own parent bar, so two
// buttons on different bars may have nearly the same numbers.
struct ButtonPlace {
  const char* name;
  int x, y, size;
  const char* hint;
};

TEST_F(MainFormTest, ButtonsSitWhereTheBarsPutThem) {
  // Neighbours in a group of large buttons are 40 apart, 38 for the button and 2 for the gap; the
  // small ones are 26 apart, 24 and 2. A wider step starts a new group: butRotate ends at 4 + 38 =
  // 42 and butPoints begins at 60, which leaves 18 pixels free.
  const ButtonPlace places[] = {
      {"butRotate", 4, 4, 38, "Toggle auto-rotate model"},
      {"butPoints", 60, 4, 38, "Vertices only"},
      {"butLines", 100, 4, 38, "Wireframe"},
      {"butTransparent", 140, 4, 38, "Transparent polygons"},
      {"butFilled", 180, 4, 38, "Opaque polygons"},
      {"butShowAll", 234, 4, 38, "Show all meshes"},
      {"butShowSel", 274, 4, 38, "Show selected mesh only"},
      {"butNoZoom", 326, 4, 38, "No zoom"},
      {"butZoomIn", 366, 4, 38, "Zoom in"},
      {"butZoomOut", 406, 4, 38, "Zoom out"},
      {"butAlpha", 6, 5, 24, "Sort models by name"},
      {"butByType", 32, 5, 24, "Sort models by type"},
      {"butByPath", 58, 5, 24, "Sort models by path"},
      {"butPaths", 94, 5, 24, "Edit model path list"},
      {"butShowMeshList", 120, 5, 24, "Toggle meshes list visibility"},
  };
  TMainForm& window = Open();
  for (const ButtonPlace& place : places) {
    SCOPED_TRACE(place.name);
    // Looked up directly, so that a button missing from the window ends the test with its name in
    // the trace.
    auto* button = window.findChild<QToolButton*>(place.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(place.x, place.y, place.size, place.size));
    // The button's key follows in brackets (test_MainKeys).
    EXPECT_TRUE(button->toolTip().startsWith(QString::fromLatin1(place.hint) + QStringLiteral(" (")))
        << button->toolTip().toStdString();
    EXPECT_TRUE(button->autoRaise());
    EXPECT_FALSE(button->icon().isNull());
  }
  // qobject_cast gives null for a plain QToolButton, so these two lines fail if either button
  // loses its special class.
  EXPECT_TRUE(qobject_cast<TFButton*>(Button("butPaths")));
  EXPECT_TRUE(qobject_cast<TFButton*>(Button("butShowMeshList")));
}

TEST_F(MainFormTest, PanesStatusBarAndCaptionAreLaidOut) {
  TMainForm& window = Open();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" Quorvi 3D v1.0"));
  EXPECT_EQ(Child<QSplitter>(window, "splPanes")->widget(0), Panel("pnlBrowser"));
  EXPECT_EQ(Child<QSplitter>(window, "splViewPanes")->widget(0), Panel("pnlMeshes"));
  EXPECT_EQ(Child<QSplitter>(window, "splViewPanes")->widget(1), Panel("pnlScene"));
  // A handle's x() counts from its own splitter, so the middle handle is mapped to the window
  // before the two are compared.
  EXPECT_LT(Child<QSplitterHandle>(window, "splLeft")->x(),
            Child<QSplitterHandle>(window, "splMiddle")->mapTo(&window, QPoint()).x());
  EXPECT_EQ(Child<QSplitterHandle>(window, "splLeft")->width(), 5);
  EXPECT_EQ(Panel("pnlSceneButtons")->height(), 48);
  EXPECT_EQ(Panel("pnlBrowserButtons")->height(), 34);
  EXPECT_EQ(Child<QLabel>(window, "lblModels")->text(), QStringLiteral("Models"));
  EXPECT_EQ(Child<QLabel>(window, "lblMeshes")->text(), QStringLiteral("Meshes"));
  const TStatusBar& bar = *Child<TStatusBar>(window, "barStatus");
  EXPECT_EQ(bar.height(), 20);
  EXPECT_EQ(bar.y() + bar.height(), window.height());

  // The designed widths, in panel order: 1, 3 and 5 hold captions, and 2, 4 and 6 the values that
  // a load fills in. The width a panel is drawn with comes from PanelRect and may be larger.
  const struct {
    const char* text;
    int width;
  } panels[] = {{"", 20},      {" Load time :", 63},
                {"0 ms ", 59}, {" Polygons :", 60},
                {"0 ", 49},    {" Vertices :", 56},
                {"0 ", 49},    {"", 35},
                {"", 30},      {"", 9999}};
  // An assertion, because the loop below asks for panels 0 to 9 by index.
  ASSERT_EQ(bar.PanelCount(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bar.Panel(i).text, QString::fromLatin1(panels[i].text));
    EXPECT_EQ(bar.Panel(i).width, panels[i].width);
  }
}

// The designed widths are the least: in the desktop's font the captions and the largest counts need
// more, and a panel's text must not run under the next panel's bevel.
TEST_F(MainFormTest, StatusPanelsFitTheirTextsInTheWindowsFont) {
  TMainForm& window = Open();
  TStatusBar& bar = *Child<TStatusBar>(window, "barStatus");
  bar.SetPanelText(2, QStringLiteral("1234567 ms "));
  // The largest unsigned 32-bit number, ten digits long. The trailing space belongs to the text
  // and counts towards its width.
  bar.SetPanelText(4, QStringLiteral("4294967295 "));
  bar.SetPanelText(6, QStringLiteral("1234567 "));
  const QFontMetrics metrics(bar.font());
  int left = 0;
  // The last panel is left out, since it has no neighbour that its text could run under.
  for (int i = 0; i + 1 < bar.PanelCount(); ++i) {
    const StatusPanel& panel = bar.Panel(i);
    SCOPED_TRACE(panel.text.toStdString());
    const QRect rect = bar.PanelRect(i);
    EXPECT_EQ(rect.left(), left) << "the panels lie side by side";
    EXPECT_GE(rect.width(), panel.width);
    // The text, a bevel line on either side and the 2-pixel gap before the next panel.
    EXPECT_GE(rect.width(), metrics.horizontalAdvance(panel.text) + 4);
    // QRect::right() is the last column inside the rectangle, so the next panel starts one
    // further: a panel at 0 that is 20 wide ends at 19, and its neighbour begins at 20.
    left = rect.right() + 1;
  }
  // Back to small counts, the panels take their designed widths again.
  bar.SetPanelText(2, QStringLiteral("0 ms "));
  bar.SetPanelText(4, QStringLiteral("0 "));
  bar.SetPanelText(6, QStringLiteral("0 "));
  // Only the value panels are held to the designed width. A caption keeps its text, and in a wide
  // font it may still need more than its design gives.
  for (const int i : {2, 4, 6}) EXPECT_EQ(bar.PanelRect(i).width(), bar.Panel(i).width);
}

// The splash's texts show whole inside it, in whatever font the desktop gives.
TEST(SplashWindow, TextsLieWholeInsideIt) {
  TLoadingForm splash;
  EXPECT_EQ(splash.size(), QSize(303, 182));
  EXPECT_EQ(splash.lblHalvenor->text(), product::CreditLine());
  EXPECT_EQ(splash.lblLoad->text(), QStringLiteral("Loading model files ..."));
  for (const QLabel* label : {splash.lblHalvenor, splash.lblLoad}) {
    SCOPED_TRACE(label->objectName().toStdString());
    // Mapped to the splash, so that the check also holds if a label sits inside another widget.
    const QRect place(label->mapTo(&splash, QPoint(0, 0)), label->size());
    EXPECT_TRUE(splash.rect().contains(place));
    // contentsRect() leaves out the label's frame and margins, so this compares the text with the
    // room it is really drawn in. A wider text would be cut off.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_TRUE(label->font().bold());
  }
  const QRect credit(splash.lblHalvenor->mapTo(&splash, QPoint(0, 0)), splash.lblHalvenor->size());
  // One pixel of play, because centres are whole numbers. The splash is 303 wide with its centre
  // at 151; a label 200 wide can only start at 51 or 52, which puts its centre at 150 or 151.
  EXPECT_NEAR(credit.center().x(), splash.rect().center().x(), 1) << "centred";
}

TEST_F(MainFormTest, FirstStartKeepsTheBuiltInState) {
  Open();
  EXPECT_TRUE(Button("butRotate")->isChecked());
  // All four mode buttons up is a valid state of its own, in which the view draws filled polygons
  // without lighting.
  for (QToolButton* mode :
       {Button("butPoints"), Button("butLines"), Button("butTransparent"), Button("butFilled")})
    EXPECT_FALSE(mode->isChecked());
  EXPECT_TRUE(Button("butShowAll")->isChecked());
  EXPECT_TRUE(Button("butByType")->isChecked());
  EXPECT_TRUE(Button("butShowMeshList")->isChecked());
  EXPECT_TRUE(Panel("pnlMeshes")->isVisible());
  EXPECT_EQ(Panel("pnlBrowser")->width(), 200);
  EXPECT_EQ(Panel("pnlMeshes")->width(), 200);
  // Reading the directory list at start leaves an empty one behind.
  EXPECT_EQ(settings.Value(quorvi::kPathListValue).toString(), QString());
  EXPECT_TRUE(pathList.empty());
}

TEST_F(MainFormTest, StoredSettingsAreRestored) {
  // PATH_LIST is quoted twice. The settings file's own quoting turns the stored text into
  // /models,"/my models", and the inner quotes then keep the entry with a space in one piece, so
  // two directories come out. POLY_MODE 6914 is OpenGL's GL_FILL, the mode that both the opaque
  // and the transparent button use; TRANSPARENCY tells them apart.
  settings.Write(
      "[General]\nAUTO_ROTATE=0\nPOLY_MODE=6914\nTRANSPARENCY=1\nSHOW_SEL_ONLY=1\nSORT_MODE=2\n"
      "FILES_LIST_WIDTH=260\nMESH_LIST_WIDTH=150\nPATH_LIST=\"/models,\\\"/my models\\\"\"\n");
  Open();
  EXPECT_FALSE(Button("butRotate")->isChecked());
  // The transparent mode comes back as opaque first, then transparent over it.
  EXPECT_TRUE(Button("butTransparent")->isChecked());
  EXPECT_FALSE(Button("butFilled")->isChecked());
  EXPECT_TRUE(Button("butShowSel")->isChecked());
  EXPECT_FALSE(Button("butShowAll")->isChecked());
  EXPECT_TRUE(Button("butByPath")->isChecked());
  EXPECT_FALSE(Button("butByType")->isChecked());
  EXPECT_EQ(Panel("pnlBrowser")->width(), 260);
  EXPECT_EQ(Panel("pnlMeshes")->width(), 150);
  EXPECT_EQ(pathList, (std::vector<std::string>{"/models", "/my models"}));
}

TEST_F(MainFormTest, ValuesOutsideTheirRangeChangeNothing) {
  // 1234 and 7 are proper integers, so they can be read, but they name no polygon mode and no sort
  // order, and the built-in choice stays. The two zeros ask for what already holds at a first
  // start.
  settings.Write("[General]\nPOLY_MODE=1234\nSORT_MODE=7\nTRANSPARENCY=0\nSHOW_SEL_ONLY=0\n");
  Open();
  for (QToolButton* mode :
       {Button("butPoints"), Button("butLines"), Button("butTransparent"), Button("butFilled")})
    EXPECT_FALSE(mode->isChecked());
  EXPECT_TRUE(Button("butByType")->isChecked());
  EXPECT_TRUE(Button("butShowAll")->isChecked());
}

TEST_F(MainFormTest, HiddenMeshListComesBackWithItsButton) {
  // The only value in the file. Values that are absent do not stop the restore, unlike those of
  // the wrong type, so this one is still reached and applied.
  settings.Write("[General]\nSHOW_MESH_LIST=0\n");
  TMainForm& window = Open();
  EXPECT_FALSE(Button("butShowMeshList")->isChecked());
  EXPECT_FALSE(Panel("pnlMeshes")->isVisible());
  EXPECT_FALSE(Child<QSplitterHandle>(window, "splMiddle")->isVisible());
  // Measured while the mesh pane is hidden. When the pane comes back, its room has to come out of
  // the preview.
  const int sceneWidth = Panel("pnlScene")->width();
  QTest::mouseClick(Button("butShowMeshList"), Qt::LeftButton);
  SettleWindows();
  EXPECT_TRUE(Button("butShowMeshList")->isChecked());
  EXPECT_TRUE(Panel("pnlMeshes")->isVisible());
  EXPECT_TRUE(Child<QSplitterHandle>(window, "splMiddle")->isVisible());
  EXPECT_LT(Panel("pnlScene")->width(), sceneWidth);
}

TEST_F(MainFormTest, WronglyTypedValueStopsTheRestoreThere) {
  // SORT_MODE is the wrong one. Rotation and polygon mode are read before it and take effect; the
  // mesh list's visibility and the pane width are read after it and do not.
  settings.Write(
      "[General]\nAUTO_ROTATE=0\nPOLY_MODE=6912\nSORT_MODE=abc\nSHOW_MESH_LIST=0\nFILES_LIST_WIDTH=300\n");
  Open();
  // Values before the wrong one are applied, none after it, and the mesh pane keeps its state.
  EXPECT_FALSE(Button("butRotate")->isChecked());
  EXPECT_TRUE(Button("butPoints")->isChecked());
  EXPECT_TRUE(Button("butByType")->isChecked());
  EXPECT_TRUE(Button("butShowMeshList")->isChecked());
  EXPECT_EQ(Panel("pnlBrowser")->width(), 200);
}

TEST_F(MainFormTest, TextUnderAutoRotateStopsTheRestoreAtOnce) {
  // AUTO_ROTATE is read first, so text under it keeps back every value in the file, though the
  // others are well formed.
  settings.Write("[General]\nAUTO_ROTATE=on\nPOLY_MODE=6913\nSHOW_MESH_LIST=0\n");
  Open();
  EXPECT_TRUE(Button("butRotate")->isChecked());
  EXPECT_FALSE(Button("butLines")->isChecked());
  EXPECT_TRUE(Panel("pnlMeshes")->isVisible());
}

TEST_F(MainFormTest, ClosingWritesEveryViewValueOverWhatWasThere) {
  // Wrong types on purpose: the restore stops at AUTO_ROTATE and the window opens in its built-in
  // state, but the close must still replace these entries. The changes below move each button
  // setting away from that state, so a value that was not saved would show.
  settings.Write("[General]\nAUTO_ROTATE=text\nSORT_MODE=x\nFILES_LIST_WIDTH=\"a,b\"\n");
  TMainForm& window = Open();
  Button("butRotate")->setChecked(false);
  Button("butTransparent")->setChecked(true);
  Button("butShowSel")->setChecked(true);
  Button("butAlpha")->setChecked(true);
  Button("butShowMeshList")->setChecked(false);
  // A frame applies the transparent mode's polygon mode, which the close stores.
  Child<TGLControl>(window, "glScene")->Render();
  // The catalogue pane taken to 230 pixels, as a drag of its splitter does.
  QSplitter* panes = Child<QSplitter>(window, "splPanes");
  const QList<int> sizes = panes->sizes();
  // The sum of the two sizes stays as it was, because QSplitter spreads any difference over its
  // panes and the first would miss 230. For example, 200 and 795 become 230 and 765.
  panes->setSizes({230, sizes[0] + sizes[1] - 230});
  SettleWindows();
  window.close();

  EXPECT_FALSE(settings.Value("Default").toString().isEmpty());
  EXPECT_EQ(settings.Value("AUTO_ROTATE").toString(), "0");
  EXPECT_EQ(settings.Value("POLY_MODE").toString(), "6914");
  EXPECT_EQ(settings.Value("TRANSPARENCY").toString(), "1");
  EXPECT_EQ(settings.Value("SHOW_SEL_ONLY").toString(), "1");
  EXPECT_EQ(settings.Value("SORT_MODE").toString(), "0");
  EXPECT_EQ(settings.Value("SHOW_MESH_LIST").toString(), "0");
  EXPECT_EQ(settings.Value("FILES_LIST_WIDTH").toString(), "230");
  // The mesh pane is hidden at the close, yet its width of 200 is stored and not 0, so it can come
  // back as wide as it was.
  EXPECT_EQ(settings.Value("MESH_LIST_WIDTH").toString(), "200");
}

TEST_F(MainFormTest, UnusableSettingsFilesNeverStopTheWindow) {
  // A directory in the file's place can be neither read nor written.
  QDir().mkpath(settings.Path());
  TMainForm& window = Open();
  EXPECT_TRUE(Button("butByType")->isChecked());
  window.close();
  // The close finds a directory where its file should go and must leave it standing.
  EXPECT_TRUE(QFileInfo(settings.Path()).isDir());
}

TEST_F(MainFormTest, ExtremeWidthsAreTakenWithoutHarm) {
  settings.Write("[General]\nFILES_LIST_WIDTH=-500\nMESH_LIST_WIDTH=2147483647\n");
  Open();
  // Only a least width is asked for here, for the catalogue and the preview; the exact result for
  // such values is left open.
  EXPECT_GE(Panel("pnlBrowser")->width(), 50);
  EXPECT_GE(Panel("pnlScene")->width(), 50);
}

// ---------------------------------------------------------------------------------------------------------
// Hostile settings files

// Every view value stored away from its built-in state, in the order the restore reads them.
struct StoredValue {
  const char* name;
  const char* good;   // applied when read
  const char* wrong;  // of another type: the restore stops here
};
// The order matters, because the next test takes a row's index as its place in the restore. The
// wrong texts fail as integers in different ways: a word, a decimal point, a number beyond 32
// bits, a unit after the digits, a comma that QSettings reads as a list, and the @ forms in which
// it stores other types.
const StoredValue kStoredValues[] = {
    {"AUTO_ROTATE", "0", "yes"},
    {"POLY_MODE", "6913", "6913.0"},
    {"TRANSPARENCY", "1", ""},
    {"SHOW_SEL_ONLY", "1", "@Rect(0 0 1 1)"},
    {"SORT_MODE", "0", "99999999999"},
    {"SHOW_MESH_LIST", "0", "0,1"},
    {"FILES_LIST_WIDTH", "260", "260px"},
    {"MESH_LIST_WIDTH", "150", "@ByteArray(150)"},
};

TEST_F(MainFormTest, EachWronglyTypedValueStopsTheRestoreAtItself) {
  const int count = static_cast<int>(std::size(kStoredValues));
  // Each round spoils one row and keeps the others good. With wrong = 2, rotation off and
  // wireframe are applied, while transparency and everything after it stay built in.
  for (int wrong = 0; wrong < count; ++wrong) {
    SCOPED_TRACE(kStoredValues[wrong].name);
    QByteArray content = "[General]\n";
    for (int i = 0; i < count; ++i)
      content += QByteArray(kStoredValues[i].name) + "=" +
                 (i == wrong ? kStoredValues[i].wrong : kStoredValues[i].good) + "\n";
    settings.Write(content);
    TMainForm& window = Open();
    // True for the rows read before the wrong one. A check with !restored(i) belongs to a button
    // that is down in the built-in state and that the good value releases.
    const auto restored = [&](int i) { return i < wrong; };
    EXPECT_EQ(Button("butRotate")->isChecked(), !restored(0));
    // The wireframe mode is restored first, then the transparent one takes its place in the group.
    EXPECT_EQ(Button("butLines")->isChecked(), restored(1) && !restored(2));
    EXPECT_EQ(Button("butTransparent")->isChecked(), restored(2));
    EXPECT_EQ(Button("butShowSel")->isChecked(), restored(3));
    EXPECT_EQ(Button("butAlpha")->isChecked(), restored(4));
    EXPECT_EQ(Button("butByType")->isChecked(), !restored(4));
    EXPECT_EQ(Button("butShowMeshList")->isChecked(), !restored(5));
    EXPECT_TRUE(Panel("pnlMeshes")->isVisible())
        << "the visibility step comes after the values: it never runs";
    EXPECT_EQ(Panel("pnlBrowser")->width(), restored(6) ? 260 : 200);
    // This width is read last, and every round has its wrong value there or earlier, so the good
    // 150 is not applied in any of them.
    EXPECT_EQ(Panel("pnlMeshes")->width(), 200);
    // The next close stores every value with its right type again.
    window.close();
    // QSettings returns a plain entry of an INI file as a string. A leftover list or @Rect entry
    // would come back as another type, and the toInt below catches strings that are no integer.
    EXPECT_EQ(settings.Value(kStoredValues[wrong].name).typeId(), QMetaType::QString);
    bool isInteger = false;
    settings.Value(kStoredValues[wrong].name).toString().toInt(&isInteger);
    EXPECT_TRUE(isInteger) << settings.Value(kStoredValues[wrong].name).toString().toStdString();
  }
}

TEST_F(MainFormTest, JunkSettingsFilesGiveTheBuiltInStateAndAreRewritten) {
  QByteArray noise;
  // Repeatable noise: the factor is odd, so each run of 256 steps gives every byte value once,
  // line ends, brackets and equals signs included. It starts with 13 and then 252.
  for (int i = 0; i < 4096; ++i) noise.append(static_cast<char>((i * 7919 + 13) & 0xFF));
  // The case with another section holds good values that differ from the built-in ones, so it
  // fails if the section name is ignored.
  const struct {
    const char* what;
    QByteArray content;
  } files[] = {
      {"noise", noise},
      {"NUL bytes", QByteArray(4096, '\0')},
      {"a megabyte line", QByteArray(1 << 20, 'x')},
      {"values in another section", "[Elsewhere]\nAUTO_ROTATE=0\nSORT_MODE=2\nSHOW_MESH_LIST=0\n"},
      {"lines without values", "[General]\nAUTO_ROTATE\nSORT_MODE\n=0\n==\n"},
      {"bytes that are no UTF-8", "[General]\n\xff\xfe=\xc3\x28\n\xed\xa0\x80=1\n"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    settings.Write(file.content);
    TMainForm& window = Open();
    EXPECT_TRUE(Button("butRotate")->isChecked());
    EXPECT_TRUE(Button("butByType")->isChecked());
    EXPECT_TRUE(Button("butShowMeshList")->isChecked());
    EXPECT_TRUE(Panel("pnlMeshes")->isVisible());
    EXPECT_EQ(Panel("pnlBrowser")->width(), 200);
    window.close();
    EXPECT_EQ(settings.Value("AUTO_ROTATE").toString(), "1");
    EXPECT_EQ(settings.Value("SORT_MODE").toString(), "1");
    EXPECT_EQ(settings.Value("MESH_LIST_WIDTH").toString(), "200");
  }
}

TEST_F(MainFormTest, SettingsInAFolderNoOneCanWriteAreLeftAlone) {
  // No one, root included, makes folders in /proc: there is nothing to restore, and the save finds no key.
  const QString path = QStringLiteral("/proc/quorvi-settings-test/Halvenor/Quorvi3D.ini");
  // Built by hand, as Open() takes the path of the fixture's own settings file. The scan timer is
  // stopped before the show here too.
  registry = std::make_unique<SettingsRegistry>(path);
  form = std::make_unique<TMainForm>(*registry, pathList);
  Child<QTimer>(*form, "tmrLoadFiles")->stop();
  form->show();
  SettleWindows();
  EXPECT_TRUE(Button("butRotate")->isChecked());
  EXPECT_TRUE(pathList.empty());
  // Changes a setting, so that the close has something new to store.
  Button("butRotate")->setChecked(false);
  form->close();
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(MainFormTest, StoredSettingsInAReadOnlyFolderAreRestoredAndKept) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root writes into a read-only folder anyway; the /proc test covers a folder that holds "
                    "for root";
  }
  settings.Write("[General]\nAUTO_ROTATE=0\nSORT_MODE=2\n");
  const QString folder = QFileInfo(settings.Path()).absolutePath();
  // Both are locked, because a read-only file alone could still be replaced by renaming a new one
  // over it, which needs write permission on the folder only. The folder keeps its execute bit,
  // without which the file in it could not be opened for the restore.
  QFile::setPermissions(settings.Path(), QFileDevice::ReadOwner);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  TMainForm& window = Open();
  EXPECT_FALSE(Button("butRotate")->isChecked());
  EXPECT_TRUE(Button("butByPath")->isChecked());
  // The opposite of the stored 0, so a save that did get through would show as 1.
  Button("butRotate")->setChecked(true);
  window.close();
  EXPECT_EQ(settings.Value("AUTO_ROTATE").toString(), "0") << "the save stops silently";
  // Gives write permission back, without which the folder's content could not be deleted. The
  // checks above are EXPECTs, so a failed one does not skip this line.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(MainFormTest, PaneWidthsAtTheEndsOfTheirRangeLeaveUsablePanes) {
  // Kept as text, since the values are pasted into the settings file. The pairs take in both ends
  // of the 32-bit range, 0 and -1.
  const struct {
    const char* files;
    const char* meshes;
  } widths[] = {{"-2147483648", "-2147483648"},
                {"0", "0"},
                {"-1", "2147483647"},
                {"2147483647", "-1"},
                {"2147483647", "2147483647"}};
  for (const auto& width : widths) {
    SCOPED_TRACE(testing::Message() << width.files << " " << width.meshes);
    settings.Write(QByteArray("[General]\nFILES_LIST_WIDTH=") + width.files +
                   "\nMESH_LIST_WIDTH=" + width.meshes + "\n");
    TMainForm& window = Open();
    EXPECT_GE(Panel("pnlBrowser")->width(), 0);
    EXPECT_GE(Panel("pnlMeshes")->width(), 0);
    EXPECT_GE(Panel("pnlScene")->width(), 50) << "the preview keeps room to draw";
    // The handles and the preview take up the rest, so the two side panes together can at most
    // reach the window's width.
    EXPECT_LE(Panel("pnlBrowser")->width() + Panel("pnlMeshes")->width(), window.width());
    window.close();
    // What is saved is what was shown, so the next start lays the panes out alike.
    EXPECT_EQ(settings.Value("FILES_LIST_WIDTH").toString().toInt(), Panel("pnlBrowser")->width());
  }
}

// ---------------------------------------------------------------------------------------------------------
// The start and its first scan

const QColor kFaceColour(224, 224, 224);

// Compares channel by channel with a play of 2 either way: for the face colour, 222 to 226 passes.
bool IsNear(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

// The part of the image's pixels near the colour, from 0 to 1. A null image gives 0, which also
// keeps a division by zero out.
double ShareOf(const QImage& image, const QColor& colour) {
  qint64 matching = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) matching += IsNear(image.pixelColor(x, y), colour) ? 1 : 0;
  }
  return image.isNull() ? 0.0 : double(matching) / (double(image.width()) * image.height());
}

bool HasDarkPixels(const QImage& image, const QRect& area) {
  // bottom() and right() of a QRect still lie inside it, hence <=. The area may reach past the
  // image, and valid() skips what falls outside.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.valid(x, y) && image.pixelColor(x, y).lightness() < 80) return true;
    }
  }
  return false;
}

// The point at the middle of `child`'s free right end, in its window's coordinates.
QPoint RightEndOf(const QWidget* child) {
  return child->mapTo(child->window(), QPoint(child->width() - 4, child->height() / 2));
}

// How the windows reach the screen: at once (no window manager), some time after they are shown (a
// window manager that decorates and places them first), or never (a manager that keeps them unmapped).
struct StartCase {
  const char* name;
  // Empty starts no window manager at all. A delay of an hour outlasts the test, which is how the
  // windows stay unmapped.
  std::optional<std::chrono::milliseconds> windowManagerDelay;
  bool windowsReachTheScreen;
};

// GoogleTest finds this by its name and argument type and prints the case's name with it, where it
// would otherwise dump the struct's bytes. It has to stay in the namespace of StartCase.
void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgramStartTest : public ::testing::TestWithParam<StartCase> {};

// As the program starts: the windows are shown and the first scan comes from the timer. What the screen
// holds of both windows as the scan begins is what the user looks at until it ends.
TEST_P(ProgramStartTest, BothWindowsArePaintedWhenTheFirstScanBegins) {
  // Declared before the windows, so it is destroyed after them and manages them to their end.
  std::optional<SlowWindowManager> windowManager;
  if (GetParam().windowManagerDelay) {
    windowManager.emplace(*GetParam().windowManagerDelay);
    ASSERT_TRUE(windowManager->Running()) << "another window manager runs on this display";
  }
  constexpr int kModels = 40;
  QTemporaryDir models;
  for (int i = 0; i < kModels; ++i)
    QFile::copy(QStringLiteral(QUORVI_SAMPLE_3DS), models.path() + QStringLiteral("/model%1.3ds").arg(i));
  SettingsFile settings;
  settings.Write("[General]\nPATH_LIST=" + QFile::encodeName(models.path()) + "\n");
  SettingsRegistry registry(settings.Path());
  std::vector<std::string> pathList;
  // Made here and not through Open(), because the scan timer must keep running: the scan it starts
  // is what is tested.
  TMainForm window(registry, pathList);
  TPathListForm pathListForm(registry, pathList);
  TLoadingForm loadingForm;
  window.SetCompanions(&pathListForm, &loadingForm);

  QImage splashAtScan, windowAtScan;
  // A lambda connected without a context object runs inside the signal's emission, so both
  // pictures are taken before the scan goes on. They are read from the screen, because
  // QWidget::grab() would paint the widgets afresh and show nothing about what the user sees.
  QObject::connect(&window, &TMainForm::scanStarted, [&] {
    QScreen* screen = QGuiApplication::primaryScreen();
    splashAtScan = screen->grabWindow(loadingForm.winId()).toImage();
    windowAtScan = screen->grabWindow(window.winId()).toImage();
  });
  window.showMaximized();
  // Waits up to 3000 times 10 ms, half a minute, for the first row. The check after it wants all
  // 40, so the scan must have put in every row by the time the loop looks again.
  for (int wait = 0; wait < 3000 && Child<QTreeWidget>(window, "lstFiles")->topLevelItemCount() == 0; ++wait)
    QTest::qWait(10);
  ASSERT_EQ(Child<QTreeWidget>(window, "lstFiles")->topLevelItemCount(), kModels)
      << "the scan runs, whatever the windows' fate";
  EXPECT_EQ(loadingForm.lblCount->text(), QStringLiteral("%1 files seen").arg(kModels));
  // With windows that stay unmapped there is no picture to judge; the scan's result and the
  // splash's count are all that is checked.
  if (!GetParam().windowsReachTheScreen) return;

  ASSERT_FALSE(splashAtScan.isNull()) << "the splash is on the screen";
  ASSERT_FALSE(windowAtScan.isNull()) << "the main window is on the screen";
  // More than half leaves room for the texts, while a splash that was mapped but not yet painted
  // in its grey fails.
  EXPECT_GT(ShareOf(splashAtScan, kFaceColour), 0.5) << "the splash's grey face";
  EXPECT_TRUE(HasDarkPixels(splashAtScan, loadingForm.lblLoad->geometry())) << "its text";
  for (const QWidget* bar :
       {Child<QWidget>(window, "pnlBrowserButtons"), Child<QWidget>(window, "pnlSceneButtons"),
        Child<QWidget>(window, "barStatus")}) {
    SCOPED_TRACE(bar->objectName().toStdString());
    EXPECT_TRUE(IsNear(windowAtScan.pixelColor(RightEndOf(bar)), kFaceColour)) << "the main window's bars";
  }
}

// The last argument makes each test's name from the case's name, which therefore has to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramStartTest,
                         ::testing::Values(StartCase{"NoWindowManager", std::nullopt, true},
                                           StartCase{"SlowWindowManager", std::chrono::milliseconds(400),
                                                     true},
                                           StartCase{"WindowsNeverMapped", std::chrono::hours(1), false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Paths in the warnings are shown as they are, whatever they look like.
TEST_F(MainFormTest, WarningsShowPlainText) {
  TMainForm& window = Open();
  // A tag that is opened and not closed: shown as rich text it would vanish from the message and
  // turn the rest bold.
  const std::string missing = "/nowhere/<b>bold tag.3ds";
  MessageBoxSeen seen;
  // Set up before the call, because the box comes up while OpenAtStart is still running and has to
  // be closed from there.
  CloseNextMessageBox(seen);
  EXPECT_FALSE(window.OpenAtStart(missing));
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.text, QStringLiteral("The file or directory  /nowhere/<b>bold tag.3ds  does not exist"));
}

}  // namespace
