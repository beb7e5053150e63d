// The preview's view habits on the real window under Xvfb: the wheel zooms, F fits what is drawn to the
// view, Home resets, the arrow keys turn, E outlines the polygons and B switches the background, which
// the settings remember.
#include <gtest/gtest.h>

#include <QFile>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <string>

#include "CatalogueItem.h"
#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "Registry.h"

#ifndef QUORVI_SAMPLE_3DS
#error "QUORVI_SAMPLE_3DS must name the sample model"
#endif

namespace {

const QColor kDark(58, 58, 58);
const QColor kLight(200, 200, 200);

// A cube of side 2 about the origin, and a vertex far away that no face uses: the reader centres and
// scales the model on all its vertices, so the cube is drawn tiny and off the middle.
const std::string kCubeCorners =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
const std::string kCubeFaces = "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";
const std::string kCubeWithFarVertex = kCubeCorners + "v 1000 1000 1000\n" + kCubeFaces;
// The same cube alone, which the reader scales to the size a model is shown at.
const std::string kCube = kCubeCorners + kCubeFaces;

// The largest difference of the colours' channels.
int ColourDistance(const QColor& a, const QColor& b) {
  return std::max(
      {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The smallest rectangle around the pixels unlike `background`.
QRect DrawnArea(const QImage& frame, const QColor& background) {
  QRect area;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (frame.pixelColor(x, y) != background) area |= QRect(x, y, 1, 1);
  return area;
}

class MainViewTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (window) window->close();
  }

  void Open() {
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // rows are put into the catalogue by the tests
    ASSERT_TRUE(ShowActive(*window, {1000, 700}));
    ASSERT_TRUE(Scene()->ContextError().isEmpty());
    Button("butRotate")->setChecked(false);
  }

  // Closes the window, which stores the settings, and opens a new one on them.
  void Reopen() {
    window->close();
    window.reset();
    Open();
  }

  TGLControl* Scene() const { return Child<TGLControl>(*window, "glScene"); }
  QToolButton* Button(const char* name) const { return Child<QToolButton>(*window, name); }

  // Loads `path` as the catalogue's selected row, as a scan and a click would.
  void Load(const QString& path, quorvi::ModelType type) {
    auto* item = catalogue::MakeItem(
        {QStringLiteral("row"), type, path, QFile::encodeName(path), QStringLiteral("1")});
    auto* catalogueList = Child<QTreeWidget>(*window, "lstFiles");
    catalogueList->addTopLevelItem(item);
    catalogueList->setCurrentItem(item);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->ModelLoaded(); }, 5000));
    ASSERT_FALSE(window->Model().LoadFailed) << window->Model().LoadError;
  }

  // Each in a file of its own: a row showing the path loaded last does not load again.
  void LoadOBJ(const std::string& text) {
    const QString path = files.path() + QStringLiteral("/model%1.obj").arg(++objFiles);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    Load(path, quorvi::MT_OBJ);
  }

  // The view has the keyboard focus, as a click on it gives it, and takes `key`.
  void Press(Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(Scene(), key);
  }

  void ClickView() { QTest::mouseClick(Scene(), Qt::LeftButton, {}, Scene()->rect().center()); }

  void Wheel(QPoint angleDelta, QPoint pixelDelta) {
    const QPointF at = Scene()->rect().center();
    QWheelEvent wheel(at, Scene()->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Scene(), &wheel);
  }

  QImage Frame() {
    Scene()->Render();
    return Scene()->grabFramebuffer();
  }

  int SmallerSide() const { return std::min(Scene()->ViewWidth(), Scene()->ViewHeight()); }

  SettingsFile settings;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
  QTemporaryDir files;
  int objFiles = 0;
};

struct WheelCase {
  QPoint angleDelta;
  QPoint pixelDelta;
  float zoomInSteps;  // how many steps of the zoom-in button the turn is worth
};

TEST_F(MainViewTest, AWheelNotchIsOneZoomStepAndFinerTurnsTheirShare) {
  Open();
  // One click of each button gives the step, whatever its size.
  const float start = window->View().zoomDivisor;
  QTest::mouseClick(Button("butZoomIn"), Qt::LeftButton);
  const float zoomInStep = window->View().zoomDivisor - start;
  ASSERT_LT(zoomInStep, 0.0f);
  QTest::mouseClick(Button("butZoomOut"), Qt::LeftButton);
  ASSERT_FLOAT_EQ(window->View().zoomDivisor, start);

  const WheelCase cases[] = {
      {{0, 120}, {}, 1.0f},        // up, away from the user: in
      {{0, -120}, {}, -1.0f},      // down: out
      {{0, 360}, {}, 3.0f},        // three notches at once
      {{0, 40}, {}, 1.0f / 3.0f},  // a finer wheel
      {{0, -60}, {}, -0.5f},       //
      {{0, 0}, {0, 30}, 0.5f},     // a touchpad that reports pixels only
      {{0, 30}, {0, 200}, 0.25f},  // the angle counts where there is one
      {{120, 0}, {40, 0}, 0.0f},   // sideways: no zoom
  };
  for (const WheelCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << test.angleDelta.y() << ", pixels " << test.pixelDelta.y());
    const float before = window->View().zoomDivisor;
    Wheel(test.angleDelta, test.pixelDelta);
    EXPECT_FLOAT_EQ(window->View().zoomDivisor, before + test.zoomInSteps * zoomInStep);
  }
}

TEST_F(MainViewTest, FitFramesTheFacesNotAVertexNoFaceUses) {
  Open();
  LoadOBJ(kCubeWithFarVertex);
  ClickView();
  Press(Qt::Key_Home);
  const QRect before = DrawnArea(Frame(), kDark);
  EXPECT_LT(std::max(before.width(), before.height()), SmallerSide() / 10) << "the cube starts small";

  Press(Qt::Key_F);
  const QRect fitted = DrawnArea(Frame(), kDark);
  EXPECT_GT(std::min(fitted.width(), fitted.height()), SmallerSide() / 2);
  EXPECT_NEAR(fitted.center().x(), Scene()->ViewWidth() / 2, SmallerSide() / 20) << "in the middle";
  EXPECT_NEAR(fitted.center().y(), Scene()->ViewHeight() / 2, SmallerSide() / 20);

  // Whole and large at any turn, and fitted again when turned.
  const QRect view(0, 0, Scene()->ViewWidth(), Scene()->ViewHeight());
  const QRect inside = view.adjusted(1, 1, -1, -1);
  for (const auto& [key, presses, fitAgain] :
       {std::tuple{Qt::Key_Right, 9, false}, std::tuple{Qt::Key_Down, 7, false},
        std::tuple{Qt::Key_Up, 20, true}, std::tuple{Qt::Key_Left, 4, false}}) {
    Press(key, presses);
    if (fitAgain) Press(Qt::Key_F);
    SCOPED_TRACE(testing::Message() << "turned " << window->View().rotationX << ", "
                                    << window->View().rotationY);
    const QRect turned = DrawnArea(Frame(), kDark);
    EXPECT_TRUE(inside.contains(turned))
        << "drawn " << turned.x() << "," << turned.y() << " " << turned.width() << "x" << turned.height();
    EXPECT_GT(std::max(turned.width(), turned.height()), SmallerSide() / 2);
  }
}

// A vertex so far off that, centred on it, the cube keeps none of its depth in the lists: F loads the file
// again centred on its faces, then frames it.
TEST_F(MainViewTest, FitLoadsAgainCentredOnTheFacesWhenAFarVertexFlattenedThem) {
  Open();
  LoadOBJ(kCubeCorners + "v 0 0 1e30\n" + kCubeFaces);
  EXPECT_FALSE(window->Model().CentreOnFaces);
  ClickView();
  Press(Qt::Key_F);
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return window->ModelLoaded() && window->Model().CentreOnFaces; }, 5000));
  const QRect fitted = DrawnArea(Frame(), kDark);
  EXPECT_GT(std::min(fitted.width(), fitted.height()), SmallerSide() / 2);
  EXPECT_NEAR(fitted.center().x(), Scene()->ViewWidth() / 2, SmallerSide() / 20) << "in the middle";

  // Its depth is back: turned a quarter about the vertical axis it shows a side as large as its front.
  Press(Qt::Key_Right, 18);
  const QRect side = DrawnArea(Frame(), kDark);
  EXPECT_GT(std::min(side.width(), side.height()), SmallerSide() / 2);
}

// The zoom scales the normals too: a model fitted from small would be shaded dark.
TEST_F(MainViewTest, AFittedModelIsShadedAsAtTheDefaultZoom) {
  Open();
  Button("butFilled")->setChecked(true);
  ClickView();
  LoadOBJ(kCube);
  Press(Qt::Key_Home);
  const QPoint middle(Scene()->ViewWidth() / 2, Scene()->ViewHeight() / 2);
  const QColor atDefaultZoom = Frame().pixelColor(middle);
  ASSERT_GT(ColourDistance(atDefaultZoom, kDark), 24) << "the face toward the light";

  LoadOBJ(kCubeWithFarVertex);
  Press(Qt::Key_Home);
  Press(Qt::Key_F);
  ASSERT_LT(window->View().zoomDivisor, scene::kDefaultZoomDivisor / 10);
  EXPECT_LE(ColourDistance(Frame().pixelColor(middle), atDefaultZoom), 2);
}

TEST_F(MainViewTest, FitWithNoFaceToFrameLeavesTheViewAsItIs) {
  Open();
  ClickView();
  Press(Qt::Key_Down, 3);
  const scene::View nothingLoaded = window->View();
  Press(Qt::Key_F);
  EXPECT_EQ(window->View().zoomDivisor, nothingLoaded.zoomDivisor);
  EXPECT_EQ(window->View().centre, nothingLoaded.centre);

  // Vertices and a face of two corners, which draws a line: no face to frame.
  LoadOBJ("v 0 0 0\nv 1 1 1\nv 5 0 0\nf 1 2\n");
  const scene::View noFaces = window->View();
  Press(Qt::Key_F);
  EXPECT_EQ(window->View().zoomDivisor, noFaces.zoomDivisor);
  EXPECT_EQ(window->View().centre, noFaces.centre);
}

TEST_F(MainViewTest, HomeGivesBackTheTurnZoomAndMiddleOfAStart) {
  Open();
  LoadOBJ(kCubeWithFarVertex);
  ClickView();
  Press(Qt::Key_Home);
  const QImage start = Frame();
  Press(Qt::Key_F);
  Press(Qt::Key_Left, 3);
  Press(Qt::Key_Up, 2);
  Wheel({0, -120}, {});
  ASSERT_NE(window->View().centre, (std::array<float, 3>{}));

  Press(Qt::Key_Home);
  const scene::View view = window->View();
  EXPECT_EQ(view.rotationX, 0.0f);
  EXPECT_EQ(view.rotationY, 0.0f);
  EXPECT_EQ(view.zoomDivisor, scene::kDefaultZoomDivisor);
  EXPECT_EQ(view.centre, (std::array<float, 3>{}));
  EXPECT_EQ(Frame(), start);
}

struct TurnCase {
  Qt::Key key;
  float degreesX, degreesY;  // signs as a left drag the same way turns the model
};

TEST_F(MainViewTest, ArrowKeysTurnTheModelOnceTheViewIsClicked) {
  Open();
  LoadOBJ(kCubeWithFarVertex);
  ClickView();
  EXPECT_EQ(QApplication::focusWidget(), Scene());
  const TurnCase cases[] = {
      {Qt::Key_Left, 0, -5}, {Qt::Key_Right, 0, 5}, {Qt::Key_Up, -5, 0}, {Qt::Key_Down, 5, 0}};
  for (const TurnCase& test : cases) {
    SCOPED_TRACE(QKeySequence(test.key).toString().toStdString());
    const scene::View before = window->View();
    const QImage picture = Frame();
    Press(test.key);
    EXPECT_FLOAT_EQ(window->View().rotationX, before.rotationX + test.degreesX);
    EXPECT_FLOAT_EQ(window->View().rotationY, before.rotationY + test.degreesY);
    EXPECT_NE(Frame(), picture);
  }
}

struct EdgeCase {
  const char* button;  // the draw mode's; nullptr for none down (unlit)
  bool outlined;
};

TEST_F(MainViewTest, EdgesAreDrawnOverTheFillOfTheFilledModesOnly) {
  Open();
  LoadOBJ(kCubeWithFarVertex);
  ClickView();
  Press(Qt::Key_Home);
  Press(Qt::Key_F);
  Press(Qt::Key_Right, 4);  // three faces show
  Press(Qt::Key_Down, 3);
  const QColor edge = QColor::fromRgbF(scene::kEdgeColour[0], scene::kEdgeColour[1], scene::kEdgeColour[2]);
  const EdgeCase cases[] = {{nullptr, true},
                            {"butTransparent", true},
                            {"butFilled", true},
                            {"butLines", false},
                            {"butPoints", false}};
  for (const EdgeCase& test : cases) {
    SCOPED_TRACE(test.button ? test.button : "unlit");
    if (test.button) Button(test.button)->setChecked(true);
    const QImage plain = Frame();
    Press(Qt::Key_E);
    const QImage edged = Frame();
    Press(Qt::Key_E);
    EXPECT_EQ(Frame(), plain) << "a second E takes the edges away";
    if (!test.outlined) {
      EXPECT_EQ(edged, plain);
      continue;
    }
    // Where faces meet, the fill pushed back can change which of them shows beside an outline.
    const auto isEdge = [&](int x, int y) { return ColourDistance(edged.pixelColor(x, y), edge) <= 1; };
    const auto besideEdge = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (edged.rect().contains(x + dx, y + dy) && isEdge(x + dx, y + dy)) return true;
      return false;
    };
    int changed = 0, changedToEdge = 0, changedElsewhere = 0, fillLeft = 0, drawn = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x) {
        const QColor was = plain.pixelColor(x, y), is = edged.pixelColor(x, y);
        drawn += was != kDark;
        fillLeft += was != kDark && is == was;
        if (is == was) continue;
        ++changed;
        changedToEdge += isEdge(x, y);
        changedElsewhere += !besideEdge(x, y);
      }
    EXPECT_GT(changedToEdge, 4 * SmallerSide() / 2) << "the outlines of three faces";
    EXPECT_GT(changedToEdge, changed * 3 / 4) << "outlines, in their colour";
    EXPECT_EQ(changedElsewhere, 0) << "nothing changes away from the outlines";
    EXPECT_GT(fillLeft, drawn * 8 / 10) << "the fill stays between the outlines";
    EXPECT_GT(ColourDistance(plain.pixelColor(Scene()->ViewWidth() / 2 + SmallerSide() / 8,
                                              Scene()->ViewHeight() / 2 + SmallerSide() / 8),
                             edge),
              24)
        << "the outlines stand out of the fill";
  }
}

TEST_F(MainViewTest, BSwitchesTheBackgroundAndTheSettingsKeepIt) {
  Open();
  EXPECT_EQ(Frame().pixelColor(0, 0), kDark);
  for (const auto& [background, stored] : {std::pair{kLight, 1}, std::pair{kDark, 0}}) {
    SCOPED_TRACE(stored);
    ClickView();
    Press(Qt::Key_B);
    EXPECT_EQ(Frame().pixelColor(0, 0), background);
    Reopen();
    EXPECT_EQ(settings.Value("BACKGROUND").toInt(), stored);
    EXPECT_EQ(Frame().pixelColor(0, 0), background);
  }
}

struct StoredBackgroundCase {
  const char* stored;
  QColor background;
  const char* modeButton;  // the draw mode button down after the restore
};

TEST_F(MainViewTest, TheBackgroundIsRestoredInAStepOfItsOwn) {
  const StoredBackgroundCase cases[] = {
      {"[General]\nAUTO_ROTATE=text\nPOLY_MODE=6913\nBACKGROUND=1\n", kLight, nullptr},
      {"[General]\nPOLY_MODE=6913\nBACKGROUND=text\n", kDark, "butLines"},
      {"[General]\nPOLY_MODE=6913\nBACKGROUND=7\n", kDark, "butLines"},
      {"[General]\nBACKGROUND=-1\n", kDark, nullptr},
  };
  for (const StoredBackgroundCase& test : cases) {
    SCOPED_TRACE(test.stored);
    settings.Write(test.stored);
    Open();
    EXPECT_EQ(Frame().pixelColor(0, 0), test.background);
    for (const char* mode : {"butPoints", "butLines", "butTransparent", "butFilled"})
      EXPECT_EQ(Button(mode)->isChecked(), test.modeButton && std::string(mode) == test.modeButton) << mode;
    window.reset();
  }
}

TEST_F(MainViewTest, MeshesStandOutOnBothBackgrounds) {
  Open();
  Load(QStringLiteral(QUORVI_SAMPLE_3DS), quorvi::MT_3DS);
  ClickView();
  Press(Qt::Key_Home);
  // Unlit first: no button brings it back once another mode is down.
  for (const char* mode :
       {static_cast<const char*>(nullptr), "butPoints", "butLines", "butTransparent", "butFilled"}) {
    if (mode) Button(mode)->setChecked(true);
    for (const QColor& background : {kDark, kLight}) {
      SCOPED_TRACE(testing::Message() << (mode ? mode : "unlit") << " on " << background.red());
      if (Frame().pixelColor(0, 0) != background) Press(Qt::Key_B);
      const QImage frame = Frame();
      ASSERT_EQ(frame.pixelColor(0, 0), background);
      int drawn = 0, standingOut = 0, white = 0;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
          const QColor colour = frame.pixelColor(x, y);
          const int distance = ColourDistance(colour, background);
          drawn += distance > 0;
          standingOut += distance >= 16;
          white += colour == Qt::white;
        }
      EXPECT_GT(drawn, 100);
      EXPECT_GT(standingOut, drawn * 2 / 3) << "most of the mesh stands out";
      EXPECT_LT(white, drawn / 10) << "a mesh gone white shows no shape";
    }
  }
}

}  // namespace
