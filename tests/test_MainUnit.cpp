// The main window: its layout, and the view settings restored at show and saved at close.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "FButton.h"
#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "Registry.h"
#include "StatusBar.h"

namespace {

class MainFormTest : public ::testing::Test {
 protected:
  // Creates and shows the window with the settings file as it stands.
  TMainForm& Open() {
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    form = std::make_unique<TMainForm>(*registry);
    form->tmrLoadFiles->stop();  // no catalogue scan here
    form->show();
    SettleWindows();
    return *form;
  }

  SettingsFile settings;
  std::unique_ptr<SettingsRegistry> registry;
  std::unique_ptr<TMainForm> form;
};

struct ButtonPlace {
  const char* name;
  int x, y, size;
  const char* hint;
};

TEST_F(MainFormTest, ButtonsSitWhereTheBarsPutThem) {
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
    auto* button = window.findChild<QToolButton*>(place.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(place.x, place.y, place.size, place.size));
    EXPECT_EQ(button->toolTip(), QString::fromLatin1(place.hint));
    EXPECT_TRUE(button->autoRaise());
    EXPECT_FALSE(button->icon().isNull());
  }
  EXPECT_TRUE(qobject_cast<TFButton*>(window.butPaths));
  EXPECT_TRUE(qobject_cast<TFButton*>(window.butShowMeshList));
}

TEST_F(MainFormTest, PanesStatusBarAndCaptionAreLaidOut) {
  TMainForm& window = Open();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" Quorvi 3D v1.0"));
  EXPECT_EQ(window.splPanes->widget(0), window.pnlBrowser);
  EXPECT_EQ(window.splViewPanes->widget(0), window.pnlMeshes);
  EXPECT_EQ(window.splViewPanes->widget(1), window.pnlScene);
  EXPECT_LT(window.splLeft->x(), window.splMiddle->mapTo(&window, QPoint()).x());
  EXPECT_EQ(window.splLeft->width(), 5);
  EXPECT_EQ(window.pnlSceneButtons->height(), 48);
  EXPECT_EQ(window.pnlBrowserButtons->height(), 34);
  EXPECT_EQ(window.lblModels->text(), QStringLiteral("Models"));
  EXPECT_EQ(window.lblMeshes->text(), QStringLiteral("Meshes"));
  EXPECT_EQ(window.barStatus->height(), 20);
  EXPECT_EQ(window.barStatus->y() + window.barStatus->height(), window.height());

  const struct {
    const char* text;
    int width;
  } panels[] = {{"", 20},         {" Load time :", 63}, {"0 ms ", 59}, {" Polygons :", 60}, {"0 ", 49},
                {" Vertices :", 56}, {"0 ", 49},        {"", 35},      {"", 30},            {"", 9999}};
  ASSERT_EQ(window.barStatus->PanelCount(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(window.barStatus->Panel(i).text, QString::fromLatin1(panels[i].text));
    EXPECT_EQ(window.barStatus->Panel(i).width, panels[i].width);
  }
}

TEST_F(MainFormTest, FirstStartKeepsTheBuiltInState) {
  TMainForm& window = Open();
  EXPECT_TRUE(window.butRotate->isChecked());
  for (QToolButton* mode : {window.butPoints, window.butLines, window.butTransparent, window.butFilled})
    EXPECT_FALSE(mode->isChecked());
  EXPECT_TRUE(window.butShowAll->isChecked());
  EXPECT_TRUE(window.butByType->isChecked());
  EXPECT_TRUE(window.butShowMeshList->isChecked());
  EXPECT_TRUE(window.pnlMeshes->isVisible());
  EXPECT_EQ(window.pnlBrowser->width(), 200);
  EXPECT_EQ(window.pnlMeshes->width(), 200);
  // Reading the directory list at start leaves an empty one behind.
  EXPECT_EQ(settings.Value("PATH_LIST").toString(), QString());
  EXPECT_TRUE(window.PathList.empty());
}

TEST_F(MainFormTest, StoredSettingsAreRestored) {
  settings.Write(
      "[General]\nAUTO_ROTATE=0\nPOLY_MODE=6914\nTRANSPARENCY=1\nSHOW_SEL_ONLY=1\nSORT_MODE=2\n"
      "FILES_LIST_WIDTH=260\nMESH_LIST_WIDTH=150\nPATH_LIST=\"/models,\\\"/my models\\\"\"\n");
  TMainForm& window = Open();
  EXPECT_FALSE(window.butRotate->isChecked());
  // The transparent mode comes back as opaque first, then transparent over it.
  EXPECT_TRUE(window.butTransparent->isChecked());
  EXPECT_FALSE(window.butFilled->isChecked());
  EXPECT_TRUE(window.butShowSel->isChecked());
  EXPECT_FALSE(window.butShowAll->isChecked());
  EXPECT_TRUE(window.butByPath->isChecked());
  EXPECT_FALSE(window.butByType->isChecked());
  EXPECT_EQ(window.pnlBrowser->width(), 260);
  EXPECT_EQ(window.pnlMeshes->width(), 150);
  EXPECT_EQ(window.PathList, (std::vector<std::string>{"/models", "/my models"}));
}

TEST_F(MainFormTest, ValuesOutsideTheirRangeChangeNothing) {
  settings.Write("[General]\nPOLY_MODE=1234\nSORT_MODE=7\nTRANSPARENCY=0\nSHOW_SEL_ONLY=0\n");
  TMainForm& window = Open();
  for (QToolButton* mode : {window.butPoints, window.butLines, window.butTransparent, window.butFilled})
    EXPECT_FALSE(mode->isChecked());
  EXPECT_TRUE(window.butByType->isChecked());
  EXPECT_TRUE(window.butShowAll->isChecked());
}

TEST_F(MainFormTest, HiddenMeshListComesBackWithItsButton) {
  settings.Write("[General]\nSHOW_MESH_LIST=0\n");
  TMainForm& window = Open();
  EXPECT_FALSE(window.butShowMeshList->isChecked());
  EXPECT_FALSE(window.pnlMeshes->isVisible());
  EXPECT_FALSE(window.splMiddle->isVisible());
  const int sceneWidth = window.pnlScene->width();
  QTest::mouseClick(window.butShowMeshList, Qt::LeftButton);
  SettleWindows();
  EXPECT_TRUE(window.butShowMeshList->isChecked());
  EXPECT_TRUE(window.pnlMeshes->isVisible());
  EXPECT_TRUE(window.splMiddle->isVisible());
  EXPECT_LT(window.pnlScene->width(), sceneWidth);
}

TEST_F(MainFormTest, WronglyTypedValueStopsTheRestoreThere) {
  settings.Write(
      "[General]\nAUTO_ROTATE=0\nPOLY_MODE=6912\nSORT_MODE=abc\nSHOW_MESH_LIST=0\nFILES_LIST_WIDTH=300\n");
  TMainForm& window = Open();
  // Values before the wrong one are applied, none after it, and the mesh pane keeps its state.
  EXPECT_FALSE(window.butRotate->isChecked());
  EXPECT_TRUE(window.butPoints->isChecked());
  EXPECT_TRUE(window.butByType->isChecked());
  EXPECT_TRUE(window.butShowMeshList->isChecked());
  EXPECT_EQ(window.pnlBrowser->width(), 200);
}

TEST_F(MainFormTest, TextUnderAutoRotateStopsTheRestoreAtOnce) {
  settings.Write("[General]\nAUTO_ROTATE=on\nPOLY_MODE=6913\nSHOW_MESH_LIST=0\n");
  TMainForm& window = Open();
  EXPECT_TRUE(window.butRotate->isChecked());
  EXPECT_FALSE(window.butLines->isChecked());
  EXPECT_TRUE(window.pnlMeshes->isVisible());
}

TEST_F(MainFormTest, ClosingWritesEveryViewValueOverWhatWasThere) {
  settings.Write("[General]\nAUTO_ROTATE=text\nSORT_MODE=x\nFILES_LIST_WIDTH=\"a,b\"\n");
  TMainForm& window = Open();
  window.butRotate->setChecked(false);
  window.butTransparent->setChecked(true);
  window.butShowSel->setChecked(true);
  window.butAlpha->setChecked(true);
  window.butShowMeshList->setChecked(false);
  window.PolyMode = 6914;
  window.SetPaneWidth(window.pnlBrowser, 230);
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
  EXPECT_EQ(settings.Value("MESH_LIST_WIDTH").toString(), "200");
}

TEST_F(MainFormTest, UnusableSettingsFilesNeverStopTheWindow) {
  // A directory in the file's place can be neither read nor written.
  QDir().mkpath(settings.Path());
  TMainForm& window = Open();
  EXPECT_TRUE(window.butByType->isChecked());
  window.close();
  EXPECT_TRUE(QFileInfo(settings.Path()).isDir());
}

TEST_F(MainFormTest, ExtremeWidthsAreTakenWithoutHarm) {
  settings.Write("[General]\nFILES_LIST_WIDTH=-500\nMESH_LIST_WIDTH=2147483647\n");
  TMainForm& window = Open();
  EXPECT_GE(window.pnlBrowser->width(), 50);
  EXPECT_GE(window.pnlScene->width(), 50);
}

}  // namespace
